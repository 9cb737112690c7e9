// The sort of the Detalhes list of a large folder: what it sends, its
// record, its start and its body. Toolkit-free.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/model.h"
#include "ui/jobs/channel.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"
#include "ui/shell/repaint.h"
#include "ui/views/view_memo.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// What a sort job sends: the rows in order, and the tree's generation when
// it read them.
struct DetailSortResult {
  uint64_t generation = 0;
  std::vector<NodeId> rows;
};
// The job sorting the rows of `key`, started when the tree was at
// `generation`. The Detalhes page takes its rows (update_detail_rows); the
// job step leaves it alone.
class DetailSortJob final : public ChannelJob<DetailSortResult> {
 public:
  static constexpr JobKind kKind = JobKind::Sort;
  DetailSortJob(JobHandle<DetailSortResult> handle, DetailRowsKey key, uint64_t generation,
                MemoClock::time_point started)
      : ChannelJob(kKind, std::move(handle)), key(key), generation(generation), started(started) {}
  bool step(AppState&, Toolkit&) override { return true; }
  bool wants_frames(const AppState& state) const override;  // while Detalhes shows

  DetailRowsKey key;
  uint64_t generation = 0;
  MemoClock::time_point started{};
};

// Starts the sort of `key`'s rows of `tree` (the analysis `shared`), which
// replaces a sort still running. False when no thread could be made.
bool start_sort_job(AppState& state, const SharedTree& shared, const Tree& tree, const DetailRowsKey& key);

// The job's body, also run directly by tests: reads the keys of `key`'s
// listing under the tree's read lock, sorts them without it and sends the
// rows, unless `cancel` is raised first.
void run_detail_sort_job(TreeAccess& tree, DetailRowsKey key, const std::atomic<bool>& cancel,
                         const Sender<DetailSortResult>& sender, const RepaintHandle& repaint);

}  // namespace tarnwick
