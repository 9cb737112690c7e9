// What the central area decides without the toolkit: which view tabs show,
// which columns the Detalhes list has, and when the Detalhes rows and the
// per-folder statistics may be reused instead of rebuilt.
//
// Both memos are keyed by what they were built from and by the tree's
// generation; while a scan runs the generation moves with every folder, so
// a memo younger than its age limit is reused even though it lags.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/format.h"
#include "engine/model.h"
#include "engine/stats.h"
#include "settings/prefs.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/tree_job.h"
#include "ui/panels/table_rows.h"
#include "ui/state/view_tab.h"
#include "ui/views/views_state.h"

namespace tarnwick {

struct AppState;

// [SECTION] Tabs and columns

struct ViewTabStyle {
  ViewTab view;
  uint8_t icon;
};
// The tabs of the strip, left to right: Usuários and Histórico not in the
// simple mode; Buscar, Duplicados and Comparação only while current.
std::vector<ViewTabStyle> visible_view_tabs(AppMode mode, ViewTab current);
// The view that shows for `view` in `mode`: a view whose tab the mode hides
// (Usuários and Histórico in the simple mode) gives way to Detalhes.
ViewTab view_shown_in_mode(AppMode mode, ViewTab view);

// [SECTION] Memos

struct DetailRowsKey {
  NodeId folder = 0;
  bool files_only = false;
  ListSort sort{kDescending, ListColumn::Alocado};
  SizeMetric metric = SizeMetric::Alocado;
  bool operator==(const DetailRowsKey&) const = default;
};

// Same key and generation; or same key while scanning and younger than 0.5 s.
bool reuse_detail_rows(const DetailRowsCache& cache, const DetailRowsKey& key, uint64_t generation, bool scanning,
                       MemoClock::time_point now);

// The largest-files measure: true allocated space, false size.
bool largest_by_allocated(LargestFilesBy by, SizeMetric metric);

// Same folder and measure, and the same generation or, while scanning, a
// cache younger than 1.5 s.
bool reuse_folder_stats(const FolderStatsCache& cache, NodeId folder, bool by_allocated, uint64_t generation,
                        bool scanning, MemoClock::time_point now);

// The folder's live children in stored order (only files on its file-group
// row): the rows of the Detalhes page before they are sorted.
std::vector<NodeId> detail_listing(const Tree& tree, NodeId folder, bool files_only);
// The rows of the Detalhes page: that listing, sorted for the list.
std::vector<NodeId> build_detail_rows(const Tree& tree, NodeId folder, bool files_only, ListSort sort,
                                      SizeMetric metric);

// [SECTION] The Detalhes rows of a large folder

// A folder of more entries than this is sorted by a job, so that sorting a
// folder of a million entries never holds the window; fewer are sorted in
// the frame, at a few milliseconds at most.
inline constexpr size_t kRowsSortedInFrame = 10000;

// Brings the Detalhes memo up to `key` and the tree (`tree` is `shared`
// under the caller's read lock): the memo is reused, rebuilt in the frame,
// or handed to a sort job, which reads the tree under its read lock only
// while it copies the keys. Until the job's rows are taken in, in one step,
// the memo keeps the rows it had, in their old order; they are the
// listing's when only the sort or the metric changed, and a dead id is
// dropped from them when the tree loses nodes meanwhile. A newer request
// (another sort, folder or metric) replaces the job, raising its cancel
// flag; rows read from a tree that has changed since (other than by the
// running scan) are dropped and read again. A job that fails leaves the
// rebuild to the frame. Returns whether the memo's rows are `key`'s
// listing, in any order.
bool update_detail_rows(AppState& state, const SharedTree& shared, const Tree& tree, const DetailRowsKey& key,
                        bool scanning);

// A sort job has worked longer than a glance, so that a note may say so.
bool detail_sort_is_slow(const JobRegistry& jobs, MemoClock::time_point now);

}  // namespace tarnwick

