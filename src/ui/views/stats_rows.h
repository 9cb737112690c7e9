// What the statistics pages decide without the toolkit: the rows of the
// statistics table and their shares, the age bands' values, the live
// largest files and their heading, the history chart's points, the owners
// computation, and the comparison's difference texts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/format.h"
#include "engine/compare.h"
#include "engine/model.h"
#include "engine/stats.h"
#include "settings/prefs.h"
#include "settings/profile.h"
#include "ui/commands/commands.h"
#include "ui/jobs/job_runner.h"
#include "ui/jobs/job_types.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

// [SECTION] The statistics table

struct StatsTableRow {
  std::string first;   // extension, group, age band or owner, as shown
  std::string second;  // the extension's group; empty otherwise
  uint64_t size = 0;
  uint64_t allocated = 0;
  uint64_t files = 0;
  bool operator==(const StatsTableRow&) const = default;
};

// The measure of a row for the share column: size, allocated (also for
// Porcentagem) or files.
uint64_t stats_measure(const StatsTableRow& row, SizeMetric metric);
// The sum of the rows' measures, summed without overflow: the shares of
// rows whose figures add up past 2^64 still add up to the whole.
double stats_base(std::span<const StatsTableRow> rows, SizeMetric metric);
// value / base, at most 1; 0 for a base of 0.
float share_fraction(uint64_t value, double base);

// One row per extension (".iso", or "(sem extensão)"; second text its group).
std::vector<StatsTableRow> extension_table_rows(const SubtreeStats& stats);
std::vector<StatsTableRow> group_table_rows(const SubtreeStats& stats);
// The quick search of a double-clicked extension row, matching exactly the
// names counted under it: the mask "*.iso"; for the shared libraries' "so",
// the expression that also finds the versioned names ("libfoo.so.1.2.3");
// for an extension that no mask can spell (masks have no escape: ";"
// separates them, "*" and "?" are wildcards, blanks at their ends are
// trimmed), a regular expression for the names that end in "." and the
// extension after at least one character. None for the files without an
// extension.
std::optional<QuickSearch> extension_quick_search(const SubtreeStats& stats, size_t row);

// [SECTION] Ages

// One row per band, named by the thresholds.
std::vector<StatsTableRow> age_table_rows(const SubtreeStats& stats, std::span<const int64_t> thresholds);
// A band's bar value by metric (Porcentagem measures allocated space).
uint64_t age_band_value(const Totals& band, SizeMetric metric);
// The band's label: a size, a count, or a share of all bands' allocated space.
std::string age_band_value_text(const SubtreeStats& stats, size_t band, SizeMetric metric, SizeUnit unit);
// The page's heading for the date kind.
std::string age_heading(AgeDateKind kind);

// [SECTION] Largest files

// The largest files still live, in rank order.
std::vector<NodeId> live_largest_files(const Tree& tree, std::span<const NodeId> largest);
// "Os {count} maiores arquivos desta pasta, por tamanho." (or "espaço alocado").
std::string largest_heading(uint32_t count, bool by_allocated);

// [SECTION] History

struct ChartPoint {
  float x = 0, y = 0;
  bool operator==(const ChartPoint&) const = default;
};
uint64_t history_value(const HistoryRecord& record, SizeMetric metric);
// The points of the history line in a rectangle, oldest first, inside its
// margins (points, as pixels at `zoom`).
std::vector<ChartPoint> history_points(std::span<const HistoryRecord> records, SizeMetric metric, float left, float top,
                                       float width, float height, float zoom = 1.0f);

// [SECTION] Owners

struct OwnerWorkItem {
  std::string path;
  uint64_t size = 0;
  uint64_t allocated = 0;
};

// The work items of the files below a folder, a slice at a time, as
// FileSliceWalk hands them.
class OwnerItemWalk {
 public:
  explicit OwnerItemWalk(NodeId folder) : walk_(folder) {}
  // Appends the items of up to `max_items` files; false once the walk is
  // over (`folder` itself, when it is a file, is its one item).
  bool next(const Tree& tree, size_t max_items, std::vector<OwnerWorkItem>& out) {
    return walk_.next(tree, max_items, [&](NodeId id, std::string&& path) {
      out.push_back({std::move(path), tree.size(id), tree.allocated(id)});
    });
  }

 private:
  FileSliceWalk walk_;
};

// One work item per file below `folder`, in visit order (the walk in one go).
std::vector<OwnerWorkItem> collect_owner_items(const Tree& tree, NodeId folder);

// Looks an owner up; none when the file's owner cannot be read.
using OwnerNameLookup = std::function<std::optional<std::string>(const std::string& path)>;
// The system's owners, with a name cache of the caller's own.
OwnerNameLookup system_owner_lookup();

// The totals per owner ("Não identificado" for an unreadable owner), by
// allocated space descending, equal ones by owner text; `progress` grows by
// one per file. None when `cancel` was raised before a file: a stopped
// computation gives nothing, never partial totals.
std::optional<std::vector<OwnerTotal>> compute_owner_totals(const std::vector<OwnerWorkItem>& items,
                                                            const OwnerNameLookup& lookup,
                                                            const std::atomic<bool>& cancel,
                                                            std::atomic<uint64_t>& progress);

std::vector<StatsTableRow> owner_table_rows(std::span<const OwnerTotal> totals);

// The owners job's body, on its own thread: walks the files below `folder`
// in slices under the tree's read lock (OwnerItemWalk), looks each one's
// owner up outside the lock, and sends the totals once, then asks for a
// repaint. Nothing of the walk is kept: its memory is given back as it goes.
// A stopped or failed computation sends nothing.
void run_owners_job(TreeAccess& tree, NodeId folder, const OwnerNameLookup& lookup,
                    std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<std::atomic<uint64_t>> progress,
                    Sender<std::vector<OwnerTotal>> sender, RepaintHandle repaint);

// [SECTION] Comparison

enum class ChangeKind : uint8_t { Same, Grew, Shrank };
struct DifferenceText {
  std::string text;  // "+1,5 MB", "−300 Bytes" (U+2212, no space), "0 Bytes"
  ChangeKind kind = ChangeKind::Same;
  bool operator==(const DifferenceText&) const = default;
};
DifferenceText difference_text(const ComparisonRow& row, SizeUnit unit);
// "1.234 → 1.250".
std::string files_change_text(const ComparisonRow& row);

}  // namespace tarnwick
