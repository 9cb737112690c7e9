// Moving through the tree: navigate, back, forward, up; the folder tree's
// expansion and the view shown.
#include "ui/commands/commands_internal.h"
#include "ui/panels/tree_view.h"
#include "ui/state/app_state.h"
#include "ui/views/view_memo.h"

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

namespace {

// Back and Forward: the last folder of `from` becomes current and the
// current one goes on `to`; nothing is selected. An empty history does nothing.
void step_history(AppState& state, std::vector<NodeId>& from, std::vector<NodeId>& to) {
  if (from.empty()) return;
  const NodeId next = from.back();
  from.pop_back();
  to.push_back(state.current);
  state.current = next;
  state.current_mode = 0;
  state.selection.clear();
  point_tree_at_current(state);
}

}  // namespace

void run_command(AppState& state, Toolkit&, Back&) { step_history(state, state.back_stack, state.forward_stack); }

void run_command(AppState& state, Toolkit&, Forward&) { step_history(state, state.forward_stack, state.back_stack); }

void run_command(AppState& state, Toolkit&, Up&) {
  if (!state.analysis) return;
  const std::optional<NodeId> parent = node_parent_id(state.current, state.analysis->tree);
  if (!parent) return;
  const NodeId left = state.current;
  go_to_node_selected(state, *parent);
  // The keys go on from the folder left, in its parent's list.
  state.anchor = left;
  point_tree_at_current(state);
}

void run_command(AppState& state, Toolkit&, ExpandToLevel& c) {
  if (!state.analysis) return;
  const SharedTree tree = state.analysis->tree;
  const auto locked = tree->read();
  expand_all_folders(state.tree_view, *locked, c.levels, state.prefs.arvore_expandir_grupos);
}

void run_command(AppState& state, Toolkit&, SelectView& c) {
  if (static_cast<size_t>(c.view) < kViewTabCount) state.view = view_shown_in_mode(state.prefs.modo_aplicacao, c.view);
}

}  // namespace tarnwick
