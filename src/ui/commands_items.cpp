// Acting on items: show, open, copy paths, ask to move them to the trash,
// refresh a folder.
#include <imgui.h>

#include <algorithm>

#include "commands_internal.h"
#include "launch.h"
#include "mod.h"
#include "trash.h"
#include "tree_view.h"
#include "winutil.h"

namespace tarnwick {
namespace {

// Walks from the item's parent up to the top, so only ancestors count: an id that is itself in
// `folders` but has no listed ancestor gives false.
bool lies_below_any(const Tree& tree, NodeId id, const std::unordered_set<NodeId>& folders) {
  for (NodeId up = tree.parent(id); up != kNoNode; up = tree.parent(up))
    if (folders.contains(up)) return true;
  return false;
}

// The ids that may be offered for a move, topmost items only, ascending.
std::vector<NodeId> clean_recycle_list(const Tree& tree, std::vector<NodeId> ids,
                                       const std::unordered_set<NodeId>& recycling_ids) {
  // The first pass drops ids that are no longer live, already moving, or inside a folder that is
  // moving.
  std::erase_if(ids, [&](NodeId id) {
    return !tree.is_live(id) || recycling_ids.contains(id) || lies_below_any(tree, id, recycling_ids);
  });
  // Sorting then unique removes repeats, so [7, 3, 7] becomes [3, 7].
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // The set is built from the deduplicated list, and each id is then dropped when a listed folder
  // holds it: asking for folder 3 and its file 9 leaves only 3, since moving the folder takes the
  // file with it.
  const std::unordered_set<NodeId> listed(ids.begin(), ids.end());
  std::erase_if(ids, [&](NodeId id) { return lies_below_any(tree, id, listed); });
  return ids;
}

// The analysed folder, or one of several analysed roots.
bool is_analysed_root(const Tree& tree, NodeId id, size_t root_count) {
  // Id 0 is the analysed folder; with two or more roots, every child of 0 is one of the roots,
  // while with one root a child of 0 is an ordinary item.
  return id == 0 || (root_count > 1 && tree.parent(id) == 0);
}

}  // namespace

namespace {

// Hands the node's path to the desktop through `hand`; when the desktop
// does not take it, the user is told why under `title`.
template <class Hand>
void hand_to_desktop(AppState& state, NodeId node, const char* title, Hand hand) {
  // Without an analysis the tree is null; when node_path_text gives no path, the command ends
  // without a notice.
  const SharedTree tree = state.analysis ? state.analysis->tree : nullptr;
  const auto path = node_path_text(&tree, node);
  if (!path) return;
  // The desktop call returns either success or an error text, which is moved into the notice under
  // `title`.
  if (auto handed = hand(*path); !handed) show_message_owned_text(state, title, std::move(handed.error()));
}

}  // namespace

void run_command(AppState& state, Toolkit&, ShowInExplorer& c) {
  hand_to_desktop(state, c.node, "Não foi possível mostrar",
                  [&](const std::string& path) { return command_ops(state).show_in_explorer(path); });
}

void run_command(AppState& state, Toolkit&, OpenItem& c) {
  hand_to_desktop(state, c.node, "Não foi possível abrir",
                  [&](const std::string& path) { return command_ops(state).open_in_explorer(path); });
}

void run_command(AppState& state, Toolkit&, CopyPaths& c) {
  // Paths that cannot be found are skipped; `first` keeps a skipped leading item from leaving a
  // leading newline, and no newline follows the last path.
  const SharedTree tree = state.analysis ? state.analysis->tree : nullptr;
  std::string text;
  bool first = true;
  for (NodeId id : c.nodes) {
    const auto path = node_path_text(&tree, id);
    if (!path) continue;
    if (!first) text += '\n';
    text += display_text(*path);
    first = false;
  }
  // Also an empty text replaces the clipboard: the user asked for these paths.
  ImGui::SetClipboardText(text.c_str());
}

// The checks run in a fixed order and the first that fails raises its notice and ends the command,
// so a confirmation is only set when every item passed.
void run_command(AppState& state, Toolkit&, MoveToRecycleBin& c) {
  if (!state.analysis) return;
  if (!is_scan_done(*state.analysis)) {
    show_message(state, "Aguarde", "Pare ou espere a varredura terminar antes de excluir.");
    return;
  }
  if (state.source_index) {
    show_message(state, "Análise carregada de arquivo",
                 "Ela mostra o passado. Use \"Atualizar análise\" (F5) antes de excluir qualquer item.");
    return;
  }
  const SharedTree tree = state.analysis->tree;
  std::vector<NodeId> ids;
  {
    // One read lock covers cleaning the list and all checks, so the tree cannot change between
    // them; it is released before the state is touched.
    const auto locked = tree->read();
    // The command's node list is consumed here.
    ids = clean_recycle_list(*locked, std::move(c.nodes), state.recycling_ids);
    for (NodeId id : ids) {
      const std::string path = node_path(*locked, id);
      const bool root = is_analysed_root(*locked, id, state.roots.size());
      if (root || classify_protected_path(path)) {
        show_message_owned_text(state, "Item protegido",
                                "A pasta analisada, raízes de unidades, pastas do sistema, as pastas da Lixeira e a "
                                "sua pasta pessoal não podem ser excluídas por aqui:\n" +
                                    display_text(path));
        return;
      }
      // What the trash cannot take is said now, not after the confirmation.
      if (auto refused = trash_refusal(path)) {
        show_message_owned_text(state, "Exclusão não permitida", std::move(*refused) + "\n" + display_text(path));
        return;
      }
    }
    // Links are checked in a second loop, after all protection and trash checks, so a protected
    // item elsewhere in the list is reported before a link.
    for (NodeId id : ids) {
      if (locked->flags(id) & kLink) {
        show_message(state, "Atalho ou junção",
                     "Atalhos simbólicos e junções não são excluídos por aqui. Use o gerenciador de arquivos.");
        return;
      }
    }
  }
  // When nothing movable is left, the command ends without a notice or a confirmation.
  if (!ids.empty()) state.recycle_confirmation = std::move(ids);
}

void run_command(AppState& state, Toolkit&, RefreshFolder& c) {
  if (!state.analysis) return;
  {
    const SharedTree tree = state.analysis->tree;
    const auto locked = tree->read();
    // The lock is released before the queue is changed.
    if (!can_refresh_folder(state, *locked, c.node)) return;
  }
  // A folder already queued is not queued twice: its request is upgraded to a full reread with a
  // notice.
  for (RefreshRequest& queued : state.refresh_queue) {
    if (queued.node == c.node) {
      queued.full_reread = true;
      queued.notify = true;
      return;
    }
  }
  state.refresh_queue.push_back(RefreshRequest{c.node, true, true});
}

}  // namespace tarnwick
