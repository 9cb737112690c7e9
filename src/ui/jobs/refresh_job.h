// The re-reading of one folder: the record of the running refresh, its
// thread body, and the job step's work with its result and with the queue
// of folders waiting to be read again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "desktop/drives.h"
#include "engine/model.h"
#include "engine/refresh.h"
#include "engine/scan.h"
#include "ui/jobs/channel.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"
#include "ui/jobs/job_types.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

struct RefreshResult {
  std::optional<std::pair<uint64_t, uint64_t>> free_space;  // (total, free), when asked and read
  std::vector<DriveInfo> drives;
  RefreshOutcome outcome;
};

class RefreshJob;
bool take_refresh_result(AppState& state, RefreshJob& job);  // refresh_job.cpp

// The running refresh. Its cancel flag is its control's. Its step is defined
// here, so that the record's type information is emitted wherever the record
// is looked up: the folder pane's rules ask for it without the job step.
class RefreshJob final : public ChannelJob<RefreshResult> {
 public:
  static constexpr JobKind kKind = JobKind::Refresh;
  RefreshJob(JobHandle<RefreshResult> handle, RefreshRequest request, std::shared_ptr<ScanControl> control)
      : ChannelJob(kKind, std::move(handle)), request(request), control(std::move(control)) {}
  bool step(AppState& state, Toolkit&) override { return take_refresh_result(state, *this); }

  RefreshRequest request;
  std::shared_ptr<ScanControl> control;
};

// The body of the refresh thread: re-reads `folder` (deep without a name
// set), merges a big re-read ahead into a copy of the analysis at node
// `node` (merge_ahead, from `merge_ahead_from` nodes; the copy is made
// through `analysis`, none for no merge), reads the root's volume when
// asked, reads the drives again, sends one result and asks for a repaint.
void run_refresh_job(const std::string& folder, const std::optional<std::unordered_set<std::string>>& known_subfolders,
                     const ScanOptions& options, const std::string& root_path, bool read_free_space,
                     const ScanControl& control, const Sender<RefreshResult>& sender, const RepaintHandle& repaint,
                     const TreeAccess* analysis, NodeId node, size_t merge_ahead_from = kMergeAheadNodes);

// Takes the running refresh's result, if it arrived, and merges it. A
// result for a folder that left the tree meanwhile is dropped silently.
// (RefreshJob::step)
void apply_refresh_result(AppState& state);
// Starts the front of the refresh queue when no move and no refresh runs.
void start_next_refresh(AppState& state, Toolkit& toolkit);
// Puts (node, full re-read, notify) in the queue, at its back or front: an
// entry for the node that is already there keeps its place and takes the
// flags in addition.
void merge_into_refresh_queue(AppState& state, const RefreshRequest& request, bool at_front = false);

}  // namespace tarnwick
