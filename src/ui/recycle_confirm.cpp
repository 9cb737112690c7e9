// The trash confirmation's content: what is about to move and the two
// buttons. The host decides what the buttons do.
#include <imgui.h>

#include <algorithm>

#include "dialog_windows.h"
#include "fonts.h"
#include "widgets.h"

namespace tarnwick {
namespace {

constexpr float kListHeight = 220;

void recycle_confirmation_item_list(const std::vector<std::string>& paths) {
  ImGui::PushFont(monospace_font());
  ImGui::PushTextWrapPos(0.0f);
  for (const std::string& path : paths) ImGui::TextUnformatted(path.data(), path.data() + path.size());
  ImGui::PopTextWrapPos();
  ImGui::PopFont();
}

void recycle_confirmation_buttons(bool& cancel, bool& confirm) {
  if (ImGui::Button("Cancelar")) cancel = true;
  ImGui::SameLine();
  if (accent_button("Mover para a Lixeira")) confirm = true;
}

// Height of the wrapped list, counted only as far as the limit.
float list_height(const std::vector<std::string>& paths, float width, float limit) {
  ImFont* font = monospace_font();
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  float height = 0;
  for (const std::string& path : paths) {
    height += font->CalcTextSizeA(font->FontSize, FLT_MAX, width, path.data(), path.data() + path.size()).y + spacing;
    if (height > limit) return limit;
  }
  return height;
}

}  // namespace

void recycle_confirmation_body(const RecycleConfirmationView& view, bool& cancel, bool& confirm) {
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushFont(font_of_size(kHeadingSize));
  ImGui::TextUnformatted("Mover para a Lixeira?");
  ImGui::PopFont();
  const std::string caption = recycle_confirmation_caption(view.paths.size(), view.total);
  ImGui::TextUnformatted(caption.c_str());

  const float limit =
      scroll_height_limit(kListHeight, ImGui::GetMainViewport()->Size.y, 170.0f);
  const float height = list_height(view.paths, width - ImGui::GetStyle().ScrollbarSize, limit);
  if (height > 0) {
    ImGui::BeginChild("lista-lixeira", ImVec2(width, height), false);
    recycle_confirmation_item_list(view.paths);
    ImGui::EndChild();
  }
  ImGui::Dummy(ImVec2(0, 6));
  recycle_confirmation_buttons(cancel, confirm);
}

}  // namespace tarnwick
