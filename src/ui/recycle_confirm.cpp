// The trash confirmation's content: what is about to move and the two
// buttons. The host decides what the buttons do.
#include <imgui.h>

#include <algorithm>

#include "dialog_windows.h"
#include "focus.h"
#include "fonts.h"
#include "widgets.h"

namespace tarnwick {
namespace {

constexpr float kListHeight = 220;

// Only the rows in view are drawn; the others are stepped over by their
// known heights.
void recycle_confirmation_item_list(const std::vector<std::string>& paths, const std::vector<float>& bottoms) {
  if (paths.empty()) return;
  const float top = ImGui::GetScrollY();
  const float bottom = top + ImGui::GetWindowHeight();
  const size_t first = std::upper_bound(bottoms.begin(), bottoms.end(), top) - bottoms.begin();
  ImGui::PushFont(monospace_font());
  ImGui::PushTextWrapPos(0.0f);
  ImGui::SetCursorPosY(first == 0 ? 0 : bottoms[first - 1]);
  for (size_t i = first; i < paths.size() && (i == first || bottoms[i - 1] < bottom); ++i)
    ImGui::TextUnformatted(paths[i].data(), paths[i].data() + paths[i].size());
  ImGui::SetCursorPosY(bottoms.back());
  ImGui::PopTextWrapPos();
  ImGui::PopFont();
}

void recycle_confirmation_buttons(bool& cancel, bool& confirm) {
  if (ImGui::Button("Cancelar")) cancel = true;
  tab_stop();
  ImGui::SameLine();
  if (accent_button("Mover para a Lixeira")) confirm = true;
}

// The bottom of every row of the list wrapped at `width`.
void measure_rows(RecycleConfirmationMemo& memo, float width) {
  ImFont* font = monospace_font();
  if (memo.wrap_width == width && memo.font_size == font->FontSize) return;
  memo.wrap_width = width;
  memo.font_size = font->FontSize;
  memo.bottoms.clear();
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  float y = 0;
  for (const std::string& path : memo.view.paths) {
    y += font->CalcTextSizeA(font->FontSize, FLT_MAX, width, path.data(), path.data() + path.size()).y + spacing;
    memo.bottoms.push_back(y);
  }
}

}  // namespace

void recycle_confirmation_body(RecycleConfirmationMemo& memo, bool& cancel, bool& confirm) {
  const RecycleConfirmationView& view = memo.view;
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushFont(font_of_size(kHeadingSize));
  ImGui::TextUnformatted("Mover para a Lixeira?");
  ImGui::PopFont();
  const std::string caption = recycle_confirmation_caption(view.paths.size(), view.total);
  ImGui::TextUnformatted(caption.c_str());

  const float limit = scroll_height_limit(kListHeight, ImGui::GetMainViewport()->Size.y, 170.0f, ui_zoom());
  // Wrapped as if the scroll bar were there, so the heights hold either way.
  measure_rows(memo, std::max(1.0f, width - ImGui::GetStyle().ScrollbarSize));
  const float height = memo.bottoms.empty() ? 0.0f : std::min(memo.bottoms.back(), limit);
  if (height > 0) {
    ImGui::BeginChild("lista-lixeira", ImVec2(width, height), false);
    recycle_confirmation_item_list(view.paths, memo.bottoms);
    ImGui::EndChild();
  }
  ImGui::Dummy(px(0, 6));
  recycle_confirmation_buttons(cancel, confirm);
}

}  // namespace tarnwick
