/*
 * Lists the current folder's largest files. The heading comes from the preferred count and from
 * whether the ranking is by allocated space. The ranked ids come from the folder's stats, and only
 * those still live in the tree are listed. Nothing follows the heading until the stats exist.
 */
#include <imgui.h>

#include "ui/state/app_state.h"
#include "ui/views/stats_pages.h"
#include "ui/views/stats_rows.h"
#include "ui/views/view_memo.h"
#include "ui/views/views.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {

void largest_page(AppState& state, const Tree& tree, CommandQueue& queue) {
  const std::string heading =
      largest_heading(state.prefs.maiores_quantidade, largest_by_allocated(state.prefs.maiores_por, state.metric));
  text_label(heading, false, "##titulo");
  const auto stats = folder_stats_for_page(state, tree);
  if (!stats) return;
  const std::vector<NodeId> ids = live_largest_files(tree, stats->largest);
  if (ids.empty()) {
    show_empty_state("Nenhum arquivo", "Esta pasta não tem arquivos.");
    return;
  }
  static const ListColumn kColumns[] = {ListColumn::Nome,       ListColumn::Tamanho, ListColumn::Alocado,
                                        ListColumn::Modificado, ListColumn::Acesso,  ListColumn::Pasta};
  // kNoSorting keeps the rank order; the content key changes with the view generation or the
  // current folder.
  show_node_list(state, tree, "maiores", kColumns, ids, ListSort{kNoSorting, ListColumn::Nome},
                 list_content_key({state.view_generation, state.current}), queue);
}

}  // namespace tarnwick
