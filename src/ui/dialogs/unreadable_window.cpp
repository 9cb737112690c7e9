// The list of places the analysis could not read.
#include <imgui.h>

#include "ui/dialogs/dialog_windows.h"
#include "ui/shell/fonts.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

void unreadable_places_list(const UnreadableList& list) {
  for (size_t i = 0; i < list.messages.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    text_label(list.messages[i], true, "##local");
    ImGui::PopID();
  }
  if (const auto more = unreadable_more_label(list.error_count, list.messages.size()))
    text_label(*more, true, "##mais");
}

}  // namespace

void unreadable_places_body(float width, float scroll_limit, const std::optional<UnreadableList>& list, bool& close) {
  ImGui::PushFont(font_of_size(kHeadingSize));
  text_label(kUnreadableTitle);
  ImGui::PopFont();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  text_label("O conteúdo deles não entra nos totais. Executar como administrador costuma reduzir a lista.");
  ImGui::PopTextWrapPos();
  if (list) {
    const float wrap = width - ImGui::GetStyle().ScrollbarSize;
    const float line_gap = ImGui::GetStyle().ItemSpacing.y;
    float height = 0;
    for (const std::string& message : list->messages) {
      const BoundedText shown(message);
      height += ImGui::CalcTextSize(shown.begin(), shown.end(), false, wrap).y + line_gap;
      if (height > scroll_limit) break;
    }
    if (list->error_count > list->messages.size()) height += ImGui::GetTextLineHeightWithSpacing();
    if (height > 0) {
      ImGui::BeginChild("lista-nao-lidos", ImVec2(width, std::min(height, scroll_limit)), false);
      unreadable_places_list(*list);
      ImGui::EndChild();
    }
  }
  if (push_button("Fechar")) close = true;
}

}  // namespace tarnwick
