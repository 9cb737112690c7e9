// A job that walks the open analysis's tree on a thread of its own: the
// Buscar page's search, and the statistics behind the Extensões, Idade dos
// arquivos and Arquivos principais pages. It walks the tree under one read
// lock from its start to its end, as the comparison does, so what it hands
// back describes one generation of the tree and owns its data; meanwhile
// the frames draw under read locks of their own, and the job step keeps its
// writes waiting (it never blocks on the lock). A tree changed before the
// job took the lock or after it let it go shows in the generation handed
// back.
//
// The walk counts its progress in a WalkControl and stops at its next check
// once the cancel flag is raised (dropping the record raises it); a stopped
// or failed job sends nothing.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "engine/model.h"
#include "engine/walk_control.h"
#include "ui/jobs/job_registry.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

// A walk of fewer nodes than this (a millisecond or so) runs on the window's
// own thread in the frame that asks for it, as it always did: a job would
// only make the page wait a frame for it.
inline constexpr uint64_t kTreeJobFromNodes = 20'000;

// What a job hands back, and the generation of the tree it was made from.
template <class T>
struct TreeJobResult {
  T value;
  uint64_t generation = 0;
};

// The record of a walk job: its channel and its progress.
template <class T>
class WalkJob : public ChannelJob<TreeJobResult<T>> {
 public:
  WalkJob(JobKind kind, JobHandle<TreeJobResult<T>> handle, std::shared_ptr<WalkControl> control, uint64_t total)
      : ChannelJob<TreeJobResult<T>>(kind, std::move(handle)), control(std::move(control)), total(total) {}
  using WalkValue = T;
  std::shared_ptr<WalkControl> control;  // how far the walk has gone; its cancel flag is the job's
  uint64_t total = 0;                    // what `control` counts up to, for the progress row
};

// The thread's body, also run directly by tests: `work(tree, control)` under
// the tree's read lock, then the value with the generation, and a repaint.
// `work` returns the value; it may end early once the flag is raised, and
// its value is then dropped.
template <class T, class Work>
void run_tree_job(TreeAccess& tree, WalkControl& control, const Sender<TreeJobResult<T>>& sender,
                  const RepaintHandle& repaint, const Work& work) {
  std::optional<TreeJobResult<T>> result = tree.read([&](const Tree& locked) -> std::optional<TreeJobResult<T>> {
    if (control.cancel.load()) return std::nullopt;
    return TreeJobResult<T>{work(locked, control), locked.generation()};
  });
  tree.let_go();  // an analysis closed meanwhile is let go before the result waits to be taken
  if (!result || control.cancel.load()) return;
  sender.send(std::move(*result));
  repaint.request();
}

// Starts `work` as a job of `kind`; none when no thread can be started.
template <class T, class Work>
std::optional<JobHandle<TreeJobResult<T>>> start_walk_job(JobKind kind, SharedTree tree,
                                                          std::shared_ptr<WalkControl> control, RepaintHandle repaint,
                                                          Work work) {
  // The flag is the walk's own, so dropping the record stops the walk.
  return start_tree_job<TreeJobResult<T>>(
      job_rules(kind).thread_name, std::move(tree), std::shared_ptr<std::atomic<bool>>(control, &control->cancel),
      repaint,
      [control, repaint, work = std::move(work)](TreeAccess& access, const std::atomic<bool>&,
                                                 const Sender<TreeJobResult<T>>& sender) {
        run_tree_job<T>(access, *control, sender, repaint, work);
      });
}

// Polls without blocking. Delivered: the result, and `over` is set. Ended
// without a result (its work failed): none, and `over` is set. Still
// running: none.
template <class T>
std::optional<TreeJobResult<T>> take_walk_result(WalkJob<T>& job, bool& over) {
  std::optional<TreeJobResult<T>> result = job.receiver.try_receive();
  over = result.has_value() || job.receiver.disconnected();
  return result;
}

}  // namespace tarnwick
