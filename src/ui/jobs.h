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
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "drives.h"
#include "compare.h"
#include "duplicates.h"
#include "model.h"
#include "refresh.h"
#include "result.h"
#include "repaint.h"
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

// Starts `body(cancel, sender)` on a thread of its own, never joined, with a
// channel whose receiving end the handle holds; dropping the handle raises
// `cancel`. None when no thread could be made: the caller says so as its
// command does.
template <class T, class Body>
std::optional<JobHandle<T>> start_job_thread(std::shared_ptr<std::atomic<bool>> cancel, Body body) {
  auto [sender, receiver] = make_channel<T>();
  try {
    std::thread([body = std::move(body), cancel, sender = std::move(sender)]() mutable {
      body(std::as_const(*cancel), std::move(sender));
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return JobHandle<T>(std::move(receiver), std::move(cancel));
}

// Freeing a large value (a million nodes, half a million paths) takes longer
// than a frame: a thread of its own does it, or this one when no thread can
// start.
template <class T>
void let_go_in_background(T&& value) {
  auto held = std::make_unique<std::decay_t<T>>(std::forward<T>(value));
  try {
    std::thread([held = std::move(held)]() mutable { held.reset(); }).detach();
  } catch (const std::system_error&) {
  }
}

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
// runs to its end, also past the window's closing (see finish_moves).

// One item of a confirmed move, with what the scan recorded of it. Right
// before moving it the job reads the item again without following links and
// refuses it when it is no longer what the user confirmed.
struct RecycleItem {
  std::string path;  // node_path when the request was built
  NodeId node = 0;
  bool is_folder = false;
  bool is_link = false;
  uint64_t size = 0;     // a file's logical size; a folder's totals are not compared
  int64_t modified = 0;  // a file's modification time, whole seconds
  bool operator==(const RecycleItem&) const = default;
};

// One confirmation's items, in the confirmed order. `groups` holds the
// duplicate groups of the marked items when the request is the Duplicados
// view's marks: the job checks again that each keeps a copy before moving.
struct RecycleRequest {
  std::vector<RecycleItem> items;
  std::vector<DuplicateGroup> groups;
};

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

struct RecycleJob {
  Receiver<RecycleProgress> receiver;
  std::vector<RecycleItem> items;                      // the GUI's copy; the job has its own
  std::vector<std::string> failures;                  // one text per failed item
  std::vector<std::pair<NodeId, bool>> refresh_after;  // (node, full re-read), queued at the end
  size_t current = 0;                                  // index of the item being worked
};

// The failure texts of the re-check made right before an item moves; a
// missing item says why it cannot be read ("O item não está mais acessível
// (não encontrado).").
inline constexpr const char* kItemChangedText = "O item mudou desde a varredura. Atualize e tente de novo.";
inline constexpr const char* kItemProtectedText = "Item protegido.";

// Re-reads the item with `ops.lstat` and moves it when it is unchanged (a
// folder by its kind only: its size and time are totals of its contents).
RecycleOutcome recheck_and_move(const RecycleItem& item, const TrashOps& ops = system_trash_ops());

// Starts the thread of one move; it sends Started and Finished for every
// item (or one Refused) and then drops its sender. The thread is detached
// but its items are known to finish_moves.
RecycleJob start_recycle_job(RecycleRequest request, const RepaintHandle& repaint,
                             const TrashOps& ops = system_trash_ops());
// The thread body, also run directly by tests.
void run_recycle_job(RecycleRequest request, const Sender<RecycleProgress>& sender, const RepaintHandle& repaint,
                     const TrashOps& ops = system_trash_ops());

// The confirmed requests still waiting when the window closes, in the
// order confirmed: finish_moves moves them after the running move.
void keep_queued_moves(std::deque<RecycleRequest> queued, const TrashOps& ops = system_trash_ops());

// How long the program's end waits for one item of a move, and for all.
inline constexpr std::chrono::milliseconds kExitItemLimit{30'000};
inline constexpr std::chrono::milliseconds kExitLimit{60'000};

// Called once the window is gone, before the process ends: the running move
// and the kept requests are finished in the order confirmed, never cut off
// between two items. An item still being moved after `item_limit` (its
// mount hangs) is left to its thread, and the items after it are moved by
// another; returns once every item has been moved, refused or left, but no
// later than `total_limit` after the call: then no further item starts, and
// the items not taken yet stay where they are. Each item is moved at most
// once.
void finish_moves(std::chrono::milliseconds item_limit = kExitItemLimit,
                  std::chrono::milliseconds total_limit = kExitLimit);

// The body of the refresh thread: re-reads `folder` (deep without a name
// set), merges a big re-read ahead into a copy of `analysis` at node `node`
// (merge_ahead, from `merge_ahead_from` nodes), reads the root's volume when
// asked, reads the drives again, sends one result and asks for a repaint.
void run_refresh_job(const std::string& folder, const std::optional<std::unordered_set<std::string>>& known_subfolders,
                     const ScanOptions& options, const std::string& root_path, bool read_free_space,
                     const ScanControl& control, const Sender<RefreshResult>& sender, const RepaintHandle& repaint,
                     const SharedTree& analysis, NodeId node, size_t merge_ahead_from = kMergeAheadNodes);

// [SECTION] Items handed to the desktop.

// An item being opened or shown by the desktop on a thread of its own: the
// desktop may take seconds to answer (a file manager starting, a network
// mount that stopped answering while its type is read). The thread sends
// the failure's text, or nothing, and ends.
struct DesktopHandOff {
  Receiver<std::string> receiver;
  std::string title;  // of the message box a failure raises
};

// [SECTION] Index files: saving, loading and the comparison with a saved
// analysis.

// A job over one index file the user chose; dropping it raises its cancel
// flag.
template <class T>
struct FileJob {
  JobHandle<T> handle;
  std::string file;
};

// What the comparison job hands back: the rows and the root of the saved
// analysis; or why the saved file could not be read ("{path}:\n{error}").
struct ComparisonFound {
  std::string saved_root;
  ComparisonRows rows;
};
using ComparisonMessage = Result<ComparisonFound, std::string>;
using ComparisonJob = FileJob<ComparisonMessage>;

// The saving of the open analysis: the outcome of write_index_file.
using SaveMessage = Result<Ok, IoError>;
using SaveJob = FileJob<SaveMessage>;

// The loading of an index file: the tree read, or why the file could not be
// read ("{path}:\n{error}").
using LoadMessage = Result<Tree, std::string>;
using LoadJob = FileJob<LoadMessage>;

// The save thread's body: writes `tree` to `file` under the tree's read
// lock (write_index_file with `cancel`), sends the outcome, also that of a
// cancelled write, and asks for a repaint. While it writes, the tree cannot
// change: the job step waits with its writes.
void run_save_job(SharedTree tree, const std::string& file, const std::atomic<bool>& cancel,
                  const Sender<SaveMessage>& sender, const RepaintHandle& repaint);

// The load thread's body: reads `file`, sends the tree or the failure and
// asks for a repaint. A cancel raised before the end sends nothing.
void run_load_job(const std::string& file, const std::atomic<bool>& cancel, const Sender<LoadMessage>& sender,
                  const RepaintHandle& repaint);

// The comparison thread's body: reads `saved_file`, then compares it with
// the open tree under that tree's read lock (compare_trees, the saved
// analysis as the earlier one), sends one message and asks for a repaint.
// A cancel raised before the end sends nothing. While it compares, the tree
// cannot change: the job step waits with its writes (it never blocks on
// the lock).
void run_comparison_job(const std::string& saved_file, SharedTree tree, const std::atomic<bool>& cancel,
                        const Sender<ComparisonMessage>& sender, const RepaintHandle& repaint);

// [SECTION] Reports and CSV lists being written.

// What an export job hands back: nothing when its file was written, else
// the text of the notice that says why not.
using ExportMessage = Result<Ok, std::string>;

// What the job step says once the file is written: where it was saved, or
// how the printable page or the e-mail draft fared with the desktop.
enum class ExportEnding : uint8_t { Notice, OpenPrintablePage, OpenEmailDraft };

// The page or draft a job wrote and handed to the desktop, set on its
// thread before it sends.
struct HandedFile {
  std::string path;
  bool opened = false;  // a program took it
};

// One export under way; dropping it raises its cancel flag, and a job that
// sees it before its file is replaced leaves the file as it was and sends
// nothing.
struct ExportJob {
  JobHandle<ExportMessage> handle;
  std::string path;  // the file chosen; empty for a page or draft the job names
  ExportEnding ending = ExportEnding::Notice;
  std::shared_ptr<HandedFile> written;
};

// [SECTION] The Usuários view's owners computation.

struct OwnerTotal {
  std::string owner;
  Totals totals;  // the owner's files, summed with saturation
  bool operator==(const OwnerTotal&) const = default;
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
