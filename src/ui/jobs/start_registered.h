// The one way a job of the window starts: its thread is named, and its rules
// chosen, by its record's kind (J::kKind), and the record joins the registry
// as soon as the thread runs. A call site names only the record, so it
// cannot start one kind under another kind's name.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/model.h"
#include "engine/walk_control.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"
#include "ui/jobs/tree_job.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

// What a job's thread is given besides its body.
struct JobStart {
  RepaintHandle repaint;
  // Raised when the record is dropped. Ignored by a walk, whose flag is its
  // control's.
  std::shared_ptr<std::atomic<bool>> cancel = new_cancel_flag();
  // The analysis, for a body that reads it (through a TreeAccess) or walks it.
  SharedTree tree = nullptr;
  // How far a walk has gone; only for records that are WalkJobs.
  std::shared_ptr<WalkControl> walk = nullptr;
  // The new job replaces the running ones of its kind: they are dropped
  // once its thread runs, and kept when it could not start.
  bool replace = false;
};

// Starts `body` on a thread of J's kind and adds the record J, made of the
// job's handle and `record_args`, to `jobs`. The body is, by the record:
// - a WalkJob<V>: `V(const Tree&, WalkControl&)`, run under one read lock
//   of `start.tree` (run_tree_job);
// - another record over a channel of T: `void(TreeAccess&, const
//   std::atomic<bool>& cancel, const Sender<T>&)` when it reads the
//   analysis (`start.tree`), else `void(const std::atomic<bool>& cancel,
//   const Sender<T>&)`.
// Null when no thread could be made: nothing was added, and the caller says so.
template <class J, class Body, class... A>
J* start_registered(JobRegistry& jobs, JobStart start, Body body, A&&... record_args) {
  const char* name = job_rules(J::kKind).thread_name;
  auto handle = [&] {
    if constexpr (requires { typename J::WalkValue; }) {
      return start_walk_job<typename J::WalkValue>(J::kKind, std::move(start.tree), start.walk,
                                                   std::move(start.repaint), std::move(body));
    } else {
      using T = typename J::Message;
      if constexpr (std::is_invocable_v<Body&, TreeAccess&, const std::atomic<bool>&, const Sender<T>&>)
        return start_tree_job<T>(name, std::move(start.tree), std::move(start.cancel), std::move(start.repaint),
                                 std::move(body));
      else
        return start_job<T>(name, std::move(start.cancel), std::move(start.repaint), std::move(body));
    }
  }();
  if (!handle) return nullptr;
  if (start.replace) jobs.drop<J>();
  if constexpr (requires { typename J::WalkValue; })
    return &jobs.add(std::make_unique<J>(std::move(*handle), std::move(start.walk), std::forward<A>(record_args)...));
  else
    return &jobs.add(std::make_unique<J>(std::move(*handle), std::forward<A>(record_args)...));
}

}  // namespace tarnwick
