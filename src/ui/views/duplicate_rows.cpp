#include "ui/views/duplicate_rows.h"
#include "ui/jobs/start_registered.h"

#include "base/saturating.h"
#include "base/winutil.h"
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

// [SECTION] Rows and texts

std::vector<DuplicateListRow> flatten_duplicate_rows(std::span<const DuplicateGroup> groups) {
  std::vector<DuplicateListRow> rows;
  size_t count = groups.size();
  for (const DuplicateGroup& group : groups) count += group.entries.size();
  rows.reserve(count);
  for (uint32_t g = 0; g < groups.size(); ++g) {
    rows.push_back({0, g, 0});
    for (uint32_t m = 0; m < groups[g].entries.size(); ++m) rows.push_back({1, g, m});
  }
  return rows;
}

namespace {

uint64_t reclaimable_total(std::span<const DuplicateGroup> groups) {
  uint64_t reclaimable = 0;
  for (const DuplicateGroup& group : groups) reclaimable = saturating_add(reclaimable, group_reclaimable_bytes(group));
  return reclaimable;
}

}  // namespace

std::string duplicates_summary(std::span<const DuplicateGroup> groups, uint64_t unreadable) {
  return duplicates_summary(groups.size(), reclaimable_total(groups), unreadable);
}

std::string duplicates_summary(size_t group_count, uint64_t reclaimable, uint64_t unreadable) {
  std::string text = format_count(group_count) + " grupo(s). Até " + format_size(reclaimable, SizeUnit::Auto) +
                     " podem ser liberados.";
  if (unreadable != 0) text += " " + format_count(unreadable) + " arquivo(s) não puderam ser lidos.";
  return text;
}

std::string duplicate_header_text(const DuplicateGroup& group, SizeUnit unit) {
  std::string name;
  if (!group.entries.empty()) {
    const std::string& path = group.entries.front().path;
    const size_t slash = path.rfind('/');
    name = display_text(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1));
  }
  return name + ": " + std::to_string(group.entries.size()) + " cópias, até " +
         format_size(group_reclaimable_bytes(group), unit) + " liberáveis";
}

std::string duplicate_file_text(const DuplicateEntry& entry, SizeUnit unit) {
  return format_size(entry.size, unit) + "   " + format_timestamp(entry.modified, "%d/%m/%Y %H:%M") + "   " +
         display_text(entry.path);
}

uint64_t marked_total(std::span<const DuplicateGroup> groups, const NodeSet& marked) {
  uint64_t total = 0;
  if (marked.empty()) return total;
  for (const DuplicateGroup& group : groups)
    for (const DuplicateEntry& entry : group.entries)
      if (marked.contains(entry.node)) total = saturating_add(total, entry.size);
  return total;
}

std::string move_marked_label(size_t marked_count, uint64_t total) {
  return "Mover marcados para a Lixeira (" + std::to_string(marked_count) + ", " + format_size(total, SizeUnit::Auto) +
         ")\xE2\x80\xA6";
}

// [SECTION] Marks

std::vector<MarkToggle> mark_copies_toggles(std::span<const DuplicateGroup> groups) {
  std::vector<MarkToggle> toggles;
  for (const DuplicateGroup& group : groups)
    for (size_t i = 1; i < group.entries.size(); ++i) toggles.push_back({group.entries[i].node, true});
  return toggles;
}

std::vector<NodeId> listed_marks(std::span<const DuplicateGroup> groups, const NodeSet& marked) {
  // A file belongs to one group at most, so no id comes twice.
  std::vector<NodeId> ids;
  if (marked.empty()) return ids;
  for (const DuplicateGroup& group : groups)
    for (const DuplicateEntry& entry : group.entries)
      if (marked.contains(entry.node)) ids.push_back(entry.node);
  return ids;
}

std::optional<Command> move_marked_command(const std::vector<DuplicateGroup>& groups,
                                           const NodeSet& marked) {
  std::vector<NodeId> ids = listed_marks(groups, marked);
  if (ids.empty()) return std::nullopt;
  const std::unordered_set<NodeId> listed(ids.begin(), ids.end());
  auto kept = check_keep_one_copy(groups, listed);
  if (!kept) return ShowMessage{"Exclusão não permitida", std::move(kept.error())};
  return MoveToRecycleBin{std::move(ids)};
}

// [SECTION] Job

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
  const uint64_t minimum = kib_to_bytes(state.duplicates_min_kib);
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
      [folder, minimum, criterion = state.duplicates_criterion, progress, repaint = state.repaint, finder](
          TreeAccess& access, const std::atomic<bool>&, const Sender<DuplicatesFound>& sender) {
        run_duplicates_search(access, folder, minimum, criterion, progress, sender, repaint, finder);
      },
      progress, tree.generation());
  if (!job) {
    show_message(state, "Duplicados", "Não foi possível iniciar a busca de duplicados.");
    return;
  }
  // Half a million paths of the last search are freed off the window's thread.
  if (state.duplicates_result) let_go_in_background(std::move(*state.duplicates_result));
  state.duplicates_result.reset();
  ++state.duplicates_version;
  state.duplicate_marks.marked.clear();
  state.duplicate_marks.unreadable = 0;
  state.duplicate_marks.folder = state.current;
}

void drop_dead_duplicates(std::vector<DuplicateGroup>& groups, const Tree& tree) {
  LiveNodes live(tree);
  for (DuplicateGroup& group : groups)
    std::erase_if(group.entries, [&](const DuplicateEntry& e) { return !live(e.node); });
  std::erase_if(groups, [](const DuplicateGroup& g) { return g.entries.size() < 2; });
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
  state.duplicate_marks.unreadable = job.progress->unreadable.load();
  // Files moved to the trash or refreshed away while the job ran: only a
  // tree that changed since the start can have lost some.
  const bool changed = tree && tree->generation() != job.generation;
  if (changed) drop_dead_duplicates(found->groups, *tree);
  state.duplicates_result = std::move(found->groups);
  ++state.duplicates_version;
  ++state.duplicates_found;
  if (!changed) {
    DuplicatesPageMemo& memo = state.duplicates_memo;
    memo.result_version = state.duplicates_version;
    memo.marks_version = UINT64_MAX;
    memo.rows = std::move(found->rows);
    memo.summary =
        duplicates_summary(state.duplicates_result->size(), found->reclaimable, state.duplicate_marks.unreadable);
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
