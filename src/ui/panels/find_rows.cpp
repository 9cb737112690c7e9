#include "ui/panels/find_rows.h"

#include <algorithm>
#include <unordered_set>

#include "base/saturating.h"
#include "ui/state/app_state.h"

namespace tarnwick {

const char* find_kind_caption(FindKind kind) {
  const auto index = static_cast<size_t>(kind);
  return index < std::size(kFindKindCaptions) ? kFindKindCaptions[index] : kFindKindCaptions[2];
}

FindRun find_run_decision(bool pending, bool requested, bool finished) {
  if (!finished) return {false, pending};
  return {pending || requested, false};
}

namespace {

// A hit inside another hit is already counted in that one's size.
bool inside_listed(const Tree& tree, NodeId id, const std::unordered_set<NodeId>& listed) {
  for (NodeId up = tree.parent(id); up != kNoNode; up = tree.parent(up))
    if (listed.contains(up)) return true;
  return false;
}

}  // namespace

void store_find_outcome(AppState& state, Result<FindResult, std::string> found,
                        const std::function<void(std::string)>& fail) {
  ++state.find.runs;
  if (!found) {
    fail(std::move(found.error()));
    return;
  }
  state.find.result = std::move(*found);
  state.selection.clear();
  state.anchor.reset();
}

void run_find(AppState& state, const Tree& tree, CommandQueue& queue, int64_t now) {
  state.find.rerun = false;
  state.jobs.drop<FindJob>();  // a search still running gives way to this one
  state.find.query.min_size = find_min_size_from_megabytes(state.find.min_mb);
  const auto fail = [&](std::string text) { queue.push_back(ShowMessage{"Busca", std::move(text)}); };
  // The current folder may have left the tree with a refresh of the same
  // frame: the search then finds nothing rather than reading a dead node.
  if (!tree.is_live(state.current)) {
    store_find_outcome(state, FindResult{}, fail);
    return;
  }
  const NodeId folder = state.current;
  const int64_t since_1970 = std::max<int64_t>(0, now);
  const uint64_t nodes = saturating_add(tree.files(folder), tree.folders(folder));
  if (state.analysis && nodes >= state.tree_job_from_nodes) {
    if (start_search_job(state, folder, since_1970, nodes)) return;
    // No thread: the search runs here, as a small folder's does.
  }
  auto found = find_files(tree, folder, state.find.query, since_1970);
  if (found) sort_node_list(tree, found->ids, state.find.sort, state.metric);
  store_find_outcome(state, std::move(found), fail);
}

void drop_dead_hits(FindResult& found, const Tree& tree) {
  std::erase_if(found.ids, [&](NodeId id) { return !tree.is_live(id); });
  found.match_count = found.ids.size();
  const std::unordered_set<NodeId> listed(found.ids.begin(), found.ids.end());
  uint64_t total = 0;
  for (NodeId id : found.ids)
    if (!inside_listed(tree, id, listed)) total = saturating_add(total, tree.size(id));
  found.total_size = total;
}

void resort_find_hits(AppState& state, const Tree& tree, ListSort sort) {
  state.find.sort = sort;
  if (state.find.result) sort_node_list(tree, state.find.result->ids, sort, state.metric);
}

std::string find_count_line(const FindResult& result, SizeUnit unit) {
  std::string line = format_count(result.match_count) + " encontrado(s), " + format_size(result.total_size, unit);
  if (result.match_count > kMaxFindIds) line += " (mostrando os " + format_count(kMaxFindIds) + " maiores)";
  return line;
}

}  // namespace tarnwick
