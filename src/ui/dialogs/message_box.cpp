// The message box's content: the notice's title and text, and "OK".
#include <imgui.h>

#include "ui/dialogs/dialog_windows.h"
#include "ui/shell/fonts.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// To a screen reader the text is the alert's label, read when it comes up.
void message_box_text(std::string_view text) { text_label(text, true, "##texto"); }

void message_box_ok_button(bool& ok) {
  // Enter or Space presses it while nothing else shows the focus, which it
  // takes when the box comes up (a screen reader's focus is on it then).
  if (accent_button("OK", ImVec2(96, 30), kAccessibleDefault)) ok = true;
  default_stop();
}

}  // namespace

void message_box_body(float width, float scroll_limit, const std::string& title, const std::string& text, bool& ok) {
  ImGui::PushFont(font_of_size(kHeadingSize));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  text_label(title, false, "##titulo");
  ImGui::PopTextWrapPos();
  ImGui::PopFont();
  ImGui::Dummy(px(0, 6));

  // The text scrolls inside its area, so "OK" stays in view however long it is.
  const BoundedText shown(text);
  const float wrap = width - ImGui::GetStyle().ScrollbarSize;
  const float text_height =
      ImGui::CalcTextSize(shown.begin(), shown.end(), false, wrap).y + ImGui::GetStyle().ItemSpacing.y;
  ImGui::BeginChild("texto-mensagem", ImVec2(width, std::min(text_height, scroll_limit)), false);
  message_box_text(shown.view());
  ImGui::EndChild();

  ImGui::Dummy(px(0, 12));
  ImGui::Separator();
  ImGui::Dummy(px(0, 6));
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + width - px(96));
  message_box_ok_button(ok);
}

}  // namespace tarnwick
