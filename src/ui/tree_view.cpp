#include "tree_view.h"

#include "mod.h"

namespace tarnwick {

TreeViewState new_tree_view_state() {
  TreeViewState state;
  state.expanded_folders.insert(0);
  return state;
}

bool tree_state_contains(const TreeViewState& state, NodeId id, bool in_groups) {
  return (in_groups ? state.expanded_groups : state.expanded_folders).contains(id);
}

void expand_all_folders(TreeViewState& state, const Tree& tree, uint64_t levels, bool also_groups) {
  state.expanded_folders.clear();
  state.expanded_groups.clear();
  std::vector<NodeId> frontier{0};
  for (uint64_t level = 0; level < levels && !frontier.empty(); ++level) {
    std::vector<NodeId> next;
    for (NodeId id : frontier) {
      state.expanded_folders.insert(id);
      if (also_groups) state.expanded_groups.insert(id);
      for (NodeId child : tree.children(id))
        if (tree.flags(child) & kFolder) next.push_back(child);
    }
    frontier = std::move(next);
  }
  state.rows_dirty = true;
}

bool can_refresh_folder(const AppState& app, const Tree& tree, NodeId id) {
  if (!app.analysis || !is_scan_done(*app.analysis) || app.source_index) return false;
  if (app.refresh_job && app.refresh_job->request.node == id && app.refresh_job->request.full_reread) return false;
  for (const RefreshRequest& queued : app.refresh_queue)
    if (queued.node == id && queued.full_reread) return false;
  if (!tree.is_live(id)) return false;
  if ((tree.flags(id) & (kFolder | kLink)) != kFolder) return false;
  return !node_path(tree, id).empty();
}

}  // namespace tarnwick
