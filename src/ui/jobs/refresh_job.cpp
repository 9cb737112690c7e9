/*
 * Runs the refresh queue: one folder at a time is re-read on a worker thread and its result
 * applied under the tree's write lock. start_next_refresh takes the queue's front only when
 * neither a move nor a refresh runs. It copies what the thread needs under the read lock and
 * registers a RefreshJob. run_refresh_job rescans and may merge ahead into a copy of the analysis,
 * then sends one RefreshResult, which take_refresh_result applies from the job step.
 */
#include "ui/jobs/refresh_job.h"

#include "base/invariant.h"
#include "engine/masks.h"
#include "ui/jobs/start_registered.h"
#include "ui/state/app_state.h"
#include "ui/state/navigation_repair.h"

namespace tarnwick {

void merge_into_refresh_queue(AppState& state, const RefreshRequest& request, bool at_front) {
  // An entry already queued for the node keeps its place and takes the request's flags OR-ed in:
  // (n, full=false, notify=true) plus (n, full=true, notify=false) gives (n, true, true).
  for (RefreshRequest& queued : state.refresh_queue) {
    if (queued.node == request.node) {
      queued.full_reread = queued.full_reread || request.full_reread;
      queued.notify = queued.notify || request.notify;
      return;
    }
  }
  // The front is used for a merged result that went stale, so that folder is read again before the
  // others.
  if (at_front)
    state.refresh_queue.push_front(request);
  else
    state.refresh_queue.push_back(request);
}

// Takes the refresh's result if it came; false once the job is over.
bool take_refresh_result(AppState& state, RefreshJob& job) {
  // A job may be reading the tree (a comparison holds the read lock while it
  // compares): the result then waits in its channel for a frame that finds
  // the lock free, so the window never waits for the job.
  const SharedTree shared = state.analysis ? state.analysis->tree : nullptr;
  std::optional<LockedTree::Write> write;
  // Without an analysis there is no lock to take, but the result is still received for its drives
  // and free space.
  if (shared && !(write = shared->try_write())) return true;
  std::optional<RefreshResult> result = job.receiver.try_receive();
  if (!result) return !job.receiver.disconnected();
  const RefreshRequest request = job.request;
  job.thread().raise_cancel();
  state.drives = std::move(result->drives);
  // Free space comes only when it was asked for (a single root), so an empty value keeps the last
  // reading.
  if (result->free_space) state.free_space = result->free_space;
  if (!state.analysis) return false;

  bool changed = false;
  std::optional<Tree> replaced;  // the analysis a merged copy took the place of
  {
    // The write lock moves into a local of this block, so it is released at the block's end,
    // before the old tree is let go.
    const LockedTree::Write locked = std::move(*write);
    write.reset();
    // The node left the tree after the request was queued: the result is dropped without a
    // message.
    if (!locked->is_live(request.node)) return false;
    const std::string path = display_text(node_path(*locked, request.node));
    if (auto* rescanned = std::get_if<RefreshRescanned>(&result->outcome)) {
      apply_folder_rescan(*locked, request.node, rescanned->tree, rescanned->kept_folders);
      changed = true;
    } else if (auto* merged = std::get_if<RefreshMerged>(&result->outcome)) {
      // The copy was made at base_generation; if the tree changed since, putting the copy in its
      // place would lose that change, so the copy is discarded.
      if (locked->generation() != merged->base_generation) {
        // The analysis changed after it was copied: the folder is read again.
        merge_into_refresh_queue(state, request, /*at_front=*/true);
        return false;
      }
      replaced.emplace(std::move(*locked));
      *locked = std::move(merged->tree);
      changed = true;
    } else if (std::holds_alternative<RefreshFolderGone>(result->outcome)) {
      // For node 0 nothing is removed, and the message is shown whatever notify says.
      if (request.node != 0) {
        remove_node(*locked, request.node);
        if (request.notify) show_message(state, "A pasta não existe mais", "Ela foi retirada da análise:\n" + path);
      } else {
        show_message(state, "A pasta analisada não existe mais", path);
      }
      changed = true;
    } else if (auto* failed = std::get_if<RefreshFailed>(&result->outcome)) {
      if (request.notify) show_message(state, "Não foi possível atualizar a pasta", path + "\n" + failed->text);
      changed = true;
    }
  }
  // No job holds a view into the old tree (job_runner.h): it may go.
  if (replaced) let_go_in_background(std::move(*replaced));
  if (!changed) return false;  // cancelled
  // Runs after every applied change; the cached user names are cleared so they are looked up
  // again.
  repair_navigation(state);
  state.users.names.clear();
  return false;
}

void apply_refresh_result(AppState& state) {
  // The job is dropped once its result is taken or it ended, which lets start_next_refresh start
  // the next folder.
  if (RefreshJob* job = state.jobs.find<RefreshJob>(); job && !take_refresh_result(state, *job)) state.jobs.drop(*job);
}

void start_next_refresh(AppState& state, Toolkit& toolkit) {
  if (state.jobs.running(JobKind::Move) || state.jobs.running(JobKind::Refresh) || !state.analysis ||
      state.refresh_queue.empty())
    return;
  const RefreshRequest request = state.refresh_queue.front();
  state.refresh_queue.pop_front();

  std::string path, root_path;
  std::optional<std::unordered_set<std::string>> known;
  {
    const SharedTree tree = state.analysis->tree;
    const auto locked = tree->read();
    if (!locked->is_live(request.node)) return;
    path = node_path(*locked, request.node);
    if (path.empty()) return;  // the joint root of several analysed folders
    // Without full_reread the thread gets the names of the known subfolders; with it, `known`
    // stays empty and the folder is read deep.
    if (!request.full_reread) known = known_subfolders(*locked, request.node);
    root_path = locked->root_path();
  }

  const Preferences& p = state.prefs;
  const ScanOptions options = make_scan_options(p.filtro_excluir, p.filtro_incluir, p.hardlinks, p.incluir_ocultos);
  // The root's free space is read only when a single root was analysed.
  const bool read_free_space = state.roots.size() == 1;
  auto control = std::make_shared<ScanControl>();
  const RefreshJob* job = start_registered<RefreshJob>(
      state.jobs,
      {.repaint = toolkit.repaint,
       .cancel = std::shared_ptr<std::atomic<bool>>(control, &control->cancel),
       .tree = state.analysis->tree},
      [path = std::move(path), known = std::move(known), options, root_path = std::move(root_path), read_free_space,
       control, repaint = toolkit.repaint,
       node = request.node](TreeAccess& analysis, const std::atomic<bool>&, const Sender<RefreshResult>& sender) {
        run_refresh_job(path, known, options, root_path, read_free_space, *control, sender, repaint, &analysis, node);
      },
      request, control);
  // A thread that cannot be made ends the program.
  invariant(job != nullptr, "a thread to refresh a folder");
}

void run_refresh_job(const std::string& folder, const std::optional<std::unordered_set<std::string>>& known_subfolders,
                     const ScanOptions& options, const std::string& root_path, bool read_free_space,
                     const ScanControl& control, const Sender<RefreshResult>& sender, const RepaintHandle& repaint,
                     const TreeAccess* analysis, NodeId node, size_t merge_ahead_from) {
  RefreshResult result{std::nullopt, {}, run_folder_rescan(folder, known_subfolders, options, control)};
  // wants_merge_ahead decides from the outcome and merge_ahead_from whether to merge on this
  // thread; the copy is made under the read lock through `analysis`.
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
