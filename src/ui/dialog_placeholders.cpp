// Placeholder bodies of the windows whose own modules are still to come:
// the first steps and the file menu page. Each shows
// its heading and the buttons that close it, so the host's frame, keys and
// outcomes can be used and tested now. Their modules replace this file.
#include <imgui.h>

#include "dialog_windows.h"
#include "fonts.h"
#include "mod.h"
#include "widgets.h"

namespace tarnwick {
namespace {

void heading(const char* text) {
  ImGui::PushFont(font_of_size(kHeadingSize));
  ImGui::TextUnformatted(text);
  ImGui::PopFont();
}

}  // namespace

void first_steps_body(AppState&, CommandQueue&, bool& close) {
  heading("Primeiros passos");
  ImGui::Dummy(ImVec2(480, 0));
  if (ImGui::Button("Fechar")) close = true;
}

void file_menu_panel(AppState&, CommandQueue&, bool& close, uint8_t&) {
  heading("Arquivo");
  if (ImGui::Button("Fechar")) close = true;
}

}  // namespace tarnwick
