/*
 * Draws the extensions page: a two-choice mode row, then a table built from the current folder's
 * statistics, either per extension or per group. The mode is read before the table is built, so a
 * click shows its table in the same frame. In per-extension mode, the row the table returns
 * becomes a quick search, which is pushed on the command queue.
 */
#include <imgui.h>

#include "ui/state/app_state.h"
#include "ui/views/stats_pages.h"
#include "ui/views/stats_table.h"
#include "ui/views/views.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {

void extensions_page(AppState& state, const Tree& tree, CommandQueue& queue) {
  // The mode row comes first, so the table of this frame follows a click.
  // To a screen reader the two modes are the choices of one group.
  const auto mode = [&](const char* caption, bool by_group) {
    const bool chosen = state.views.extensions_by_group == by_group;
    bool clicked = ImGui::Selectable(caption, chosen, 0, ImGui::CalcTextSize(caption));
    // A screen reader's activation of the tab stop counts as a click, just like a mouse one.
    clicked |= tab_stop({.role = AccessibleRole::RadioButton,
                         .name = caption,
                         .states = chosen ? kAccessibleChecked : AccessibleStates(0),
                         .related = reinterpret_cast<AccessibleKey>(&state.views.extensions_by_group)});
    if (clicked) state.views.extensions_by_group = by_group;
  };
  mode("Por extensão", false);
  ImGui::SameLine();
  mode("Por grupo", true);
  if (!state.views.extensions_by_group) {
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    text_label("Clique duas vezes numa extensão para listar os arquivos.");
    ImGui::PopStyleColor();
  }
  const auto stats = folder_stats_for_page(state, tree);
  // With no statistics, only the mode row is drawn.
  if (!stats) return;
  if (stats->extensions.empty()) {
    show_empty_state("Nenhum arquivo", "Esta pasta não tem arquivos para resumir.");
    return;
  }
  if (state.views.extensions_by_group) {
    const auto rows = group_table_rows(*stats);
    // Group mode passes no second column name, and any row it returns is ignored.
    build_extension_table("grupos", "Grupo", rows, nullptr, state.metric, state.unit, state.dark, 3, state.panel_keys);
    return;
  }
  const auto rows = extension_table_rows(*stats);
  if (const auto row = build_extension_table("extensoes", "Extensão", rows, "Grupo", state.metric, state.unit,
                                             state.dark, 3, state.panel_keys)) {
    // The returned row must exist in the stats for the search to be made; otherwise nothing is
    // queued.
    if (auto search = extension_quick_search(*stats, *row)) queue.push_back(std::move(*search));
  }
}

}  // namespace tarnwick
