#include "ui/jobs/statistics_job.h"

#include "ui/jobs/start_registered.h"
#include "ui/state/app_state.h"
#include "ui/views/views.h"

namespace tarnwick {

bool start_statistics_job(AppState& state, FolderStatsKey key, int64_t wall, const StatsParams& params,
                          uint64_t files) {
  return start_registered<FolderStatsJob>(
             state.jobs,
             {.repaint = state.repaint, .tree = state.analysis->tree, .walk = std::make_shared<WalkControl>()},
             [key, wall, params](const Tree& locked, WalkControl& walk) {
               return compute_subtree_stats(locked, key.folder, wall, key.by_allocated, params, &walk);
             },
             files, key) != nullptr;
}

void store_folder_stats(AppState& state, SubtreeStats stats, FolderStatsKey key, uint64_t generation,
                        MemoClock::time_point now) {
  FolderStatsCache& cache = state.views.folder_stats_cache;
  cache.stats = std::make_shared<const SubtreeStats>(std::move(stats));
  cache.built_at = now;
  cache.generation = generation;
  cache.folder = key.folder;
  cache.by_allocated = key.by_allocated;
  ++state.views.folder_stats_builds;
}

bool take_folder_stats_result(AppState& state, FolderStatsJob& job) {
  FolderStatsCache& cache = state.views.folder_stats_cache;
  const FolderStatsKey key = job.key;
  bool over = false;
  if (auto result = take_walk_result(job, over)) {
    store_folder_stats(state, std::move(result->value), key, result->generation, state.views.memo_now());
  } else if (over) {
    // Ended without a result: it failed, and it is not tried again by itself.
    cache.stopped = key;
    show_message(state, "Estatísticas", "O cálculo dos totais da pasta falhou e foi interrompido.");
  }
  return !over;
}

void take_folder_stats_result(AppState& state) {
  if (FolderStatsJob* job = state.jobs.find<FolderStatsJob>(); job && !take_folder_stats_result(state, *job))
    state.jobs.drop(*job);
}

bool FolderStatsJob::step(AppState& state, Toolkit&) { return take_folder_stats_result(state, *this); }

void FolderStatsJob::stopped(AppState& state) { state.views.folder_stats_cache.stopped = key; }

}  // namespace tarnwick
