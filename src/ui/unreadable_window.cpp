// The list of places the analysis could not read.
#include <imgui.h>

#include "dialog_windows.h"
#include "focus.h"
#include "fonts.h"

namespace tarnwick {
namespace {

void unreadable_places_list(const UnreadableList& list) {
  ImGui::PushTextWrapPos(0.0f);
  for (const std::string& message : list.messages) ImGui::TextUnformatted(message.data(), message.data() + message.size());
  if (const auto more = unreadable_more_label(list.error_count, list.messages.size())) ImGui::TextUnformatted(more->c_str());
  ImGui::PopTextWrapPos();
}

}  // namespace

void unreadable_places_body(float width, float scroll_limit, const std::optional<UnreadableList>& list, bool& close) {
  ImGui::PushFont(font_of_size(kHeadingSize));
  ImGui::TextUnformatted("Locais que não puderam ser lidos");
  ImGui::PopFont();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(
      "O conteúdo deles não entra nos totais. Executar como administrador costuma reduzir a lista.");
  ImGui::PopTextWrapPos();
  if (list) {
    const float wrap = width - ImGui::GetStyle().ScrollbarSize;
    const float line_gap = ImGui::GetStyle().ItemSpacing.y;
    float height = 0;
    for (const std::string& message : list->messages) {
      height += ImGui::CalcTextSize(message.data(), message.data() + message.size(), false, wrap).y + line_gap;
      if (height > scroll_limit) break;
    }
    if (list->error_count > list->messages.size()) height += ImGui::GetTextLineHeightWithSpacing();
    if (height > 0) {
      ImGui::BeginChild("lista-nao-lidos", ImVec2(width, std::min(height, scroll_limit)), false);
      unreadable_places_list(*list);
      ImGui::EndChild();
    }
  }
  if (ImGui::Button("Fechar")) close = true;
  tab_stop();
}

}  // namespace tarnwick
