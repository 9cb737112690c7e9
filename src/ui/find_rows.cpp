/*
 * Runs the Buscar page's search and shapes its output: a caption for each filter kind, when a run
 * may start given the scan, the run itself over the current folder into the shared state,
 * re-sorting the hits, and the count line.
 */
#include "find_rows.h"

#include <algorithm>

#include "mod.h"

namespace tarnwick {

const char* find_kind_caption(FindKind kind) {
  const auto index = static_cast<size_t>(kind);
  return index < std::size(kFindKindCaptions) ? kFindKindCaptions[index] : kFindKindCaptions[2];
}

// Nothing runs before the scan finishes, and a pending run is carried over; afterwards a pending
// or new request runs at once and none stays pending: (true, false, false) gives {false, true}.
FindRun find_run_decision(bool pending, bool requested, bool finished) {
  if (!finished) return {false, pending};
  return {pending || requested, false};
}

void run_find(AppState& state, const Tree& tree, CommandQueue& queue, int64_t now) {
  state.find_rerun = false;
  ++state.find_runs;
  state.find_query.min_size = find_min_size_from_megabytes(state.find_min_mb);
  // The current folder may have left the tree with a refresh of the same
  // frame: the search then finds nothing rather than reading a dead node.
  if (!tree.is_live(state.current)) {
    state.find_result = FindResult{};
    state.selection.clear();
    state.anchor.reset();
    return;
  }
  auto found = find_files(tree, state.current, state.find_query, std::max<int64_t>(0, now));
  // A failed search is reported through the queue; the earlier hits and selection stay.
  if (!found) {
    queue.push_back(ShowMessage{"Busca", std::move(found.error())});
    return;
  }
  FindResult result = std::move(*found);
  sort_node_list(tree, result.ids, state.find_sort, state.metric);
  state.find_result = std::move(result);
  state.selection.clear();
  state.anchor.reset();
}

void resort_find_hits(AppState& state, const Tree& tree, ListSort sort) {
  state.find_sort = sort;
  if (state.find_result) sort_node_list(tree, state.find_result->ids, sort, state.metric);
}

std::string find_count_line(const FindResult& result, SizeUnit unit) {
  std::string line = format_count(result.match_count) + " encontrado(s), " + format_size(result.total_size, unit);
  if (result.match_count > kMaxFindIds) line += " (mostrando os " + format_count(kMaxFindIds) + " maiores)";
  return line;
}

}  // namespace tarnwick
