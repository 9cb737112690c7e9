#include "views/stats_rows.h"

#include <re2/re2.h>

#include <algorithm>
#include <map>

#include "saturating.h"
#include "text.h"

namespace tarnwick {

// [SECTION] The statistics table

uint64_t stats_measure(const StatsTableRow& row, SizeMetric metric) {
  return metric_value(metric, row.size, row.allocated, row.files);
}

uint64_t stats_base(std::span<const StatsTableRow> rows, SizeMetric metric) {
  uint64_t base = 0;
  for (const StatsTableRow& row : rows) base = saturating_add(base, stats_measure(row, metric));
  return base;
}

float share_fraction(uint64_t value, uint64_t base) {
  if (base == 0) return 0.0f;
  return static_cast<float>(std::min(1.0, static_cast<double>(value) / static_cast<double>(base)));
}

std::vector<StatsTableRow> extension_table_rows(const SubtreeStats& stats) {
  std::vector<StatsTableRow> rows;
  rows.reserve(stats.extensions.size());
  for (const ExtensionRow& e : stats.extensions) {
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

std::optional<ExtensionSearch> extension_search(const SubtreeStats& stats, size_t row) {
  if (row >= stats.extensions.size() || stats.extensions[row].extension.empty()) return std::nullopt;
  const std::string& extension = stats.extensions[row].extension;
  std::string mask = "*." + extension;
  if (mask.find_first_of(";*?", 2) == std::string::npos && trim_unicode(mask) == mask)
    return ExtensionSearch{std::move(mask)};
  // "(?s)": a name may hold a line feed.
  return ExtensionSearch{"(?s)^.+\\." + RE2::QuoteMeta(extension) + "$", true};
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
  uint64_t all = 0;
  for (const Totals& other : stats.age_bands) all = saturating_add(all, other.allocated);
  return format_percent(b.allocated, all);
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

std::vector<ChartPoint> history_points(std::span<const HistoryRecord> records, SizeMetric metric, float left,
                                       float top, float width, float height) {
  uint64_t most = 1;
  for (const HistoryRecord& r : records) most = std::max(most, history_value(r, metric));
  const size_t n = records.size();
  const double steps = static_cast<double>(std::max<size_t>(n, 2) - 1);
  const float bottom = top + height;
  std::vector<ChartPoint> points;
  points.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const double share =
        std::min(1.0, static_cast<double>(history_value(records[i], metric)) / static_cast<double>(most));
    points.push_back({left + 14 + static_cast<float>(static_cast<double>(i) * (width - 28) / steps),
                      (bottom - 18) - static_cast<float>(share * (height - 36))});
  }
  return points;
}

// [SECTION] Owners

std::vector<OwnerWorkItem> collect_owner_items(const Tree& tree, NodeId folder) {
  // The visit order of visit_files, with each folder's path built once from
  // its parent's, instead of walking to the root for every file.
  struct Pending {
    NodeId id;
    uint32_t parent;  // index into `paths`
  };
  std::vector<std::string> paths{node_path(tree, folder)};
  std::vector<OwnerWorkItem> items;
  auto join = [](const std::string& parent, NodeId id, const Tree& t) {
    const std::string_view raw = t.raw_name(id);
    const std::string_view name = raw.empty() ? t.name(id) : raw;
    std::string path;
    path.reserve(parent.size() + 1 + name.size());
    path = parent;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
  };
  if (!tree.is_folder(folder)) {
    items.push_back({paths[0], tree.size(folder), tree.allocated(folder)});
    return items;
  }
  std::vector<Pending> stack;
  for (NodeId c : tree.children(folder)) stack.push_back({c, 0});
  while (!stack.empty()) {
    const Pending next = stack.back();
    stack.pop_back();
    if (tree.is_folder(next.id)) {
      paths.push_back(join(paths[next.parent], next.id, tree));
      const auto slot = static_cast<uint32_t>(paths.size() - 1);
      for (NodeId c : tree.children(next.id)) stack.push_back({c, slot});
    } else {
      items.push_back({join(paths[next.parent], next.id, tree), tree.size(next.id), tree.allocated(next.id)});
    }
  }
  return items;
}

std::optional<std::vector<OwnerTotal>> compute_owner_totals(const std::vector<OwnerWorkItem>& items,
                                                            const OwnerNameLookup& lookup,
                                                            const std::atomic<bool>& cancel,
                                                            std::atomic<uint64_t>& progress) {
  std::map<std::string, OwnerTotal> by_owner;
  for (const OwnerWorkItem& item : items) {
    if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
    std::string owner = lookup(item.path).value_or("Não identificado");
    OwnerTotal& total = by_owner[owner];
    if (total.owner.empty()) total.owner = std::move(owner);
    total.totals.add(item.size, item.allocated, 1);
    progress.fetch_add(1, std::memory_order_relaxed);
  }
  std::vector<OwnerTotal> totals;
  totals.reserve(by_owner.size());
  for (auto& [name, total] : by_owner) totals.push_back(std::move(total));
  // The map gives owner-text order, which the stable sort keeps among equal totals.
  std::stable_sort(totals.begin(), totals.end(),
                   [](const OwnerTotal& a, const OwnerTotal& b) { return a.totals.allocated > b.totals.allocated; });
  return totals;
}

std::vector<StatsTableRow> owner_table_rows(std::span<const OwnerTotal> totals) {
  std::vector<StatsTableRow> rows;
  rows.reserve(totals.size());
  for (const OwnerTotal& t : totals) rows.push_back({t.owner, "", t.totals.size, t.totals.allocated, t.totals.files});
  return rows;
}

void run_owners_job(std::vector<OwnerWorkItem> items, const OwnerNameLookup& lookup,
                    std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<std::atomic<uint64_t>> progress,
                    Sender<std::vector<OwnerTotal>> sender, RepaintHandle repaint) {
  std::optional<std::vector<OwnerTotal>> totals;
  try {
    totals = compute_owner_totals(items, lookup, *cancel, *progress);
  } catch (...) {
    // A failure shows as no result, never as an empty one.
    return;
  }
  if (!totals || cancel->load()) return;
  sender.send(std::move(*totals));
  repaint.request();
}

// [SECTION] Comparison

DifferenceText difference_text(const ComparisonRow& row, SizeUnit unit) {
  const SizeChange change = size_change(row);
  const std::string size = format_size(change.magnitude, unit);
  if (change.sign > 0) return {"+" + size, ChangeKind::Grew};
  if (change.sign < 0) return {"\xE2\x88\x92" + size, ChangeKind::Shrank};
  return {size, ChangeKind::Same};
}

std::string files_change_text(const ComparisonRow& row) {
  return format_count(row.files_earlier) + " \xE2\x86\x92 " + format_count(row.files_later);
}

}  // namespace tarnwick
