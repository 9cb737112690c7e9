#include "ui/jobs/move_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "base/invariant.h"
#include "base/saturating.h"
#include "base/winutil.h"
#include "desktop/fs.h"
#include "ui/commands/commands.h"
#include "ui/jobs/refresh_job.h"
#include "ui/panels/find_rows.h"
#include "ui/state/app_state.h"
#include "ui/state/navigation_repair.h"
#include "ui/views/duplicate_rows.h"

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

RecycleOutcome recheck_and_move(const RecycleItem& item, const TrashOps& ops) {
  // Looked at as a C string, the path would end at its NUL and the checks
  // below would compare a folder above the item instead of the item.
  if (has_nul_byte(item.path)) return Failure{nul_path_text(item.path)};
  struct stat st {};
  if (ops.lstat(item.path.c_str(), &st) != 0) {
    const int err = errno;
    if (err == ELOOP) return Failure{std::string(kThroughLinkText)};
    return Failure{"O item não está mais acessível (" + io_error_text(IoError::os(err)) + ")."};
  }
  const bool is_dir = S_ISDIR(st.st_mode);
  bool changed = S_ISLNK(st.st_mode) || item.is_link || is_dir != item.is_folder;
  if (!changed && !item.is_folder)
    changed =
        static_cast<uint64_t>(st.st_size) != item.size || static_cast<int64_t>(st.st_mtim.tv_sec) != item.modified;
  if (changed) return Failure{std::string(kItemChangedText)};
  if (classify_protected_path(item.path)) return Failure{std::string(kItemProtectedText)};
  return move_to_recycle_bin(item.path, ops, &st);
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

// Applies one Finished message of the running move to `tree`, the open
// analysis under its write lock (none when nothing is open).
bool apply_finished(AppState& state, Tree* tree, RecycleJob& job, RecycleFinished& finished) {
  invariant(finished.index < job.items.size(), "a finished item of the move");
  const RecycleItem& item = job.items[finished.index];
  state.recycling_ids.erase(item.node);
  if (finished.outcome) ++job.moved;
  if (!tree) return false;
  bool removed = false;
  // The parent is read before the node can leave the tree.
  job.refresh_after.emplace_back(tree->parent(item.node), false);
  if (finished.outcome) {
    remove_node(*tree, item.node);
    removed = true;
  } else {
    job.failures.push_back(display_text(item.path) + "\n    " + finished.outcome.error());
    if (item.is_folder) job.refresh_after.emplace_back(item.node, true);
  }
  return removed;
}

// The end of the running move: its refreshes, its failures, the next move.
void finish_move(AppState& state, Toolkit& toolkit, RecycleJob& job) {
  for (const RecycleItem& item : job.items) state.recycling_ids.erase(item.node);
  ++state.recycle_ends;
  state.recycle_moved = job.moved;
  state.recycle_failed = job.failures.size();
  for (const auto& [node, full] : job.refresh_after) merge_into_refresh_queue(state, RefreshRequest{node, full, false});
  if (!job.failures.empty()) {
    std::string text;
    for (size_t i = 0; i < job.failures.size(); ++i) {
      if (i) text += '\n';
      text += job.failures[i];
    }
    show_message_owned_text(state, "Alguns itens não foram excluídos", std::move(text));
  }
  if (!state.recycle_queue.empty()) {
    RecycleRequest next = std::move(state.recycle_queue.front());
    state.recycle_queue.pop_front();
    state.jobs.add(start_recycle_job(std::move(next), toolkit.repaint));
  }
}

// Drains the move's channel completely; false once it has ended.
bool drain_move(AppState& state, Toolkit& toolkit, RecycleJob& job) {
  // As with a refresh: while a job reads the tree, the messages wait. The
  // lock found free is kept for all of them, so a job that starts reading
  // meanwhile never makes the window wait.
  const SharedTree shared = state.analysis ? state.analysis->tree : nullptr;
  std::optional<LockedTree::Write> write;
  if (shared && !(write = shared->try_write())) return true;
  Tree* tree = write ? &**write : nullptr;
  bool removed_any = false;
  bool running = true;
  for (;;) {
    std::optional<RecycleProgress> message = job.receiver.try_receive();
    if (!message) {
      if (job.receiver.disconnected()) {
        finish_move(state, toolkit, job);
        running = false;
      }
      break;
    }
    if (auto* started = std::get_if<RecycleStarted>(&*message)) {
      job.current = started->index;
    } else if (auto* finished = std::get_if<RecycleFinished>(&*message)) {
      removed_any = apply_finished(state, tree, job, *finished) || removed_any;
    } else {
      show_message_owned_text(state, "Exclusão não permitida", std::move(std::get<RecycleRefused>(*message).text));
    }
  }
  write.reset();
  if (removed_any) repair_navigation(state);
  return running;
}

}  // namespace

bool RecycleJob::step(AppState& state, Toolkit& toolkit) { return drain_move(state, toolkit, *this); }

void drain_recycle_results(AppState& state, Toolkit& toolkit) {
  if (RecycleJob* job = state.jobs.find<RecycleJob>(); job && !drain_move(state, toolkit, *job)) state.jobs.drop(*job);
}

void confirm_recycle_move(AppState& state, Toolkit& toolkit, const std::vector<NodeId>& ids) {
  if (!state.analysis) return;
  RecycleRequest request;
  {
    const SharedTree tree = state.analysis->tree;
    const auto locked = tree->read();
    request.items = recycle_items(*locked, ids, state.recycling_ids);
  }
  if (request.items.empty()) return;

  bool all_marked = state.duplicates.result.has_value();
  for (const RecycleItem& item : request.items) {
    state.recycling_ids.insert(item.node);
    all_marked = all_marked && state.duplicates.marks.marked.contains(item.node);
  }
  if (all_marked) {
    for (const DuplicateGroup& group : *state.duplicates.result) {
      const bool touched = std::any_of(group.entries.begin(), group.entries.end(), [&](const DuplicateEntry& e) {
        return std::any_of(request.items.begin(), request.items.end(),
                           [&](const RecycleItem& item) { return item.node == e.node; });
      });
      if (touched) request.groups.push_back(group);
    }
  }

  // The refresh would read a folder while items leave it; it starts again
  // once no move runs.
  if (RefreshJob* refresh = state.jobs.find<RefreshJob>()) {
    const RefreshRequest back = refresh->request;
    state.jobs.drop(*refresh);  // raises its cancel flag
    merge_into_refresh_queue(state, back);
  }
  if (!state.jobs.running(JobKind::Move))
    state.jobs.add(start_recycle_job(std::move(request), toolkit.repaint));
  else
    state.recycle_queue.push_back(std::move(request));
}

}  // namespace tarnwick
