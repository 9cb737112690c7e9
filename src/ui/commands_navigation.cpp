// Moving through the tree: navigate, back, forward, up; the folder tree's
// expansion and the view shown.
#include "commands_internal.h"
#include "mod.h"
#include "tree_view.h"

namespace tarnwick {
namespace {

// Points the folder tree at the current folder.
void point_tree_at_current(AppState& state) {
  state.tree_view.reveal = state.current;
  state.tree_view.rows_dirty = true;
}

bool is_live_node(const AppState& state, NodeId node) {
  return state.analysis && state.analysis->tree->read()->is_live(node);
}

}  // namespace

void run_command(AppState& state, Toolkit&, Navigate& c) {
  // An id of an analysis that is gone, or of a node removed since it was
  // queued, would make a dead node current.
  if (!is_live_node(state, c.node)) return;
  if (c.node != state.current) {
    state.back_stack.push_back(state.current);
    state.forward_stack.clear();
  }
  state.current = c.node;
  state.current_mode = c.mode;
  state.selection.clear();
  if (c.mode == 0 && c.node != 0) state.selection.insert(c.node);
  state.anchor.reset();
  point_tree_at_current(state);
}

void run_command(AppState& state, Toolkit&, Back&) {
  if (state.back_stack.empty()) return;
  const NodeId to = state.back_stack.back();
  state.back_stack.pop_back();
  state.forward_stack.push_back(state.current);
  state.current = to;
  state.current_mode = 0;
  state.selection.clear();
  point_tree_at_current(state);
}

void run_command(AppState& state, Toolkit&, Forward&) {
  if (state.forward_stack.empty()) return;
  const NodeId to = state.forward_stack.back();
  state.forward_stack.pop_back();
  state.back_stack.push_back(state.current);
  state.current = to;
  state.current_mode = 0;
  state.selection.clear();
  point_tree_at_current(state);
}

void run_command(AppState& state, Toolkit&, Up&) {
  if (!state.analysis) return;
  const std::optional<NodeId> parent = node_parent_id(state.current, state.analysis->tree);
  if (!parent) return;
  go_to_node_selected(state, *parent);
  point_tree_at_current(state);
}

void run_command(AppState& state, Toolkit&, ExpandToLevel& c) {
  if (!state.analysis) return;
  const SharedTree tree = state.analysis->tree;
  const auto locked = tree->read();
  expand_all_folders(state.tree_view, *locked, c.levels, state.prefs.arvore_expandir_grupos);
}

void run_command(AppState& state, Toolkit&, SelectView& c) {
  if (static_cast<size_t>(c.view) < kViewTabCount) state.view = c.view;
}

}  // namespace tarnwick
