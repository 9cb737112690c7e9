// What the central area keeps between frames for Detalhes, the statistics
// pages, the chart and Histórico: the memos, keyed by what they were built
// from, and the pages' modes. A new analysis or another display setting
// empties the memos (clear_view_caches).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/format.h"
#include "engine/model.h"
#include "engine/stats.h"
#include "settings/profile.h"
#include "ui/panels/list_sort.h"
#include "ui/views/chart_memo.h"

namespace tarnwick {

using MemoClock = std::chrono::steady_clock;

struct DetailRowsCache {
  std::vector<NodeId> rows;
  MemoClock::time_point built_at{};
  uint64_t generation = 0;
  NodeId folder = 0;
  uint8_t files_only = 2;  // 2: empty
  ListSort sort{kDescending, ListColumn::Alocado};
  SizeMetric metric = SizeMetric::Alocado;
  uint64_t build = 0;               // which build these rows are (CentralViewsState::detail_rows_builds); 0: none
  uint64_t checked_generation = 0;  // the rows held no dead id at this generation
};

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
  // The user stopped the job of this key: no other starts for it by itself.
  std::optional<FolderStatsKey> stopped;

  FolderStatsKey key() const { return {folder, by_allocated}; }
};

// Detalhes, the statistics pages and the chart. The clock is replaceable
// for tests.
struct CentralViewsState {
  DetailRowsCache detail_rows_cache;
  FolderStatsCache folder_stats_cache;
  uint64_t detail_rows_builds = 0;  // rebuilds so far, for measurements
  uint64_t folder_stats_builds = 0;
  MemoClock::time_point (*memo_now)() = MemoClock::now;
  std::pair<uint64_t, bool> chart_drive_root{0, false};  // (view generation, root is a drive root)
  ChartMemo chart_memo;
  bool extensions_by_group = false;  // the Extensões page's mode, for the run
};

// Histórico: the root's history lines as last read; none until read again.
struct HistoryPageState {
  std::optional<std::vector<HistoryRecord>> rows;
};

}  // namespace tarnwick
