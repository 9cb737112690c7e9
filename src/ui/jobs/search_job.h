// The Buscar page's search of a large folder: what it hands back, its record,
// its start and its step. Toolkit-free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/format.h"
#include "base/result.h"
#include "engine/model.h"
#include "engine/search.h"
#include "ui/jobs/tree_job.h"
#include "ui/panels/table_rows.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// What the search job hands back: the search's outcome, its hits sorted by
// `sort` and `metric` (the view's when the search started).
struct FindOutcome {
  Result<FindResult, std::string> found;
  ListSort sort;
  SizeMetric metric = SizeMetric::Alocado;
};

// The running search job; its outcome is stored as run_find stores one.
class FindJob final : public WalkJob<FindOutcome> {
 public:
  static constexpr JobKind kKind = JobKind::Search;
  FindJob(JobHandle<TreeJobResult<FindOutcome>> handle, std::shared_ptr<WalkControl> control, uint64_t total)
      : WalkJob(kKind, std::move(handle), std::move(control), total) {}
  bool step(AppState& state, Toolkit& toolkit) override;  // take_find_result
};

// Starts the search of the state's query below `folder` (`since_1970`: now,
// in Unix seconds) on a walk of its own; `nodes` is what it counts up to.
// False when no thread could be made: the caller searches itself.
bool start_search_job(AppState& state, NodeId folder, int64_t since_1970, uint64_t nodes);

// The job step of the search job: takes its outcome once it has come and
// stores it as run_find does. Hits that left the tree meanwhile are dropped
// as repair_navigation drops them; hits sorted by a sort or measure changed
// meanwhile are sorted again. A job that ended without an outcome raises a
// "Busca" message. False once the job is over. Takes the tree's read lock.
bool take_find_result(AppState& state, FindJob& job);

}  // namespace tarnwick
