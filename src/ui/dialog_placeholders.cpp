// Placeholder bodies of the windows whose own modules are still to come:
// the options dialog. Each shows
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

void options_window(float width, OptionsDialogState&, float body_height, bool, CommandQueue&,
                    OptionsOutcome& outcome) {
  heading("Opções");
  ImGui::Dummy(ImVec2(width, body_height));
  if (accent_button("OK")) outcome.ok = true;
  ImGui::SameLine();
  if (ImGui::Button("Cancelar")) outcome.cancel = true;
  ImGui::SameLine();
  if (ImGui::Button("Aplicar")) outcome.apply = true;
}

void apply_options_dialog(OptionsDialogState& dialog, CommandQueue& queue) {
  auto prefs = std::make_unique<Preferences>(dialog.prefs);
  prefs->filtro_excluir = parse_text_lines(dialog.exclude_text);
  prefs->filtro_incluir = parse_text_lines(dialog.include_text);
  prefs->caminhos_iniciais = parse_text_lines(dialog.start_paths_text);
  if (prefs->caminhos_iniciais.size() > 5) prefs->caminhos_iniciais.resize(5);
  if (auto bands = normalize_age_bands(prefs->idade_faixas)) prefs->idade_faixas = std::move(*bands);
  queue.push_back(ApplyOptions{std::move(prefs)});
}

}  // namespace tarnwick
