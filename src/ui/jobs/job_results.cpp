#include "ui/jobs/job_results.h"

#include <algorithm>
#include <memory>

#include "base/invariant.h"
#include "base/saturating.h"
#include "base/winutil.h"
#include "engine/masks.h"
#include "ui/commands/commands.h"
#include "ui/jobs/jobs.h"
#include "ui/jobs/start_registered.h"
#include "ui/panels/find_rows.h"
#include "ui/state/app_state.h"
#include "ui/views/duplicate_rows.h"

namespace tarnwick {
namespace {

// Puts (node, full re-read, notify) in the queue, at its back or front: an
// entry for the node that is already there keeps its place and takes the
// flags in addition.
void merge_into_refresh_queue(AppState& state, const RefreshRequest& request, bool at_front = false) {
  for (RefreshRequest& queued : state.refresh_queue) {
    if (queued.node == request.node) {
      queued.full_reread = queued.full_reread || request.full_reread;
      queued.notify = queued.notify || request.notify;
      return;
    }
  }
  if (at_front)
    state.refresh_queue.push_front(request);
  else
    state.refresh_queue.push_back(request);
}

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

// Takes the refresh's result if it came; false once the job is over.
bool take_refresh_result(AppState& state, RefreshJob& job) {
  // A job may be reading the tree (a comparison holds the read lock while it
  // compares): the result then waits in its channel for a frame that finds
  // the lock free, so the window never waits for the job.
  const SharedTree shared = state.analysis ? state.analysis->tree : nullptr;
  std::optional<LockedTree::Write> write;
  if (shared && !(write = shared->try_write())) return true;
  std::optional<RefreshResult> result = job.receiver.try_receive();
  if (!result) return !job.receiver.disconnected();
  const RefreshRequest request = job.request;
  job.thread().raise_cancel();
  state.drives = std::move(result->drives);
  if (result->free_space) state.free_space = result->free_space;
  if (!state.analysis) return false;

  bool changed = false;
  std::optional<Tree> replaced;  // the analysis a merged copy took the place of
  {
    const LockedTree::Write locked = std::move(*write);
    write.reset();
    if (!locked->is_live(request.node)) return false;
    const std::string path = display_text(node_path(*locked, request.node));
    if (auto* rescanned = std::get_if<RefreshRescanned>(&result->outcome)) {
      apply_folder_rescan(*locked, request.node, rescanned->tree, rescanned->kept_folders);
      changed = true;
    } else if (auto* merged = std::get_if<RefreshMerged>(&result->outcome)) {
      if (locked->generation() != merged->base_generation) {
        // The analysis changed after it was copied: the folder is read again.
        merge_into_refresh_queue(state, request, /*at_front=*/true);
        return false;
      }
      replaced.emplace(std::move(*locked));
      *locked = std::move(merged->tree);
      changed = true;
    } else if (std::holds_alternative<RefreshFolderGone>(result->outcome)) {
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
  repair_navigation(state);
  state.owner_names.clear();
  return false;
}

namespace {

// Removes dead entries, then runs of equal neighbours, then the current
// folder from the end.
void repair_stack(std::vector<NodeId>& stack, const Tree& tree, NodeId current) {
  std::erase_if(stack, [&](NodeId id) { return id != kNoNode && !tree.is_live(id); });
  stack.erase(std::unique(stack.begin(), stack.end()), stack.end());
  while (!stack.empty() && stack.back() == current) stack.pop_back();
}

}  // namespace

bool RecycleJob::step(AppState& state, Toolkit& toolkit) { return drain_move(state, toolkit, *this); }


void drain_recycle_results(AppState& state, Toolkit& toolkit) {
  if (RecycleJob* job = state.jobs.find<RecycleJob>(); job && !drain_move(state, toolkit, *job)) state.jobs.drop(*job);
}

void apply_refresh_result(AppState& state) {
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
    if (!request.full_reread) known = known_subfolders(*locked, request.node);
    root_path = locked->root_path();
  }

  const Preferences& p = state.prefs;
  const ScanOptions options = make_scan_options(p.filtro_excluir, p.filtro_incluir, p.hardlinks, p.incluir_ocultos);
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

bool DesktopHandOff::step(AppState& state, Toolkit&) {
  while (std::optional<std::string> text = receiver.try_receive())
    show_message_owned_text(state, title, std::move(*text));
  return !receiver.disconnected();
}

void repair_navigation(AppState& state) {
  if (!state.analysis) return;
  const SharedTree tree = state.analysis->tree;
  const auto locked = tree->read();
  const Tree& t = *locked;

  while (state.current != 0 && state.current != kNoNode && !t.is_live(state.current)) {
    state.current = t.contains(state.current) ? t.parent(state.current) : 0;
    state.current_mode = 0;
  }
  repair_stack(state.back_stack, t, state.current);
  repair_stack(state.forward_stack, t, state.current);
  erase_if(state.selection, [&](NodeId id) { return !t.is_live(id); });
  if (state.anchor && !t.is_live(*state.anchor)) state.anchor.reset();

  if (state.find_result) drop_dead_hits(*state.find_result, t);

  if (state.duplicates_result) {
    drop_dead_duplicates(*state.duplicates_result, t);
    ++state.duplicates_version;
  }
  // A mark outside every remaining group would otherwise be moved without
  // the keep-one-copy check ever seeing it.
  std::unordered_set<NodeId> grouped;
  if (state.duplicates_result)
    for (const DuplicateGroup& group : *state.duplicates_result)
      for (const DuplicateEntry& e : group.entries) grouped.insert(e.node);
  erase_if(state.duplicate_marks.marked, [&](NodeId id) { return !t.is_live(id) || !grouped.contains(id); });

  state.tree_view.rows_dirty = true;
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

  bool all_marked = state.duplicates_result.has_value();
  for (const RecycleItem& item : request.items) {
    state.recycling_ids.insert(item.node);
    all_marked = all_marked && state.duplicate_marks.marked.contains(item.node);
  }
  if (all_marked) {
    for (const DuplicateGroup& group : *state.duplicates_result) {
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
