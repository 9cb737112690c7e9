// Moves to the trash: the record of the running move, its thread body, the
// confirmation that starts or queues one, the job step's work with what it
// sends, and the end of the program's moves once the window is gone.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/trash.h"
#include "engine/model.h"
#include "ui/jobs/channel.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"
#include "ui/jobs/job_types.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// A move has no cancel flag: once started it runs to its end, also past the
// window's closing (see finish_moves).

struct RecycleStarted {
  size_t index = 0;
};
struct RecycleFinished {
  size_t index = 0;
  RecycleOutcome outcome;
};
// The keep-one-copy check failed before the first item: nothing moved.
struct RecycleRefused {
  std::string text;
};
using RecycleProgress = std::variant<RecycleStarted, RecycleFinished, RecycleRefused>;

class RecycleJob final : public ChannelJob<RecycleProgress> {
 public:
  static constexpr JobKind kKind = JobKind::Move;
  RecycleJob(JobHandle<RecycleProgress> handle, std::vector<RecycleItem> items)
      : ChannelJob(kKind, std::move(handle)), items(std::move(items)) {}
  bool step(AppState& state, Toolkit& toolkit) override;  // drain_recycle_results
  // Every move of the process (finish_moves), this one's and the queued.
  bool wait_until(std::chrono::steady_clock::time_point deadline) const override;

  std::vector<RecycleItem> items;                      // the GUI's copy; the job has its own
  std::vector<std::string> failures;                   // one text per failed item
  std::vector<std::pair<NodeId, bool>> refresh_after;  // (node, full re-read), queued at the end
  size_t current = 0;                                  // index of the item being worked
  size_t moved = 0;                                    // items the trash took
};

// The failure texts of the re-check made right before an item moves, with
// kItemChangedText and kThroughLinkText (trash.h); a missing item says why
// it cannot be read ("O item não está mais acessível (não encontrado).").
inline constexpr const char* kItemProtectedText = "Item protegido.";

// Re-reads the item with `ops.lstat`, which follows no link on its path, and
// moves it when it is unchanged (a folder by its kind only: its size and
// time are totals of its contents), provided it is still the same file when
// the trash takes it.
RecycleOutcome recheck_and_move(const RecycleItem& item, const TrashOps& ops = system_trash_ops());

// Starts the thread of one move; it sends Started and Finished for every
// item (or one Refused) and then drops its sender. The thread is detached
// but its items are known to finish_moves. A thread that cannot be made
// ends the program: there is no way to move the items without one.
std::unique_ptr<RecycleJob> start_recycle_job(RecycleRequest request, const RepaintHandle& repaint,
                                              const TrashOps& ops = system_trash_ops());
// The thread body, also run directly by tests.
void run_recycle_job(RecycleRequest request, const Sender<RecycleProgress>& sender, const RepaintHandle& repaint,
                     const TrashOps& ops = system_trash_ops());

// The confirmed requests still waiting when the window closes, in the
// order confirmed: finish_moves moves them after the running move.
void keep_queued_moves(std::deque<RecycleRequest> queued, const TrashOps& ops = system_trash_ops());

// How long the program's end waits for one item of a move.
inline constexpr std::chrono::milliseconds kExitItemLimit{30'000};

// Called once the window is gone, before the process ends: the running move
// and the kept requests are finished in the order confirmed, never cut off
// between two items. An item still being moved after `item_limit` (its
// mount hangs) is left to its thread, and the items after it are moved by
// another; returns once every item has been moved, refused or left, but no
// later than `total_limit` after the call: then no further item starts, and
// the items not taken yet stay where they are. Each item is moved at most
// once.
void finish_moves(std::chrono::milliseconds item_limit, std::chrono::milliseconds total_limit);

// Drains the running move's channel completely: progress, removed nodes,
// and at its end the refreshes it asks for, one message box with its
// failures and the next queued move (started at once). Repairs the
// navigation when something was removed. (RecycleJob::step)
void drain_recycle_results(AppState& state, Toolkit& toolkit);

// The confirmation of a move of `ids`: the items still live and not being
// moved join `recycling_ids`, a running refresh goes back to the queue, and
// the move starts now or waits behind the running one. When every item is
// a marked duplicate, the request carries the groups of the Duplicados
// view, which the job checks again before the first item moves.
void confirm_recycle_move(AppState& state, Toolkit& toolkit, const std::vector<NodeId>& ids);

}  // namespace tarnwick
