#include <imgui.h>

#include "focus.h"
#include "mod.h"
#include "views/stats_pages.h"
#include "views/stats_table.h"
#include "views/views.h"

namespace tarnwick {

void extensions_page(AppState& state, const Tree& tree, CommandQueue& queue) {
  // The mode row comes first, so the table of this frame follows a click.
  if (ImGui::Selectable("Por extensão", !state.extensions_by_group, 0, ImGui::CalcTextSize("Por extensão"))) {
    state.extensions_by_group = false;
  }
  tab_stop();
  ImGui::SameLine();
  if (ImGui::Selectable("Por grupo", state.extensions_by_group, 0, ImGui::CalcTextSize("Por grupo"))) {
    state.extensions_by_group = true;
  }
  tab_stop();
  if (!state.extensions_by_group) {
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted("Clique duas vezes numa extensão para listar os arquivos.");
    ImGui::PopStyleColor();
  }
  const auto stats = folder_stats_for_page(state, tree);
  if (!stats) return;
  if (stats->extensions.empty()) {
    show_empty_state("Nenhum arquivo", "Esta pasta não tem arquivos para resumir.");
    return;
  }
  if (state.extensions_by_group) {
    const auto rows = group_table_rows(*stats);
    build_extension_table("grupos", "Grupo", rows, nullptr, state.metric, state.unit, state.dark);
    return;
  }
  const auto rows = extension_table_rows(*stats);
  if (const auto row = build_extension_table("extensoes", "Extensão", rows, "Grupo", state.metric, state.unit,
                                             state.dark)) {
    if (auto search = extension_quick_search(*stats, *row)) queue.push_back(std::move(*search));
  }
}

}  // namespace tarnwick
