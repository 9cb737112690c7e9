// Background jobs as the window sees them: the channel a job delivers on,
// the handles kept in the application state, and the records they carry.
//
// A job works on copies of its inputs on a detached thread and hands its
// results over a channel; the GUI thread polls the receiving end without
// blocking at a fixed step of the frame. Dropping a handle raises the job's
// cancel flag (a moved-from handle raises nothing), so closing the window
// or replacing a job asks the old one to stop; nothing ever waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "drives.h"
#include "model.h"
#include "refresh.h"
#include "saturating.h"
#include "scan.h"
#include "trash.h"

namespace tarnwick {

// [SECTION] Channels: unbounded, many senders, one receiver.

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> messages;
  size_t senders = 1;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& o) : state_(o.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& o) noexcept = default;
  Sender& operator=(const Sender&) = delete;
  Sender& operator=(Sender&&) = delete;
  ~Sender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    --state_->senders;
  }
  // False when the receiver is gone; the message is then dropped.
  bool send(T message) const {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->messages.push_back(std::move(message));
    return true;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    close();
    state_ = std::move(o.state_);
    return *this;
  }
  ~Receiver() { close(); }

  // The oldest message, or none when nothing is waiting. Never blocks.
  std::optional<T> try_receive() {
    std::lock_guard lock(state_->mutex);
    if (state_->messages.empty()) return std::nullopt;
    T message = std::move(state_->messages.front());
    state_->messages.pop_front();
    return message;
  }
  // Every sender is gone and every message has been taken.
  bool disconnected() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 && state_->messages.empty();
  }

 private:
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->messages.clear();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

// [SECTION] A job with a cancel flag.

template <class T>
class JobHandle {
 public:
  JobHandle(Receiver<T> receiver, std::shared_ptr<std::atomic<bool>> cancel)
      : receiver(std::move(receiver)), cancel_(std::move(cancel)) {}
  JobHandle(JobHandle&&) noexcept = default;
  JobHandle& operator=(JobHandle&& o) noexcept {
    raise_cancel();
    receiver = std::move(o.receiver);
    cancel_ = std::move(o.cancel_);
    return *this;
  }
  ~JobHandle() { raise_cancel(); }

  void raise_cancel() const {
    if (cancel_) cancel_->store(true);
  }
  const std::shared_ptr<std::atomic<bool>>& cancel_flag() const { return cancel_; }

  Receiver<T> receiver;

 private:
  std::shared_ptr<std::atomic<bool>> cancel_;
};

// [SECTION] Folder refresh.

struct RefreshRequest {
  NodeId node = 0;
  bool full_reread = false;  // read the whole subtree again
  bool notify = false;       // tell the user about a failure or a vanished folder
  bool operator==(const RefreshRequest&) const = default;
};

struct RefreshResult {
  std::optional<std::pair<uint64_t, uint64_t>> free_space;  // (total, free), when asked and read
  std::vector<DriveInfo> drives;
  RefreshOutcome outcome;
};

// The running refresh. Dropping it raises the cancel flag of its control.
struct RefreshJob {
  RefreshJob(Receiver<RefreshResult> receiver, RefreshRequest request, std::shared_ptr<ScanControl> control)
      : receiver(std::move(receiver)), request(request), control(std::move(control)) {}
  RefreshJob(RefreshJob&&) noexcept = default;
  RefreshJob& operator=(RefreshJob&&) = delete;
  ~RefreshJob() {
    if (control) control->cancel.store(true);
  }

  Receiver<RefreshResult> receiver;
  RefreshRequest request;
  std::shared_ptr<ScanControl> control;
};

// [SECTION] Moves to the trash. A move has no cancel flag: once started it
// runs to its end.

struct RecycleItem {
  std::string path;  // node_path when the request was built
  NodeId node = 0;
  bool is_folder = false;
};
using RecycleRequest = std::vector<RecycleItem>;

struct RecycleStarted {
  size_t index = 0;
};
struct RecycleFinished {
  size_t index = 0;
  RecycleOutcome outcome;
};
using RecycleProgress = std::variant<RecycleStarted, RecycleFinished>;

struct RecycleJob {
  Receiver<RecycleProgress> receiver;
  RecycleRequest items;
  std::vector<std::string> failures;                  // one text per failed item
  std::vector<std::pair<NodeId, bool>> refresh_after;  // (node, full re-read), queued at the end
  size_t current = 0;                                  // index of the item being worked
};

// [SECTION] The Usuários view's owners computation.

struct OwnerTotal {
  std::string owner;
  Totals totals;  // the owner's files, summed with saturation
};

// Idle (no job, no result), running (a job) or finished (a result). `reset_at`
// is when it was last reset to idle.
struct OwnersState {
  std::optional<JobHandle<std::vector<OwnerTotal>>> job;
  std::optional<std::vector<OwnerTotal>> result;
  std::shared_ptr<std::atomic<uint64_t>> progress;  // files done by the running job
  uint64_t total = 0;                               // files the running job was given
  std::optional<NodeId> folder;
  std::chrono::steady_clock::time_point reset_at;

  bool running() const { return job.has_value(); }
};

// A state with nothing computed, reset now. A running job is abandoned by
// replacing the state (its handle raises the cancel flag).
OwnersState idle_owners_state();

}  // namespace tarnwick
