#include "ui/jobs/duplicates_job.h"

#include <optional>

#include "base/saturating.h"
#include "ui/jobs/start_registered.h"
#include "ui/state/app_state.h"

namespace tarnwick {
namespace {

// Files per slice of the gathering: the read lock is held for about a
// millisecond at a time.
constexpr size_t kDuplicateGatherSlice = 4096;

uint64_t kib_to_bytes(uint64_t kib) {
  uint64_t bytes;
  return __builtin_mul_overflow(kib, uint64_t{1024}, &bytes) ? UINT64_MAX : bytes;
}

}  // namespace

void run_duplicates_job(std::vector<DuplicateCandidate> candidates, DuplicateCriterion criterion,
                        std::shared_ptr<DuplicateProgress> progress, Sender<DuplicatesFound> sender,
                        RepaintHandle repaint, const DuplicateFinder& finder) {
  std::vector<DuplicateGroup> groups;
  try {
    groups = finder(std::move(candidates), criterion, *progress);
  } catch (...) {
    // Sending nothing lets the page tell a failure from an empty result.
    return;
  }
  // A cancelled search returns an empty list, which is no result at all.
  if (progress->cancel.load()) return;
  DuplicatesFound found;
  found.rows = flatten_duplicate_rows(groups);
  found.reclaimable = reclaimable_total(groups);
  found.groups = std::move(groups);
  // The candidates of a million files are gone: their pages are not kept
  // for a next search, whose thread would not find them.
  give_back_freed_memory();
  sender.send(std::move(found));
  repaint.request();
}

void run_duplicates_search(TreeAccess& tree, NodeId folder, uint64_t minimum, DuplicateCriterion criterion,
                           std::shared_ptr<DuplicateProgress> progress, Sender<DuplicatesFound> sender,
                           RepaintHandle repaint, const DuplicateFinder& finder) {
  std::vector<DuplicateCandidate> candidates;
  try {
    DuplicateCandidateWalk walk(folder, minimum);
    for (bool more = true; more;) {
      if (progress->cancel.load(std::memory_order_relaxed)) return;
      // The candidates are copies: paths, sizes and ids.
      more = tree.read([&](const Tree& locked) { return walk.next(locked, kDuplicateGatherSlice, candidates); });
      progress->gathered.store(candidates.size(), std::memory_order_relaxed);
    }
  } catch (...) {
    return;  // a failure sends nothing, as the search's does
  }
  tree.let_go();  // an analysis closed meanwhile is let go while the files are read
  run_duplicates_job(std::move(candidates), criterion, std::move(progress), std::move(sender), std::move(repaint),
                     finder);
}

void start_duplicates_search(AppState& state, const Tree& tree, const DuplicateFinder& finder) {
  if (!state.analysis) return;
  const uint64_t minimum = kib_to_bytes(state.duplicates.min_kib);
  // A folder gone meanwhile gives no candidates: the walk starts with nothing.
  const NodeId folder = tree.is_live(state.current) ? state.current : kNoNode;
  auto progress = std::make_shared<DuplicateProgress>();
  // The flag is the progress's own, so dropping the record stops the finder.
  // Replacing an earlier job drops it, which raises its flag.
  const DuplicatesJob* job = start_registered<DuplicatesJob>(
      state.jobs,
      {.repaint = state.repaint,
       .cancel = std::shared_ptr<std::atomic<bool>>(progress, &progress->cancel),
       .tree = state.analysis->tree,
       .replace = true},
      [folder, minimum, criterion = state.duplicates.criterion, progress, repaint = state.repaint, finder](
          TreeAccess& access, const std::atomic<bool>&, const Sender<DuplicatesFound>& sender) {
        run_duplicates_search(access, folder, minimum, criterion, progress, sender, repaint, finder);
      },
      progress, tree.generation());
  if (!job) {
    show_message(state, "Duplicados", "Não foi possível iniciar a busca de duplicados.");
    return;
  }
  // Half a million paths of the last search are freed off the window's thread.
  if (state.duplicates.result) let_go_in_background(std::move(*state.duplicates.result));
  state.duplicates.result.reset();
  ++state.duplicates.version;
  state.duplicates.marks.marked.clear();
  state.duplicates.marks.unreadable = 0;
  state.duplicates.marks.folder = state.current;
}

namespace {

// False once the job is over.
bool take_duplicates_result(AppState& state, DuplicatesJob& job, const Tree* tree) {
  std::optional<DuplicatesFound> found = job.receiver.try_receive();
  if (!found) {
    if (!job.receiver.disconnected()) return true;
    show_message(state, "Duplicados", "A busca de duplicados falhou e foi interrompida.");
    return false;
  }
  state.duplicates.marks.unreadable = job.progress->unreadable.load();
  // Files moved to the trash or refreshed away while the job ran: only a
  // tree that changed since the start can have lost some.
  const bool changed = tree && tree->generation() != job.generation;
  if (changed) drop_dead_duplicates(found->groups, *tree);
  state.duplicates.result = std::move(found->groups);
  ++state.duplicates.version;
  ++state.duplicates.found;
  if (!changed) {
    DuplicatesPageMemo& memo = state.duplicates.memo;
    memo.result_version = state.duplicates.version;
    memo.marks_version = UINT64_MAX;
    memo.rows = std::move(found->rows);
    memo.summary =
        duplicates_summary(state.duplicates.result->size(), found->reclaimable, state.duplicates.marks.unreadable);
  }
  return false;
}

}  // namespace

void take_duplicates_result(AppState& state, const Tree* tree) {
  if (DuplicatesJob* job = state.jobs.find<DuplicatesJob>(); job && !take_duplicates_result(state, *job, tree))
    state.jobs.drop(*job);
}

bool DuplicatesJob::step(AppState& state, Toolkit&) {
  if (!state.analysis) return take_duplicates_result(state, *this, nullptr);
  const SharedTree shared = state.analysis->tree;
  const auto locked = shared->read();
  return take_duplicates_result(state, *this, &*locked);
}

}  // namespace tarnwick
