// The trash confirmation's content: what is about to move and the two
// buttons. The host decides what the buttons do.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>

#include "ui/dialogs/dialog_windows.h"
#include "ui/shell/fonts.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

constexpr float kListHeight = 220;
constexpr std::chrono::milliseconds kMeasureSliceTime{4};

// The height of a row not measured yet: one line.
float unmeasured_row_height() { return monospace_font()->FontSize + ImGui::GetStyle().ItemSpacing.y; }

// The top of row `i`: measured rows by their bottoms, the rest one line each.
float row_top(const std::vector<float>& bottoms, size_t i, float line) {
  if (i <= bottoms.size()) return i == 0 ? 0.0f : bottoms[i - 1];
  return (bottoms.empty() ? 0.0f : bottoms.back()) + static_cast<float>(i - bottoms.size()) * line;
}

// Only the rows in view are drawn; the others are stepped over by their
// known heights. A row whose path is not made yet stays blank for now.
void recycle_confirmation_item_list(const RecycleConfirmationView& view, const std::vector<float>& bottoms) {
  const size_t count = view.ids.size();
  if (count == 0) return;
  const float line = unmeasured_row_height();
  const float top = ImGui::GetScrollY();
  const float bottom = top + ImGui::GetWindowHeight();
  size_t first = std::upper_bound(bottoms.begin(), bottoms.end(), top) - bottoms.begin();
  if (first == bottoms.size()) {
    const float measured = bottoms.empty() ? 0.0f : bottoms.back();
    first += static_cast<size_t>(std::max(0.0f, top - measured) / line);
  }
  first = std::min(first, count - 1);
  ImGui::PushFont(monospace_font());
  ImGui::PushTextWrapPos(0.0f);
  for (size_t i = first; i < count && (i == first || row_top(bottoms, i, line) < bottom); ++i) {
    ImGui::SetCursorPosY(row_top(bottoms, i, line));
    if (i < view.paths.size()) {
      const BoundedText path(view.paths[i]);
      ImGui::TextUnformatted(path.begin(), path.end());
      // To a reader each row is an entry of the list, its path.
      if (accessibility_on())
        accessible_item(ImGui::GetCurrentWindow()->GetID(static_cast<int>(i)), ImGui::GetItemRectMin(),
                        ImGui::GetItemRectMax(), {.role = AccessibleRole::ListItem, .name = path.view()});
    }
  }
  ImGui::SetCursorPosY(row_top(bottoms, count, line));
  ImGui::PopTextWrapPos();
  ImGui::PopFont();
}

void recycle_confirmation_buttons(bool& cancel, bool& confirm) {
  // Enter or Space presses it while nothing else shows the focus, which it
  // takes when the window comes up (a screen reader's focus is on it then).
  if (push_button("Cancelar", ImVec2(0, 0), {}, kAccessibleDefault)) cancel = true;
  default_stop();
  ImGui::SameLine();
  if (accent_button("Mover para a Lixeira")) confirm = true;
}

// The bottom of every row of the list wrapped at `width`, measured a few
// milliseconds' worth per frame as far as the paths are made.
void measure_rows(RecycleConfirmationMemo& memo, float width) {
  ImFont* font = monospace_font();
  if (memo.wrap_width != width || memo.font_size != font->FontSize) {
    memo.wrap_width = width;
    memo.font_size = font->FontSize;
    memo.bottoms.clear();
  }
  const std::vector<std::string>& paths = memo.view.paths;
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const auto until = std::chrono::steady_clock::now() + kMeasureSliceTime;
  float y = memo.bottoms.empty() ? 0.0f : memo.bottoms.back();
  memo.bottoms.reserve(memo.view.ids.size());
  while (memo.bottoms.size() < paths.size()) {
    const size_t end = std::min(paths.size(), memo.bottoms.size() + 256);
    for (size_t i = memo.bottoms.size(); i < end; ++i) {
      const BoundedText path(paths[i]);
      y += font->CalcTextSizeA(font->FontSize, FLT_MAX, width, path.begin(), path.end()).y + spacing;
      memo.bottoms.push_back(y);
    }
    if (std::chrono::steady_clock::now() >= until) break;
  }
}

}  // namespace

void recycle_confirmation_body(RecycleConfirmationMemo& memo, bool& cancel, bool& confirm) {
  const RecycleConfirmationView& view = memo.view;
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushFont(font_of_size(kHeadingSize));
  text_label(kRecycleQuestion);
  ImGui::PopFont();
  // The caption names the list of paths under it.
  const std::string caption = recycle_confirmation_caption(view.ids.size(), view.total);
  ImGui::TextUnformatted(caption.c_str());

  const float limit = scroll_height_limit(kListHeight, ImGui::GetMainViewport()->Size.y, 170.0f, ui_zoom());
  // Wrapped as if the scroll bar were there, so the heights hold either way.
  measure_rows(memo, std::max(1.0f, width - ImGui::GetStyle().ScrollbarSize));
  const float whole = row_top(memo.bottoms, view.ids.size(), unmeasured_row_height());
  const float height = std::min(whole, limit);
  if (height > 0) {
    ImGui::BeginChild("lista-lixeira", ImVec2(width, height), false);
    {
      const AccessibleContainer list({.role = AccessibleRole::List, .name = caption});
      recycle_confirmation_item_list(view, memo.bottoms);
    }
    ImGui::EndChild();
  }
  ImGui::Dummy(px(0, 6));
  recycle_confirmation_buttons(cancel, confirm);
}

}  // namespace tarnwick
