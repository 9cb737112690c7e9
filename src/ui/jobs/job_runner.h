// The one way the window starts a thread: every background job, the fonts
// of a new zoom and the freeing of large values go through start_detached.
//
// A job's thread bears the job's name (at most 15 bytes, as the system keeps
// it), and a failure that escapes its body (an exception, memory running
// out) ends the job quietly: what the body held is let go, its channel ends
// without a message, which the job's taker reads as the job's failure, and
// the window is asked for a frame to see it. Nothing is ever joined.
//
// A job that reads the open analysis gets it only through a TreeAccess,
// which hands the tree to a copying function under the tree's read lock and
// nowhere else: whatever the job reads of the tree afterwards (while writing
// its file, sorting, hashing) is what that function copied. So the window
// may merge a refresh, swap in the merged copy and free the old tree, or
// remove trashed items, whatever a job is doing; and no lock is ever held
// across a file being written.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/invariant.h"
#include "engine/model.h"
#include "ui/jobs/channel.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

// [SECTION] Threads

// Work handed to a thread: any callable, moved in.
class Runnable {
 public:
  virtual ~Runnable() = default;
  virtual void run() = 0;
};
template <class F>
class RunnableOf final : public Runnable {
 public:
  explicit RunnableOf(F f) : f_(std::move(f)) {}
  void run() override { f_(); }

 private:
  F f_;
};

struct ThreadEnd;

// The end of a job's thread, apart from its record: for what must know that
// a job's thread is over after the job was let go.
class JobEnd {
 public:
  explicit JobEnd(std::shared_ptr<ThreadEnd> end) : end_(std::move(end)) {}
  // True once the thread's body has returned or failed and let go of what
  // it held, waiting until `deadline` at most. Nothing to wait for (no
  // thread behind the record): true.
  bool wait_until(std::chrono::steady_clock::time_point deadline) const;

 private:
  std::shared_ptr<ThreadEnd> end_;
};

// A started job's thread as its owner sees it: the cancel flag, raised when
// this is dropped (a moved-from one raises nothing), and the thread's end.
class JobThread {
 public:
  JobThread() = default;
  JobThread(std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<ThreadEnd> end)
      : cancel_(std::move(cancel)), end_(std::move(end)) {}
  JobThread(JobThread&&) noexcept = default;
  JobThread& operator=(JobThread&& o) noexcept {
    raise_cancel();
    cancel_ = std::move(o.cancel_);
    end_ = std::move(o.end_);
    return *this;
  }
  ~JobThread() { raise_cancel(); }

  void raise_cancel() const {
    if (cancel_) cancel_->store(true);
  }
  bool cancelled() const { return cancel_ && cancel_->load(); }
  const std::shared_ptr<std::atomic<bool>>& cancel_flag() const { return cancel_; }
  JobEnd end() const { return JobEnd(end_); }
  bool wait_until(std::chrono::steady_clock::time_point deadline) const { return end().wait_until(deadline); }
  bool ended() const { return wait_until(std::chrono::steady_clock::time_point::min()); }

 private:
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::shared_ptr<ThreadEnd> end_;
};

// Runs `work` on a detached thread named `name`. After `work` returns or
// fails, it is destroyed (with everything it captured), `repaint` is asked
// for a frame and the end is marked. None when no thread could be made;
// `work` is then dropped unrun.
std::optional<JobThread> start_detached(const char* name, std::shared_ptr<std::atomic<bool>> cancel,
                                        RepaintHandle repaint, std::unique_ptr<Runnable> work);

template <class F>
std::optional<JobThread> start_detached(const char* name, std::shared_ptr<std::atomic<bool>> cancel,
                                        RepaintHandle repaint, F work) {
  std::unique_ptr<Runnable> runnable = std::make_unique<RunnableOf<F>>(std::move(work));
  return start_detached(name, std::move(cancel), std::move(repaint), std::move(runnable));
}

// [SECTION] Jobs with a channel

// A job's receiving end and its thread; dropping it raises the cancel flag.
template <class T>
struct JobHandle {
  Receiver<T> receiver;
  JobThread thread;

  void raise_cancel() const { thread.raise_cancel(); }
  const std::shared_ptr<std::atomic<bool>>& cancel_flag() const { return thread.cancel_flag(); }
};

// Starts `body(cancel, sender)` on a thread named `name`, with a channel
// whose receiving end the handle holds. None when no thread could be made:
// the caller says so as its command does.
template <class T, class Body>
std::optional<JobHandle<T>> start_job(const char* name, std::shared_ptr<std::atomic<bool>> cancel,
                                      RepaintHandle repaint, Body body) {
  auto [sender, receiver] = make_channel<T>();
  // The thread shares the flag: the record that raises it may go first.
  std::optional<JobThread> thread = start_detached(
      name, cancel, std::move(repaint),
      [body = std::move(body), cancel, sender = std::move(sender)]() mutable { body(*cancel, std::as_const(sender)); });
  if (!thread) return std::nullopt;
  return JobHandle<T>{std::move(receiver), std::move(*thread)};
}

// A fresh cancel flag, lowered.
inline std::shared_ptr<std::atomic<bool>> new_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Hands the pages of memory freed meanwhile, in every thread's heap, back to
// the system. The window keeps freed blocks for its next command (app.cpp),
// but a job's thread allocates in a heap of its own, and what it left there
// is not what the next job's thread reuses: after a large value goes, its
// pages would otherwise stay with the program for good.
void give_back_freed_memory();

// Freeing a large value (a million nodes, half a million paths) takes longer
// than a frame: a thread of its own does it, and gives its pages back, or
// this one does when no thread can start.
template <class T>
void let_go_in_background(T&& value) {
  auto held = std::make_unique<std::decay_t<T>>(std::forward<T>(value));
  (void)start_detached("liberar", nullptr, RepaintHandle{}, [held = std::move(held)]() mutable {
    held.reset();
    give_back_freed_memory();
  });
}

// [SECTION] Jobs that read the open analysis

// Whether a value copied out of the tree may still point into it. Values a
// job keeps past the lock must own their data.
template <class T>
struct BorrowsFromTree
    : std::bool_constant<std::is_pointer_v<T> || std::is_reference_v<T> || std::is_member_pointer_v<T>> {};
template <>
struct BorrowsFromTree<std::string_view> : std::true_type {};
template <>
struct BorrowsFromTree<TreeNode> : std::true_type {};  // its names are views
template <>
struct BorrowsFromTree<Tree::ChildRange> : std::true_type {};
template <class T, size_t N>
struct BorrowsFromTree<std::span<T, N>> : std::true_type {};
template <class T>
struct BorrowsFromTree<std::optional<T>> : BorrowsFromTree<T> {};
template <class T, class A>
struct BorrowsFromTree<std::vector<T, A>> : BorrowsFromTree<T> {};
template <class A, class B>
struct BorrowsFromTree<std::pair<A, B>> : std::bool_constant<BorrowsFromTree<A>::value || BorrowsFromTree<B>::value> {};

// A job's only way to the open analysis. read() runs a copying function
// under the tree's read lock; the job keeps what it returns (or what it put
// into containers of the job's own) and nothing else of the tree. The lock
// is let go between two reads, so a long walk taken in slices lets the
// window's writes in; a walk that must see one generation reads once.
class TreeAccess {
 public:
  explicit TreeAccess(SharedTree tree) : tree_(std::move(tree)) {}
  TreeAccess(const TreeAccess&) = delete;
  TreeAccess& operator=(const TreeAccess&) = delete;

  template <class Copy>
  auto read(Copy&& copy) const {
    using Value = std::invoke_result_t<Copy, const Tree&>;
    static_assert(!BorrowsFromTree<Value>::value, "a job keeps copies of the tree, never views into it");
    invariant(tree_ != nullptr, "a job reads the tree after letting it go");
    const auto locked = tree_->read();
    return copy(*locked);
  }
  // The job needs the tree no longer: an analysis closed meanwhile is freed
  // now rather than when the job ends.
  void let_go() { tree_.reset(); }

 private:
  SharedTree tree_;
};

// Starts `body(access, cancel, sender)` as start_job does, with the open
// analysis reachable only through `access`, which the job lets go when the
// body returns at the latest.
template <class T, class Body>
std::optional<JobHandle<T>> start_tree_job(const char* name, SharedTree tree, std::shared_ptr<std::atomic<bool>> cancel,
                                           RepaintHandle repaint, Body body) {
  return start_job<T>(
      name, std::move(cancel), std::move(repaint),
      [tree = std::move(tree), body = std::move(body)](const std::atomic<bool>& flag, const Sender<T>& sender) mutable {
        TreeAccess access(std::move(tree));
        body(access, flag, sender);
      });
}

}  // namespace tarnwick
