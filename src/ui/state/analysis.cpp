#include "ui/state/analysis.h"

#include "base/winutil.h"
#include "desktop/drives.h"
#include "engine/masks.h"
#include "engine/scan.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/state/display_prefs.h"
#include "ui/views/views.h"

namespace tarnwick {

void start_analysis(AppState& state, const RepaintHandle& repaint, std::vector<std::string> roots) {
  if (refuse_while_recycling(state)) return;
  auto prepared = prepare_roots(std::move(roots));
  if (!prepared) {
    show_message_owned_text(state, "Não foi possível analisar", std::move(prepared.error()));
    return;
  }
  std::vector<std::string> absolute = std::move(*prepared);
  if (absolute.empty()) return;
  const bool single = absolute.size() == 1;

  state.target_text =
      single ? display_text(absolute[0]) : std::to_string(absolute.size()) + " caminhos selecionados";
  state.target_path = single ? absolute[0] : std::string();

  if (single && state.prefs.recentes != 0) {
    // The path's own bytes, not its display text: a folder whose name is not
    // UTF-8 must open again from the recent list.
    push_recent_path(state.store, absolute[0]);
    if (state.store.recent.size() > state.prefs.recentes) truncate_recent_list(state.store, state.prefs.recentes);
  }

  if (single) {
    state.cluster_size = cluster_size_of(absolute[0]);
    state.free_space = disk_free_space(absolute[0]);
  } else {
    state.cluster_size.reset();
    state.free_space.reset();
  }

  reset_analysis_view(state);
  state.roots = absolute;

  const Preferences& p = state.prefs;
  const ScanOptions options = make_scan_options(p.filtro_excluir, p.filtro_incluir, p.hardlinks, p.incluir_ocultos);
  // The new scan thread runs before the old analysis is told to stop, so the
  // window is never without an analysis in between.
  OpenAnalysis next =
      start_scan(absolute, options, [repaint] { repaint.request(); }, PoolSettings{0, state.listing_ops});
  replace_analysis(state.analysis, std::move(next));
}

void start_analysis_of_path(AppState& state, const RepaintHandle& repaint, std::string path) {
  std::vector<std::string> roots;
  roots.push_back(std::move(path));
  start_analysis(state, repaint, std::move(roots));
}

void reset_analysis_view(AppState& state) {
  ++state.view_generation;
  state.scan_end_handled = false;
  state.current = 0;
  state.current_mode = 0;
  state.back_stack.clear();
  state.forward_stack.clear();
  state.address_edit.reset();
  // Each running job as its rules say: the refresh, the searches, the
  // statistics, the sort, the comparison and a load asked for before are
  // dropped (nothing of the old analysis arrives); a save goes on with the
  // tree it copied, a move and the exports go on.
  state.jobs.reset(state);
  state.refresh_queue.clear();
  state.selection.clear();
  state.anchor.reset();
  state.recycle_confirmation.reset();
  state.tree_view = new_tree_view_state();
  state.users.owners = idle_owners_state();
  state.find.result.reset();
  if (state.duplicates.result) let_go_in_background(std::move(*state.duplicates.result));
  state.duplicates.result.reset();
  ++state.duplicates.version;
  state.duplicates.marks.marked.clear();
  state.duplicates.marks.unreadable = 0;
  state.listed_rows.clear();
  state.listed_rows_source = 0;
  state.users.names.clear();
  clear_view_caches(state);
  state.source_index.reset();
  state.comparison.reset();
  if (state.view == ViewTab::Comparacao) state.view = ViewTab::Detalhes;
}

void apply_options(AppState& state, Toolkit& toolkit, Preferences prefs) {
  const Preferences& old = state.prefs;
  const bool scan_options_changed = state.analysis && !state.source_index &&
                                    (prefs.filtro_excluir != old.filtro_excluir ||
                                     prefs.filtro_incluir != old.filtro_incluir ||
                                     prefs.incluir_ocultos != old.incluir_ocultos || prefs.hardlinks != old.hardlinks);
  state.prefs = std::move(prefs);
  set_preferences(state.store, preferences_to_pairs(state.prefs));
  if (state.store.recent.size() > state.prefs.recentes) truncate_recent_list(state.store, state.prefs.recentes);
  apply_display_preferences(state, toolkit);
  if (scan_options_changed)
    show_message(state, "Opções de análise alteradas",
                 "Use \"Atualizar análise\" (F5) para a análise atual considerar as mudanças.");
}

}  // namespace tarnwick
