// The statistics pages' totals of a large folder, made on a walk of their
// own: the record, its start and its step, and the store both it and a small
// folder's totals made in the frame go to.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/model.h"
#include "engine/stats.h"
#include "ui/jobs/tree_job.h"
#include "ui/views/view_memo.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// The statistics of a large folder being made on a thread of their own, for
// `key`; the job step stores them in the cache (take_folder_stats_result).
class FolderStatsJob final : public WalkJob<SubtreeStats> {
 public:
  static constexpr JobKind kKind = JobKind::Statistics;
  FolderStatsJob(JobHandle<TreeJobResult<SubtreeStats>> handle, std::shared_ptr<WalkControl> control, uint64_t total,
                 FolderStatsKey key)
      : WalkJob(kKind, std::move(handle), std::move(control), total), key(key) {}
  bool step(AppState& state, Toolkit& toolkit) override;
  void stopped(AppState& state) override;  // not started again by itself

  FolderStatsKey key;
};

// Starts the walk making `key`'s totals (`wall`: now, in Unix seconds);
// `files` is what it counts up to. False when no thread could be made.
bool start_statistics_job(AppState& state, FolderStatsKey key, int64_t wall, const StatsParams& params, uint64_t files);

// Stores `key`'s totals, made when the tree was at `generation`, in the cache.
void store_folder_stats(AppState& state, SubtreeStats stats, FolderStatsKey key, uint64_t generation,
                        MemoClock::time_point now);

// The job step of the statistics job: stores its totals once they have
// come; one that ended without them is not started again by itself and
// raises a message. False once the job is over.
bool take_folder_stats_result(AppState& state, FolderStatsJob& job);

}  // namespace tarnwick
