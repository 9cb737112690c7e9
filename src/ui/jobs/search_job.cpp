/*
 * Runs a Buscar search as a walk of the tree on a worker thread and stores its hits from the job
 * step. The walk finds the hits and sorts them with the tree it was given. take_find_result then
 * checks them against the tree as it is now: it drops hits no longer live, sorts again when the
 * sort or metric changed, and stores the outcome.
 */
#include "ui/jobs/search_job.h"

#include <algorithm>
#include <optional>

#include "ui/jobs/start_registered.h"
#include "ui/panels/find_rows.h"
#include "ui/state/app_state.h"

namespace tarnwick {

// state.analysis must be set: its tree is read without a check.
bool start_search_job(AppState& state, NodeId folder, int64_t since_1970, uint64_t nodes) {
  return start_registered<FindJob>(
             state.jobs,
             {.repaint = state.repaint, .tree = state.analysis->tree, .walk = std::make_shared<WalkControl>()},
             [folder, query = state.find.query, since_1970, sort = state.find.sort, metric = state.metric](
                 const Tree& locked, WalkControl& walk) {
               FindOutcome outcome{find_files(locked, folder, query, since_1970, &walk), sort, metric};
               // The hits are left unsorted once the walk is cancelled.
               if (outcome.found && !walk.cancel.load()) sort_node_list(locked, outcome.found->ids, sort, metric);
               return outcome;
             },
             nodes) != nullptr;
}

bool take_find_result(AppState& state, FindJob& job) {
  bool over = false;
  std::optional<TreeJobResult<FindOutcome>> result = take_walk_result(job, over);
  if (!result) {
    if (over) show_message(state, "Busca", "A busca falhou e foi interrompida.");
    return !over;
  }
  const auto fail = [&](std::string text) { show_message_owned_text(state, "Busca", std::move(text)); };
  FindOutcome& outcome = result->value;
  if (outcome.found && state.analysis) {
    const SharedTree shared = state.analysis->tree;
    const auto locked = shared->read();
    const Tree& tree = *locked;
    FindResult& found = *outcome.found;
    // Removed by a move to the trash or a refresh after the search read the tree.
    if (result->generation != tree.generation() &&
        std::any_of(found.ids.begin(), found.ids.end(), [&](NodeId id) { return !tree.is_live(id); }))
      drop_dead_hits(found, tree);
    // The outcome carries the sort and metric it was sorted by, which are compared with the view's
    // current ones.
    if (outcome.sort != state.find.sort || outcome.metric != state.metric)
      sort_node_list(tree, found.ids, state.find.sort, state.metric);
  }
  store_find_outcome(state, std::move(outcome.found), fail);
  return false;
}

bool FindJob::step(AppState& state, Toolkit&) { return take_find_result(state, *this); }

}  // namespace tarnwick
