// What the central area decides without the toolkit: which view tabs show,
// which columns the Detalhes list has, and when the Detalhes rows and the
// per-folder statistics may be reused instead of rebuilt.
//
// Both memos are keyed by what they were built from and by the tree's
// generation; while a scan runs the generation moves with every folder, so
// a memo younger than its age limit is reused even though it lags.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "format.h"
#include "model.h"
#include "prefs.h"
#include "stats.h"
#include "table_rows.h"
#include "tree_job.h"
#include "view_tab.h"

namespace tarnwick {

using MemoClock = std::chrono::steady_clock;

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

struct DetailRowsCache {
  std::vector<NodeId> rows;
  MemoClock::time_point built_at{};
  uint64_t generation = 0;
  NodeId folder = 0;
  uint8_t files_only = 2;  // 2: empty
  ListSort sort{kDescending, ListColumn::Alocado};
  SizeMetric metric = SizeMetric::Alocado;
  uint64_t build = 0;  // which build these rows are (AppState::detail_rows_builds); 0: none
};

struct DetailRowsKey {
  NodeId folder = 0;
  bool files_only = false;
  ListSort sort{kDescending, ListColumn::Alocado};
  SizeMetric metric = SizeMetric::Alocado;
};

// Same key and generation; or same key while scanning and younger than 0.5 s.
bool reuse_detail_rows(const DetailRowsCache& cache, const DetailRowsKey& key, uint64_t generation, bool scanning,
                       MemoClock::time_point now);

// The folder and the largest-files measure that statistics were made for.
struct FolderStatsKey {
  NodeId folder = 0;
  bool by_allocated = false;
  bool operator==(const FolderStatsKey&) const = default;
};

struct FolderStatsCache {
  std::optional<MemoClock::time_point> built_at;  // none: empty
  uint64_t generation = 0;
  NodeId folder = 0;
  bool by_allocated = false;
  std::shared_ptr<const SubtreeStats> stats;
  // The statistics of a large folder being made on a thread of their own,
  // for `job_key`; emptying the cache drops the job, which stops it.
  std::optional<TreeJob<SubtreeStats>> job;
  FolderStatsKey job_key;
  // The user stopped the job of this key: no other starts for it by itself.
  std::optional<FolderStatsKey> stopped;

  FolderStatsKey key() const { return {folder, by_allocated}; }
};

// The largest-files measure: true allocated space, false size.
bool largest_by_allocated(LargestFilesBy by, SizeMetric metric);

// Same folder and measure, and the same generation or, while scanning, a
// cache younger than 1.5 s.
bool reuse_folder_stats(const FolderStatsCache& cache, NodeId folder, bool by_allocated, uint64_t generation,
                        bool scanning, MemoClock::time_point now);

// The rows of the Detalhes page: the folder's live children in stored order
// (only files on its file-group row), sorted for the list.
std::vector<NodeId> build_detail_rows(const Tree& tree, NodeId folder, bool files_only, ListSort sort,
                                      SizeMetric metric);

}  // namespace tarnwick

