// The Duplicados search: its bodies, its start, its record and its step.
// GUI thread, but for the bodies, which run on the job's thread. Toolkit-free.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/duplicates.h"
#include "engine/model.h"
#include "ui/jobs/channel.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"
#include "ui/shell/repaint.h"
#include "ui/views/duplicate_rows.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// The job thread's body: the groups by `finder` (find_duplicates) with their
// rows and total, sent once unless the search was cancelled, then a repaint
// request. A failure (an
// exception) sends nothing: an empty list would read "Nenhum duplicado".
void run_duplicates_job(std::vector<DuplicateCandidate> candidates, DuplicateCriterion criterion,
                        std::shared_ptr<DuplicateProgress> progress, Sender<DuplicatesFound> sender,
                        RepaintHandle repaint, const DuplicateFinder& finder = find_duplicates);

// The search's thread body: gathers the candidates below `folder` a slice
// at a time under the tree's read lock (DuplicateCandidateWalk), counting
// them in `progress.gathered`, then runs run_duplicates_job. A cancel
// raised meanwhile sends nothing.
void run_duplicates_search(TreeAccess& tree, NodeId folder, uint64_t minimum, DuplicateCriterion criterion,
                           std::shared_ptr<DuplicateProgress> progress, Sender<DuplicatesFound> sender,
                           RepaintHandle repaint, const DuplicateFinder& finder = find_duplicates);

// Starts a search below the current folder with the state's criterion and
// minimum (KiB × 1024, saturating): drops the groups, the marks and the
// unreadable count, and replaces any earlier job (raising its cancel flag).
// The candidates are gathered by the job, not here. A thread that cannot
// start leaves everything as it was and raises a message. The caller holds
// the tree's read lock.
void start_duplicates_search(AppState& state, const Tree& tree, const DuplicateFinder& finder = find_duplicates);

// The running search. Its cancel flag is the progress's.
class DuplicatesJob final : public ChannelJob<DuplicatesFound> {
 public:
  static constexpr JobKind kKind = JobKind::Duplicates;
  DuplicatesJob(JobHandle<DuplicatesFound> handle, std::shared_ptr<DuplicateProgress> progress, uint64_t generation)
      : ChannelJob(kKind, std::move(handle)), progress(std::move(progress)), generation(generation) {}
  bool step(AppState& state, Toolkit& toolkit) override;  // take_duplicates_result, under the read lock

  std::shared_ptr<DuplicateProgress> progress;
  uint64_t generation = 0;  // of the tree when the search started
};

// Takes the running job's groups, if they arrived, with the unreadable
// count, less the files that left `tree` (under the caller's read lock)
// while the job ran; the page's rows and summary come with them, unless
// files left (the page then makes them again). A job that ended without
// sending (it failed) is dropped with a message. Nothing while no job runs.
void take_duplicates_result(AppState& state, const Tree* tree = nullptr);

}  // namespace tarnwick
