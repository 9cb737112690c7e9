#include "ui/views/view_memo.h"

#include "engine/node_set.h"
#include "ui/jobs/sort_job.h"
#include "ui/state/app_state.h"

namespace tarnwick {
namespace {

bool younger_than(MemoClock::time_point built, MemoClock::time_point now, std::chrono::milliseconds limit) {
  // A clock that went backwards counts as no time passed.
  return now < built || now - built < limit;
}

}  // namespace

ViewTab view_shown_in_mode(AppMode mode, ViewTab view) {
  const bool hidden = mode == AppMode::Simples && (view == ViewTab::Usuarios || view == ViewTab::Historico);
  return hidden ? ViewTab::Detalhes : view;
}

std::vector<ViewTabStyle> visible_view_tabs(AppMode mode, ViewTab current) {
  std::vector<ViewTabStyle> tabs;
  for (const ViewTabInfo& info : view_tabs()) {
    const ViewTabStyle tab{info.value, info.icon};
    switch (tab.view) {
      case ViewTab::Usuarios:
      case ViewTab::Historico:
        if (mode == AppMode::Simples) continue;
        break;
      case ViewTab::Buscar:
      case ViewTab::Duplicados:
      case ViewTab::Comparacao:
        if (tab.view != current) continue;
        break;
      default:
        break;
    }
    tabs.push_back(tab);
  }
  return tabs;
}

bool reuse_detail_rows(const DetailRowsCache& cache, const DetailRowsKey& key, uint64_t generation, bool scanning,
                       MemoClock::time_point now) {
  const bool same = cache.files_only != 2 && cache.folder == key.folder &&
                    cache.files_only == static_cast<uint8_t>(key.files_only) && cache.sort == key.sort &&
                    cache.metric == key.metric;
  if (!same) return false;
  if (cache.generation == generation) return true;
  return scanning && younger_than(cache.built_at, now, std::chrono::milliseconds(500));
}

bool largest_by_allocated(LargestFilesBy by, SizeMetric metric) {
  switch (by) {
    case LargestFilesBy::Tamanho:
      return false;
    case LargestFilesBy::Alocado:
      return true;
    case LargestFilesBy::Modo:
      break;
  }
  return metric != SizeMetric::Tamanho;
}

bool reuse_folder_stats(const FolderStatsCache& cache, NodeId folder, bool by_allocated, uint64_t generation,
                        bool scanning, MemoClock::time_point now) {
  if (!cache.built_at || !cache.stats || cache.folder != folder || cache.by_allocated != by_allocated) return false;
  if (cache.generation == generation) return true;
  return scanning && younger_than(*cache.built_at, now, std::chrono::milliseconds(1500));
}

std::vector<NodeId> detail_listing(const Tree& tree, NodeId folder, bool files_only) {
  std::vector<NodeId> rows;
  for (NodeId child : tree.children(folder)) {
    if ((tree.flags(child) & kRemoved) != 0) continue;
    if (files_only && tree.is_folder(child)) continue;
    rows.push_back(child);
  }
  return rows;
}

std::vector<NodeId> build_detail_rows(const Tree& tree, NodeId folder, bool files_only, ListSort sort,
                                      SizeMetric metric) {
  std::vector<NodeId> rows = detail_listing(tree, folder, files_only);
  sort_node_list(tree, rows, sort, metric);
  return rows;
}

// [SECTION] The Detalhes rows of a large folder

namespace {

constexpr auto kSlowSort = std::chrono::milliseconds(250);

bool more_children_than(const Tree& tree, NodeId folder, size_t limit) {
  size_t n = 0;
  for (NodeId child = tree.first_child(folder); child != kNoNode; child = tree.next_sibling(child))
    if (++n > limit) return true;
  return false;
}

// Drops the rows that are no longer live children of the listed folder.
// The folder's children are walked in their own order, which is the order
// they lie in the tree's arrays, and marked in a bit set; the rows are then
// checked against the bits. Asking the tree about each row in the list's
// order would jump about its arrays: on a folder of a million files that
// took 36 ms of the frame after a refresh, this takes a few.
void drop_dead_rows(std::vector<NodeId>& rows, const Tree& tree, NodeId folder) {
  if (!tree.is_live(folder)) {
    rows.clear();
    return;
  }
  NodeSet live;
  for (NodeId child : tree.children(folder))
    if ((tree.flags(child) & kRemoved) == 0) live.insert(child);
  std::erase_if(rows, [&](NodeId id) { return !live.contains(id); });
}

void store_rows(AppState& state, std::vector<NodeId> rows, const DetailRowsKey& key, uint64_t generation,
                MemoClock::time_point now) {
  DetailRowsCache& cache = state.views.detail_rows_cache;
  cache.rows = std::move(rows);
  cache.built_at = now;
  cache.generation = generation;
  cache.checked_generation = generation;
  cache.folder = key.folder;
  cache.files_only = key.files_only ? 1 : 0;
  cache.sort = key.sort;
  cache.metric = key.metric;
  cache.build = ++state.views.detail_rows_builds;
}

// Whether a job's rows of `generation` are good for the tree as it is:
// while a scan runs the rows may lag, as the memo does.
bool current(uint64_t generation, const Tree& tree, bool scanning) {
  return generation == tree.generation() || scanning;
}

}  // namespace

bool update_detail_rows(AppState& state, const SharedTree& shared, const Tree& tree, const DetailRowsKey& key,
                        bool scanning) {
  DetailRowsCache& cache = state.views.detail_rows_cache;
  const MemoClock::time_point now = state.views.memo_now();
  bool failed = false;
  DetailSortJob* job = state.jobs.find<DetailSortJob>();
  if (job) {
    if (std::optional<DetailSortResult> result = job->receiver.try_receive()) {
      const DetailRowsKey job_key = job->key;
      state.jobs.drop(*job);
      job = nullptr;
      if (job_key == key && current(result->generation, tree, scanning)) {
        if (result->generation != tree.generation()) drop_dead_rows(result->rows, tree, key.folder);
        store_rows(state, std::move(result->rows), key, result->generation, now);
      }
    } else if (job->receiver.disconnected()) {
      failed = job->key == key;
      state.jobs.drop(*job);
      job = nullptr;
    }
    // The status bar, drawn before this page, may still say that the list
    // is being sorted: one more frame.
    if (!job) state.repaint.request();
  }
  const bool same_listing = cache.files_only != 2 && cache.folder == key.folder &&
                            cache.files_only == static_cast<uint8_t>(key.files_only);
  if (reuse_detail_rows(cache, key, tree.generation(), scanning, now)) {
    if (job && !(job->key == key)) state.jobs.drop(*job);  // asked back to the order shown
  } else {
    const bool waiting = job && job->key == key && current(job->generation, tree, scanning);
    if (!waiting) {
      const bool large = !failed && tree.is_live(key.folder) && more_children_than(tree, key.folder, kRowsSortedInFrame);
      if (!large || !start_sort_job(state, shared, tree, key)) {
        state.jobs.drop<DetailSortJob>();
        std::vector<NodeId> rows = tree.is_live(key.folder)
                                       ? build_detail_rows(tree, key.folder, key.files_only, key.sort, key.metric)
                                       : std::vector<NodeId>{};
        store_rows(state, std::move(rows), key, tree.generation(), now);
        return true;
      }
    }
    // The rows drawn meanwhile hold no node the tree has lost.
    if (same_listing && !scanning && cache.checked_generation != tree.generation()) {
      const size_t before = cache.rows.size();
      drop_dead_rows(cache.rows, tree, key.folder);
      cache.checked_generation = tree.generation();
      if (cache.rows.size() != before) cache.build = ++state.views.detail_rows_builds;
    }
  }
  return same_listing;
}

bool detail_sort_is_slow(const JobRegistry& jobs, MemoClock::time_point now) {
  const DetailSortJob* job = jobs.find<DetailSortJob>();
  return job && now - job->started >= kSlowSort;
}

}  // namespace tarnwick
