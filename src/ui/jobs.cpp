#include "jobs.h"

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <thread>

#include "winutil.h"

namespace tarnwick {
namespace {

// Moves under way in this process. The one process-wide record besides the
// date format: a move must outlive the window, and only the program's end
// knows that the window is gone.
struct RunningMoves {
  std::mutex mutex;
  std::condition_variable ended;
  size_t count = 0;
};
RunningMoves& running_moves() {
  static RunningMoves* moves = new RunningMoves;  // never destroyed: threads may outlive main
  return *moves;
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
  struct stat st {};
  if (ops.lstat(item.path.c_str(), &st) != 0)
    return Failure{"O item não está mais acessível (" + io_error_text(IoError::os(errno)) + ")."};
  const bool is_dir = S_ISDIR(st.st_mode);
  bool changed = S_ISLNK(st.st_mode) || item.is_link || is_dir != item.is_folder;
  if (!changed && !item.is_folder)
    changed = static_cast<uint64_t>(st.st_size) != item.size || static_cast<int64_t>(st.st_mtim.tv_sec) != item.modified;
  if (changed) return Failure{std::string(kItemChangedText)};
  // The protection test counts every name that is not UTF-8 as protected;
  // such an item is refused for its name.
  if (!is_valid_utf8(item.path)) return Failure{std::string(kTrashRefusesName)};
  if (classify_protected_path(item.path)) return Failure{std::string(kItemProtectedText)};
  return move_to_recycle_bin(item.path, ops);
}

void run_recycle_job(RecycleRequest request, const Sender<RecycleProgress>& sender, const RepaintHandle& repaint,
                     const TrashOps& ops) {
  // The duplicate groups are checked again now, after the confirmation stood
  // open for as long as the user liked: a kept copy may be gone meanwhile.
  if (!request.groups.empty()) {
    auto kept = check_keep_one_copy(request.groups, item_nodes(request.items));
    if (!kept) {
      sender.send(RecycleRefused{std::move(kept.error())});
      repaint.request();
      return;
    }
  }
  for (size_t i = 0; i < request.items.size(); ++i) {
    sender.send(RecycleStarted{i});
    repaint.request();
    RecycleOutcome outcome = recheck_and_move(request.items[i], ops);
    sender.send(RecycleFinished{i, std::move(outcome)});
    repaint.request();
  }
}

RecycleJob start_recycle_job(RecycleRequest request, const RepaintHandle& repaint, const TrashOps& ops) {
  auto [sender, receiver] = make_channel<RecycleProgress>();
  RecycleJob job{std::move(receiver), request.items, {}, {}, 0};
  RunningMoves& moves = running_moves();
  {
    std::lock_guard lock(moves.mutex);
    ++moves.count;
  }
  // A thread that cannot be created throws std::system_error, which ends the
  // program: there is no way to move the items without one.
  std::thread([request = std::move(request), sender = std::move(sender), repaint, &ops]() mutable {
    {
      // The sender goes before the count drops, so the window sees the end.
      const Sender<RecycleProgress> owned = std::move(sender);
      run_recycle_job(std::move(request), owned, repaint, ops);
    }
    RunningMoves& m = running_moves();
    std::lock_guard lock(m.mutex);
    --m.count;
    m.ended.notify_all();
  }).detach();
  return job;
}

void wait_for_moves() {
  RunningMoves& moves = running_moves();
  std::unique_lock lock(moves.mutex);
  moves.ended.wait(lock, [&] { return moves.count == 0; });
}

void run_refresh_job(const std::string& folder, const std::optional<std::unordered_set<std::string>>& known_subfolders,
                     const ScanOptions& options, const std::string& root_path, bool read_free_space,
                     const ScanControl& control, const Sender<RefreshResult>& sender, const RepaintHandle& repaint) {
  RefreshResult result{std::nullopt, {}, run_folder_rescan(folder, known_subfolders, options, control)};
  if (read_free_space) result.free_space = disk_free_space(root_path);
  result.drives = list_drives();
  sender.send(std::move(result));
  repaint.request();
}

}  // namespace tarnwick
