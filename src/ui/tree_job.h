// A job that reads the open analysis's tree on a thread of its own: the
// Buscar page's search, and the statistics behind the Extensões, Idade dos
// arquivos and Arquivos principais pages. It walks the tree under the read
// lock from its start to its end, as the comparison does, so what it hands
// back describes one generation of the tree; meanwhile the frames draw
// under read locks of their own, and the job step keeps its writes waiting
// (it never blocks on the lock). A tree changed before the job took the
// lock or after it let it go shows in the generation handed back.
//
// The walk counts its progress in a WalkControl and stops at its next check
// once the cancel flag is raised (dropping the handle raises it); a stopped
// or failed job sends nothing.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "jobs.h"
#include "model.h"
#include "repaint.h"
#include "walk_control.h"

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

template <class T>
struct TreeJob {
  JobHandle<TreeJobResult<T>> handle;    // its cancel flag is the control's
  std::shared_ptr<WalkControl> control;  // how far the walk has gone
  uint64_t total = 0;                    // what `control` counts up to, for the progress row
};

// The thread's body, also run directly by tests: `work(tree, control)` under
// the tree's read lock, then the value with the generation, and a repaint.
// `work` returns the value; it may end early once the flag is raised, and
// its value is then dropped. A `work` that throws sends nothing.
template <class T, class Work>
void run_tree_job(SharedTree tree, WalkControl& control, const Sender<TreeJobResult<T>>& sender,
                  const RepaintHandle& repaint, const Work& work) {
  std::optional<TreeJobResult<T>> result;
  try {
    const auto locked = tree->read();
    if (control.cancel.load()) return;
    result.emplace(TreeJobResult<T>{work(*locked, control), locked->generation()});
  } catch (...) {
    return;
  }
  tree.reset();  // an analysis closed meanwhile is let go before the result waits to be taken
  if (control.cancel.load()) return;
  sender.send(std::move(*result));
  repaint.request();
}

// Starts `work` on a detached thread; none when no thread can be started.
// `total` is what the walk will count up to.
template <class T, class Work>
std::optional<TreeJob<T>> start_tree_job(SharedTree tree, uint64_t total, RepaintHandle repaint, Work work) {
  auto control = std::make_shared<WalkControl>();
  // The flag is the walk's own, so dropping the handle stops the walk.
  std::optional<JobHandle<TreeJobResult<T>>> handle = start_job_thread<TreeJobResult<T>>(
      std::shared_ptr<std::atomic<bool>>(control, &control->cancel),
      [tree = std::move(tree), control, repaint = std::move(repaint), work = std::move(work)](
          const std::atomic<bool>&, Sender<TreeJobResult<T>> sender) mutable {
        run_tree_job<T>(std::move(tree), *control, sender, repaint, work);
      });
  if (!handle) return std::nullopt;
  return TreeJob<T>{std::move(*handle), std::move(control), total};
}

// Polls without blocking. Delivered: the result, and the job is let go.
// Ended without a result (its work threw): none, and the job is let go.
// Still running, or no job: none, and the job stays.
template <class T>
std::optional<TreeJobResult<T>> take_tree_job_result(std::optional<TreeJob<T>>& job) {
  if (!job) return std::nullopt;
  std::optional<TreeJobResult<T>> result = job->handle.receiver.try_receive();
  if (result || job->handle.receiver.disconnected()) job.reset();
  return result;
}

}  // namespace tarnwick
