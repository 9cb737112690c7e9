/*
 * Holds the computations behind the statistics pages, with no toolkit calls. They build the shared
 * table's rows and shares, the age band values and texts, the live largest files, the history
 * chart points, the owner totals and the comparison texts. The owners computation runs on its own
 * thread. run_owners_job walks the folder in slices under the tree's read lock through
 * OwnerItemWalk, then looks the owners up outside it into an OwnerTally. A cancel flag is checked
 * before each slice and each file, and a stopped run sends nothing.
 */
#include "ui/views/stats_rows.h"

#include <re2/re2.h>

#include <algorithm>
#include <limits>
#include <map>

#include "base/saturating.h"
#include "base/text.h"
#include "desktop/owners.h"

namespace tarnwick {

// [SECTION] The statistics table

uint64_t stats_measure(const StatsTableRow& row, SizeMetric metric) {
  return metric_value(metric, row.size, row.allocated, row.files);
}

double stats_base(std::span<const StatsTableRow> rows, SizeMetric metric) {
  // Summed in 128 bits: two rows of 2^63 each would wrap a uint64_t to 0, while this gives 2^64 as
  // a double.
  unsigned __int128 base = 0;
  for (const StatsTableRow& row : rows) base += stats_measure(row, metric);
  return static_cast<double>(base);
}

float share_fraction(uint64_t value, double base) {
  // A zero base gives 0 instead of dividing; the min caps any rounding above 1.
  if (!(base > 0)) return 0.0f;
  return static_cast<float>(std::min(1.0, static_cast<double>(value) / base));
}

std::vector<StatsTableRow> extension_table_rows(const SubtreeStats& stats) {
  std::vector<StatsTableRow> rows;
  rows.reserve(stats.extensions.size());
  for (const ExtensionRow& e : stats.extensions) {
    // Extensions are stored without the dot: "iso" shows as ".iso", and an empty one as "(sem
    // extensão)".
    rows.push_back({e.extension.empty() ? std::string("(sem extensão)") : "." + e.extension, e.group, e.size,
                    e.allocated, e.files});
  }
  return rows;
}

std::vector<StatsTableRow> group_table_rows(const SubtreeStats& stats) {
  std::vector<StatsTableRow> rows;
  rows.reserve(stats.groups.size());
  for (const GroupRow& g : stats.groups) rows.push_back({g.group, "", g.size, g.allocated, g.files});
  return rows;
}

std::optional<QuickSearch> extension_quick_search(const SubtreeStats& stats, size_t row) {
  // A row out of range, or the files without an extension, give no search.
  if (row >= stats.extensions.size() || stats.extensions[row].extension.empty()) return std::nullopt;
  const std::string& extension = stats.extensions[row].extension;
  // Matches "libfoo.so" and also "libfoo.so.1.2.3".
  if (extension == "so") return QuickSearch{R"(^.+\.so(\.[0-9]+)*$)", true};
  std::string mask = "*." + extension;
  // Searching from index 2 skips the mask's own "*." so only the extension is checked. For
  // example, "a;b" gives "*.a;b", which has ";" at 3 and falls to the expression. A mask that
  // trimming would change also falls through.
  if (mask.find_first_of(";*?", 2) == std::string::npos && trim_unicode(mask) == mask)
    return QuickSearch{std::move(mask)};
  // "(?s)": a name may hold a line feed.
  return QuickSearch{"(?s)^.+\\." + RE2::QuoteMeta(extension) + "$", true};
}

// [SECTION] Ages

std::vector<StatsTableRow> age_table_rows(const SubtreeStats& stats, std::span<const int64_t> thresholds) {
  std::vector<StatsTableRow> rows;
  for (size_t i = 0; i < stats.age_bands.size(); ++i) {
    const Totals& b = stats.age_bands[i];
    rows.push_back({age_band_label(thresholds, i), "", b.size, b.allocated, b.files});
  }
  return rows;
}

uint64_t age_band_value(const Totals& band, SizeMetric metric) {
  return metric_value(metric, band.size, band.allocated, band.files);
}

std::string age_band_value_text(const SubtreeStats& stats, size_t band, SizeMetric metric, SizeUnit unit) {
  const Totals& b = stats.age_bands.at(band);
  switch (metric) {
    case SizeMetric::Tamanho:
      return format_size(b.size, unit);
    case SizeMetric::Alocado:
      return format_size(b.allocated, unit);
    case SizeMetric::Arquivos:
      return format_count(b.files);
    case SizeMetric::Porcentagem:
      break;
  }
  // Porcentagem falls through to here: the band's share of all bands' allocated space, summed in
  // 128 bits. Allocated values of 30 and 70 give the first band 0.3.
  unsigned __int128 all = 0;
  for (const Totals& other : stats.age_bands) all += other.allocated;
  return format_share(share_fraction(b.allocated, static_cast<double>(all)));
}

std::string age_heading(AgeDateKind kind) {
  const char* word = "Data da última modificação";
  switch (kind) {
    case AgeDateKind::Modificacao:
      break;
    case AgeDateKind::Acesso:
      word = "Data do último acesso";
      break;
    case AgeDateKind::Criacao:
      word = "Data de criação";
      break;
  }
  return std::string(word) + ". Cada faixa não inclui as mais recentes.";
}

// [SECTION] Largest files

std::vector<NodeId> live_largest_files(const Tree& tree, std::span<const NodeId> largest) {
  std::vector<NodeId> live;
  live.reserve(largest.size());
  for (NodeId id : largest) {
    if (tree.is_live(id)) live.push_back(id);
  }
  return live;
}

std::string largest_heading(uint32_t count, bool by_allocated) {
  return "Os " + format_count(count) + " maiores arquivos desta pasta, por " +
         (by_allocated ? "espaço alocado" : "tamanho") + ".";
}

// [SECTION] History

uint64_t history_value(const HistoryRecord& record, SizeMetric metric) {
  return metric_value(metric, record.size, record.allocated, record.files);
}

std::vector<ChartPoint> history_points(std::span<const HistoryRecord> records, SizeMetric metric, float left, float top,
                                       float width, float height, float zoom) {
  // Starting at 1 avoids dividing by zero: records that are all zero lie on the bottom margin.
  uint64_t most = 1;
  for (const HistoryRecord& r : records) most = std::max(most, history_value(r, metric));
  const size_t n = records.size();
  // At least 1 step: a single record sits at the left margin instead of dividing by zero.
  const double steps = static_cast<double>(std::max<size_t>(n, 2) - 1);
  const float bottom = top + height;
  std::vector<ChartPoint> points;
  points.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const double share =
        std::min(1.0, static_cast<double>(history_value(records[i], metric)) / static_cast<double>(most));
    // The margins are 14 points left and right and 18 top and bottom. With width 300, zoom 1 and 3
    // records (2 steps), x is left+14, left+150 and left+286. The largest value lands at top+18
    // and zero at bottom-18.
    points.push_back({left + 14 * zoom + static_cast<float>(static_cast<double>(i) * (width - 28 * zoom) / steps),
                      (bottom - 18 * zoom) - static_cast<float>(share * (height - 36 * zoom))});
  }
  return points;
}

// [SECTION] Owners

namespace {

// The running totals of one computation, one entry per owner text.
class OwnerTally {
 public:
  void add(std::optional<std::string> owner, const OwnerWorkItem& item) {
    // An owner that cannot be read is counted under "Não identificado".
    std::string name = std::move(owner).value_or("Não identificado");
    OwnerTotal& total = by_owner_[name];
    // operator[] makes an empty entry; the name is stored only on that first add.
    if (total.owner.empty()) total.owner = std::move(name);
    total.totals.add(item.size, item.allocated, 1);
  }
  // Callable only on an rvalue: it moves every total out, leaving the map's entries emptied.
  std::vector<OwnerTotal> totals() && {
    std::vector<OwnerTotal> totals;
    totals.reserve(by_owner_.size());
    for (auto& [name, total] : by_owner_) totals.push_back(std::move(total));
    // The map gives owner-text order, which the stable sort keeps among equal totals.
    std::stable_sort(totals.begin(), totals.end(),
                     [](const OwnerTotal& a, const OwnerTotal& b) { return a.totals.allocated > b.totals.allocated; });
    return totals;
  }

 private:
  std::map<std::string, OwnerTotal> by_owner_;
};

// Looks up each item's owner and adds it to `tally`; false once cancelled.
bool tally_owners(const std::vector<OwnerWorkItem>& items, const OwnerNameLookup& lookup,
                  const std::atomic<bool>& cancel, std::atomic<uint64_t>& progress, OwnerTally& tally) {
  for (const OwnerWorkItem& item : items) {
    // Checked before each file, so a cancel stops within one lookup; relaxed, because only the
    // flag itself is read.
    if (cancel.load(std::memory_order_relaxed)) return false;
    tally.add(lookup(item.path), item);
    progress.fetch_add(1, std::memory_order_relaxed);
  }
  return true;
}

// Files per slice of the walk: the read lock is held for about a
// millisecond at a time.
constexpr size_t kOwnerSlice = 4096;

}  // namespace

std::vector<OwnerWorkItem> collect_owner_items(const Tree& tree, NodeId folder) {
  std::vector<OwnerWorkItem> items;
  OwnerItemWalk walk(folder);
  // With no size limit the walk finishes in one call; the loop simply runs until next returns
  // false.
  while (walk.next(tree, std::numeric_limits<size_t>::max(), items)) {
  }
  return items;
}

OwnerNameLookup system_owner_lookup() {
  // The cache is shared by every copy of the lambda and lives as long as any of them.
  auto cache = std::make_shared<OwnerCache>();
  return [cache](const std::string& path) { return lookup_owner_name(path, *cache); };
}

std::optional<std::vector<OwnerTotal>> compute_owner_totals(const std::vector<OwnerWorkItem>& items,
                                                            const OwnerNameLookup& lookup,
                                                            const std::atomic<bool>& cancel,
                                                            std::atomic<uint64_t>& progress) {
  OwnerTally tally;
  if (!tally_owners(items, lookup, cancel, progress, tally)) return std::nullopt;
  return std::move(tally).totals();
}

std::vector<StatsTableRow> owner_table_rows(std::span<const OwnerTotal> totals) {
  std::vector<StatsTableRow> rows;
  rows.reserve(totals.size());
  for (const OwnerTotal& t : totals) rows.push_back({t.owner, "", t.totals.size, t.totals.allocated, t.totals.files});
  return rows;
}

void run_owners_job(TreeAccess& tree, NodeId folder, const OwnerNameLookup& lookup,
                    std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<std::atomic<uint64_t>> progress,
                    Sender<std::vector<OwnerTotal>> sender, RepaintHandle repaint) {
  std::optional<std::vector<OwnerTotal>> totals;
  try {
    OwnerItemWalk walk(folder);
    OwnerTally tally;
    std::vector<OwnerWorkItem> slice;
    for (bool more = true; more;) {
      // Returns without sending: a cancelled run gives no result at all.
      if (cancel->load(std::memory_order_relaxed)) return;
      slice.clear();
      // Only the walk holds the read lock; the owner lookups in tally_owners run after it is
      // released.
      more = tree.read([&](const Tree& locked) { return walk.next(locked, kOwnerSlice, slice); });
      // The slice is cleared on each pass, so at most kOwnerSlice items are held at once.
      if (!tally_owners(slice, lookup, *cancel, *progress, tally)) return;
    }
    totals = std::move(tally).totals();
  } catch (...) {
    // A failure shows as no result, never as an empty one.
    return;
  }
  tree.let_go();  // an analysis closed meanwhile is let go before the result waits to be taken
  // A cancel raised after the last file still keeps the result from being sent.
  if (cancel->load()) return;
  sender.send(std::move(*totals));
  repaint.request();
}

// [SECTION] Comparison

DifferenceText difference_text(const ComparisonRow& row, SizeUnit unit) {
  // The sign picks the prefix and the kind; the size text is always formatted from the unsigned
  // magnitude.
  const SizeChange change = size_change(row);
  const std::string size = format_size(change.magnitude, unit);
  if (change.sign > 0) return {"+" + size, ChangeKind::Grew};
  // The shrink prefix is the minus sign the header names, with no space before the size.
  if (change.sign < 0) return {"\xE2\x88\x92" + size, ChangeKind::Shrank};
  return {size, ChangeKind::Same};
}

std::string files_change_text(const ComparisonRow& row) {
  return format_count(row.files_earlier) + " \xE2\x86\x92 " + format_count(row.files_later);
}

}  // namespace tarnwick
