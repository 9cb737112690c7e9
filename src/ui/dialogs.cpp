/*
 * Draws the options dialog as a centred modal popup each frame. Its state is moved out of AppState
 * for the frame and put back only if the popup stays open, so closing drops it. Esc among the
 * toolkit's keys, or a left click outside the popup's rectangle, closes it.
 */
#include "dialogs.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>

#include "mod.h"

namespace tarnwick {

// Only the options dialog is drawn yet: other dialogs and a pending notice
// stay in the state.
void show_dialogs(AppState& state, Toolkit& toolkit, CommandQueue& queue) {
  if (!state.options_dialog) return;
  // While options_window runs, state.options_dialog is empty.
  OptionsDialogState dialog = std::move(*state.options_dialog);
  state.options_dialog.reset();
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, IM_COL32(0, 0, 0, 100));
  // OpenPopup runs only while the popup is not open, so it is not reopened every frame.
  if (!ImGui::IsPopupOpen("##opcoes")) ImGui::OpenPopup("##opcoes");
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  bool close = false;
  if (ImGui::BeginPopupModal("##opcoes", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
    const bool esc = std::ranges::any_of(toolkit.keys, [](const KeyPress& k) { return k.key == GLFW_KEY_ESCAPE; });
    close = esc || (ImGui::IsMouseClicked(0) && !ImGui::IsMouseHoveringRect(ImGui::GetWindowPos(),
                                                                            ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                                                                   ImGui::GetWindowPos().y + ImGui::GetWindowSize().y),
                                                                            false));
    options_window(dialog, state, toolkit, queue, close);
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopStyleColor();
  // A closed dialog's state is dropped here.
  if (!close) state.options_dialog = std::move(dialog);
}

}  // namespace tarnwick
