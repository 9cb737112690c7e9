#include "ui/jobs/jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <system_error>

#include "base/invariant.h"
#include "base/winutil.h"
#include "desktop/fs.h"
#include "engine/index.h"

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;

// One confirmed request, shared by the threads that move its items: its own
// job thread, and at the program's end the threads that take over from a
// stuck one. Its fields change under the lock of RunningMoves.
struct MoveWork {
  MoveWork(RecycleRequest r, const TrashOps& o) : request(std::move(r)), ops(&o) {}
  RecycleRequest request;
  const TrashOps* ops;
  size_t next = 0;                             // the first item no thread has taken
  bool checking = false;                       // the keep-one-copy check runs; no other item may start
  std::map<size_t, Clock::time_point> moving;  // items being worked, since when

  bool can_take() const { return !checking && next < request.items.size(); }
  bool done() const { return next >= request.items.size() && moving.empty(); }
};

// The moves of this process. The one process-wide record besides the date
// format: a move must outlive the window, and only the program's end knows
// that the window is gone.
struct RunningMoves {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<MoveWork>> works;  // in the order confirmed
  size_t starting = 0;                          // threads not yet at their first item
  bool closed = false;                          // the program's end gave up: no item starts any more
};
RunningMoves& running_moves() {
  static RunningMoves* moves = new RunningMoves;  // never destroyed: threads may outlive main
  return *moves;
}

struct Taken {
  std::shared_ptr<MoveWork> work;
  size_t index = 0;
};

// The next item of `work`, marked as being moved (under the lock).
std::optional<Taken> take_item(const std::shared_ptr<MoveWork>& work) {
  if (!work->can_take() || running_moves().closed) return std::nullopt;
  const size_t index = work->next++;
  if (index == 0 && !work->request.groups.empty()) work->checking = true;
  work->moving[index] = Clock::now();
  return Taken{work, index};
}

// Every confirmed item has been moved, refused or left to a stuck thread.
bool running_moves_done() {
  RunningMoves& moves = running_moves();
  std::lock_guard lock(moves.mutex);
  return std::all_of(moves.works.begin(), moves.works.end(),
                     [](const std::shared_ptr<MoveWork>& work) { return work->done(); });
}

std::unordered_set<NodeId> item_nodes(const std::vector<RecycleItem>& items) {
  std::unordered_set<NodeId> nodes;
  for (const RecycleItem& item : items) nodes.insert(item.node);
  return nodes;
}

}  // namespace

OwnersState idle_owners_state() {
  OwnersState state;
  state.reset_at = std::chrono::steady_clock::now();
  return state;
}

RecycleOutcome recheck_and_move(const RecycleItem& item, const TrashOps& ops) {
  // Looked at as a C string, the path would end at its NUL and the checks
  // below would compare a folder above the item instead of the item.
  if (has_nul_byte(item.path)) return Failure{nul_path_text(item.path)};
  struct stat st {};
  if (ops.lstat(item.path.c_str(), &st) != 0)
    return Failure{"O item não está mais acessível (" + io_error_text(IoError::os(errno)) + ")."};
  const bool is_dir = S_ISDIR(st.st_mode);
  bool changed = S_ISLNK(st.st_mode) || item.is_link || is_dir != item.is_folder;
  if (!changed && !item.is_folder)
    changed = static_cast<uint64_t>(st.st_size) != item.size || static_cast<int64_t>(st.st_mtim.tv_sec) != item.modified;
  if (changed) return Failure{std::string(kItemChangedText)};
  if (classify_protected_path(item.path)) return Failure{std::string(kItemProtectedText)};
  return move_to_recycle_bin(item.path, ops);
}

namespace {

// One item of `work`; the request's first item checks its duplicate groups
// before anything moves.
void move_one(MoveWork& work, size_t index, const Sender<RecycleProgress>& sender, const RepaintHandle& repaint) {
  if (index == 0 && !work.request.groups.empty()) {
    // Checked now, after the confirmation stood open for as long as the user
    // liked: a kept copy may be gone meanwhile.
    auto kept = check_keep_one_copy(work.request.groups, item_nodes(work.request.items));
    {
      std::lock_guard lock(running_moves().mutex);
      work.checking = false;
      if (!kept) work.next = work.request.items.size();
    }
    if (!kept) {
      sender.send(RecycleRefused{std::move(kept.error())});
      repaint.request();
      return;
    }
  }
  sender.send(RecycleStarted{index});
  repaint.request();
  RecycleOutcome outcome = recheck_and_move(work.request.items[index], *work.ops);
  sender.send(RecycleFinished{index, std::move(outcome)});
  repaint.request();
}

// Moves the items `pick` hands out (under the lock) until it has none. A
// thread counted in `starting` stops counting there when it takes its first
// item, so that the program's end never sees it as neither.
template <class Pick>
void move_items(Pick pick, bool counted_as_starting, const Sender<RecycleProgress>& sender,
                const RepaintHandle& repaint) {
  RunningMoves& moves = running_moves();
  std::unique_lock lock(moves.mutex);
  if (counted_as_starting) --moves.starting;
  for (std::optional<Taken> taken = pick(); taken; taken = pick()) {
    moves.changed.notify_all();  // an item's time starts
    lock.unlock();
    move_one(*taken->work, taken->index, sender, repaint);
    lock.lock();
    taken->work->moving.erase(taken->index);
    std::erase_if(moves.works, [](const std::shared_ptr<MoveWork>& w) { return w->done(); });
    moves.changed.notify_all();
  }
}

// At the program's end: moves the first items nobody has taken, across the
// requests in the order confirmed. Nobody listens any more.
void take_over_moves() {
  const Sender<RecycleProgress> sender = make_channel<RecycleProgress>().first;  // its receiver is gone
  RunningMoves& moves = running_moves();
  move_items(
      [&]() -> std::optional<Taken> {
        for (const auto& work : moves.works)
          if (auto taken = take_item(work)) return taken;
        return std::nullopt;
      },
      true, sender, RepaintHandle{});
}

}  // namespace

void run_recycle_job(RecycleRequest request, const Sender<RecycleProgress>& sender, const RepaintHandle& repaint,
                     const TrashOps& ops) {
  const auto work = std::make_shared<MoveWork>(std::move(request), ops);
  move_items([&] { return take_item(work); }, false, sender, repaint);
}

std::unique_ptr<RecycleJob> start_recycle_job(RecycleRequest request, const RepaintHandle& repaint,
                                              const TrashOps& ops) {
  auto [sender, receiver] = make_channel<RecycleProgress>();
  std::vector<RecycleItem> items = request.items;
  const auto work = std::make_shared<MoveWork>(std::move(request), ops);
  RunningMoves& moves = running_moves();
  {
    std::lock_guard lock(moves.mutex);
    moves.works.push_back(work);
    ++moves.starting;
  }
  std::optional<JobThread> thread = start_detached(job_rules(JobKind::Move).thread_name, nullptr, repaint,
                                                   [work, sender = std::move(sender), repaint]() mutable {
                                                     // The sender goes when the items are done, so the window sees the
                                                     // end.
                                                     const Sender<RecycleProgress> owned = std::move(sender);
                                                     move_items([&] { return take_item(work); }, true, owned, repaint);
                                                   });
  invariant(thread.has_value(), "a thread to move items to the trash");
  return std::make_unique<RecycleJob>(JobHandle<RecycleProgress>{std::move(receiver), std::move(*thread)},
                                      std::move(items));
}

bool RecycleJob::wait_until(std::chrono::steady_clock::time_point deadline) const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  finish_moves(kExitItemLimit, std::max(left, std::chrono::milliseconds(0)));
  return running_moves_done();
}

void keep_queued_moves(std::deque<RecycleRequest> queued, const TrashOps& ops) {
  RunningMoves& moves = running_moves();
  std::lock_guard lock(moves.mutex);
  for (RecycleRequest& request : queued)
    if (!request.items.empty()) moves.works.push_back(std::make_shared<MoveWork>(std::move(request), ops));
}

void finish_moves(std::chrono::milliseconds item_limit, std::chrono::milliseconds total_limit) {
  RunningMoves& moves = running_moves();
  std::unique_lock lock(moves.mutex);
  const auto deadline = Clock::now() + total_limit;
  for (;;) {
    // Items nobody has taken, and the time limit of the oldest item that is
    // still being waited for.
    const auto now = Clock::now();
    bool untaken = false;
    std::optional<Clock::time_point> limit;
    for (const auto& work : moves.works) {
      untaken = untaken || work->can_take();
      for (const auto& [index, since] : work->moving)
        if (now - since < item_limit) limit = std::min(limit.value_or(since + item_limit), since + item_limit);
    }
    if (!untaken && !limit) return;
    if (now >= deadline) {
      // Items that hang one after the other (a whole mount that stopped
      // answering) would each take their limit: the end stops here, and
      // what was not moved stays where it is.
      moves.closed = true;
      return;
    }
    // Nothing under way and no thread about to start: the last thread ended
    // or is stuck past its limit, and another one takes over.
    if (untaken && !limit && moves.starting == 0) {
      ++moves.starting;
      if (!start_detached(job_rules(JobKind::Move).thread_name, nullptr, RepaintHandle{}, take_over_moves)) {
        --moves.starting;
        return;  // no thread can move the rest
      }
    }
    moves.changed.wait_until(lock, std::min(limit.value_or(now + item_limit), deadline));
  }
}

namespace {

// Why `file` could not be read, as the notice says it.
std::string unreadable_index_text(const std::string& file, const IoError& error) {
  return display_text(file) + ":\n" + io_error_description(error);
}

// A saved analysis read on a job's thread. Memory running out (or any other
// exception) is the file's failure too: nothing may escape the thread.
LoadMessage read_saved_analysis(const std::string& file, const std::atomic<bool>& cancel) {
  try {
    auto saved = read_index_file(file, &cancel);
    if (!saved) return Failure{unreadable_index_text(file, saved.error())};
    return std::move(*saved);
  } catch (...) {
    return Failure{unreadable_index_text(file, IoError::os(ENOMEM))};
  }
}

}  // namespace

void run_comparison_job(const std::string& saved_file, TreeAccess& analysis, const std::atomic<bool>& cancel,
                        const Sender<ComparisonMessage>& sender, const RepaintHandle& repaint) {
  std::optional<ComparisonMessage> message;
  LoadMessage saved = read_saved_analysis(saved_file, cancel);
  if (!saved) {
    message.emplace(Failure{std::move(saved.error())});
  } else if (!cancel.load()) {
    try {
      ComparisonFound found{saved->root_path(), {}};
      found.rows = analysis.read([&](const Tree& tree) { return compare_trees(*saved, tree); });
      message.emplace(std::move(found));
    } catch (...) {
      message.emplace(Failure{unreadable_index_text(saved_file, IoError::os(ENOMEM))});
    }
  }
  analysis.let_go();
  if (!message || cancel.load()) return;
  sender.send(std::move(*message));
  repaint.request();
}

void run_save_job(TreeAccess& analysis, const std::string& file, const std::atomic<bool>& cancel,
                  const Sender<SaveMessage>& sender, const RepaintHandle& repaint, const FileOps& ops) {
  SaveMessage written = Failure{IoError::os(ENOMEM)};
  try {
    Result<std::string, IoError> bytes = analysis.read([&](const Tree& tree) { return encode_index(tree, &cancel); });
    analysis.let_go();
    if (!bytes)
      written = Failure{std::move(bytes.error())};
    else
      written = write_index_bytes(*bytes, file, ops, &cancel);
  } catch (...) {
  }
  sender.send(std::move(written));
  repaint.request();
}

void run_load_job(const std::string& file, const std::atomic<bool>& cancel, const Sender<LoadMessage>& sender,
                  const RepaintHandle& repaint) {
  LoadMessage loaded = read_saved_analysis(file, cancel);
  if (cancel.load()) return;
  sender.send(std::move(loaded));
  repaint.request();
}

void run_refresh_job(const std::string& folder, const std::optional<std::unordered_set<std::string>>& known_subfolders,
                     const ScanOptions& options, const std::string& root_path, bool read_free_space,
                     const ScanControl& control, const Sender<RefreshResult>& sender, const RepaintHandle& repaint,
                     const TreeAccess* analysis, NodeId node, size_t merge_ahead_from) {
  RefreshResult result{std::nullopt, {}, run_folder_rescan(folder, known_subfolders, options, control)};
  if (analysis && wants_merge_ahead(result.outcome, merge_ahead_from)) {
    std::optional<AnalysisCopy> copy =
        analysis->read([&](const Tree& tree) { return copy_for_merge_ahead(tree, node); });
    if (copy) merge_ahead(result.outcome, std::move(*copy), node, control.cancel);
  }
  if (read_free_space) result.free_space = disk_free_space(root_path);
  result.drives = list_drives();
  sender.send(std::move(result));
  repaint.request();
}

}  // namespace tarnwick
