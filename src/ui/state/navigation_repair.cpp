#include "ui/state/navigation_repair.h"

#include <algorithm>

#include "ui/panels/find_rows.h"
#include "ui/state/app_state.h"
#include "ui/views/duplicate_rows.h"

namespace tarnwick {
namespace {

// Removes dead entries, then runs of equal neighbours, then the current
// folder from the end.
void repair_stack(std::vector<NodeId>& stack, const Tree& tree, NodeId current) {
  std::erase_if(stack, [&](NodeId id) { return id != kNoNode && !tree.is_live(id); });
  stack.erase(std::unique(stack.begin(), stack.end()), stack.end());
  while (!stack.empty() && stack.back() == current) stack.pop_back();
}

}  // namespace

void repair_navigation(AppState& state) {
  if (!state.analysis) return;
  const SharedTree tree = state.analysis->tree;
  const auto locked = tree->read();
  const Tree& t = *locked;

  while (state.current != 0 && state.current != kNoNode && !t.is_live(state.current)) {
    state.current = t.contains(state.current) ? t.parent(state.current) : 0;
    state.current_mode = 0;
  }
  repair_stack(state.back_stack, t, state.current);
  repair_stack(state.forward_stack, t, state.current);
  erase_if(state.selection, [&](NodeId id) { return !t.is_live(id); });
  if (state.anchor && !t.is_live(*state.anchor)) state.anchor.reset();

  if (state.find.result) drop_dead_hits(*state.find.result, t);

  if (state.duplicates.result) {
    drop_dead_duplicates(*state.duplicates.result, t);
    ++state.duplicates.version;
  }
  // A mark outside every remaining group would otherwise be moved without
  // the keep-one-copy check ever seeing it.
  std::unordered_set<NodeId> grouped;
  if (state.duplicates.result)
    for (const DuplicateGroup& group : *state.duplicates.result)
      for (const DuplicateEntry& e : group.entries) grouped.insert(e.node);
  erase_if(state.duplicates.marks.marked, [&](NodeId id) { return !t.is_live(id) || !grouped.contains(id); });

  state.tree_view.rows_dirty = true;
}

}  // namespace tarnwick
