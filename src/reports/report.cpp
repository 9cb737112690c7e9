#include "reports/report.h"

#include <algorithm>
#include <future>

#include "base/format.h"
#include "base/saturating.h"
#include "base/winutil.h"
#include "desktop/atomic_file.h"
#include "engine/stats.h"
#include "reports/report_writers.h"

namespace tarnwick {
namespace {

// More lines than this end the walk (a folder and its grouped line added in
// the last step may make it one more).
constexpr size_t kMaxReportLines = 999'999;
constexpr size_t kMaxExtensionRows = 100;
constexpr uint64_t kReportLargestFiles = 100;

// The files directly in a folder: their count and summed sizes (saturating).
Totals file_children_totals(const Tree& tree, NodeId folder) {
  Totals files;
  for (NodeId c : tree.children(folder))
    if (!(tree.flags(c) & kFolder)) files.add(tree.size(c), tree.allocated(c), 1);
  return files;
}

ReportLine line_of(const Tree& tree, NodeId id, ReportLine::Kind kind, uint32_t level, float share) {
  ReportLine line;
  line.node = id;
  line.kind = kind;
  line.size = tree.size(id);
  line.allocated = tree.allocated(id);
  line.files = tree.files(id);
  line.folders = tree.folders(id);
  line.modified = tree.modified(id);
  line.level = level;
  line.share = share;
  line.is_folder = (tree.flags(id) & kFolder) != 0;
  return line;
}

}  // namespace

const char* report_extension(ReportFormat format) { return report_format_row(format).extension; }

std::string report_line_name(const Report& report, const ReportLine& line) {
  switch (line.kind) {
    case ReportLine::Kind::Start:
      return report_location(*report.tree, line.node);
    case ReportLine::Kind::GroupedFiles:
      return "[" + format_count(line.files) + " arquivo(s)]";
    default:
      return std::string(report.tree->name(line.node));
  }
}

std::string report_line_path(const Report& report, const ReportLine& line) {
  return display_text(node_path(*report.tree, line.node));
}

std::string report_location(const Tree& tree, NodeId start) {
  std::string path = display_text(node_path(tree, start));
  // The root of several analysed folders has no path: its name in the window.
  if (path.empty()) return std::string(tree.name(start));
  return path;
}

std::string report_title(const Report& report) {
  return "Tarnwick - " + report.location + " - gerado em " +
         format_timestamp(report.generated_at, "%d/%m/%Y %H:%M");
}

std::vector<ReportLine> collect_report_lines(const Tree& tree, NodeId start, const ExportOptions& options,
                                             const std::unordered_set<NodeId>& expanded) {
  invariant(tree.contains(start), "node id out of range");
  const uint64_t minimum = static_cast<uint64_t>(options.minimo_mb) * 1048576u;
  struct Entry {
    NodeId id;
    uint32_t level;
    uint64_t reference;
  };
  std::vector<ReportLine> lines;
  // Room for the most lines the walk can give, so that the list is never
  // copied as it grows (the pages not reached are never touched).
  lines.reserve(std::min<size_t>(size_t{2} * tree.node_count(), kMaxReportLines) + 2);
  std::vector<Entry> stack{{start, 0, tree.allocated(start)}};
  struct Child {
    uint64_t allocated;  // the sort key, read once
    NodeId id;
  };
  std::vector<Child> walk;
  while (!stack.empty()) {
    if (lines.size() > kMaxReportLines) break;
    const Entry e = stack.back();
    stack.pop_back();
    if (e.id != start && tree.size(e.id) < minimum) continue;
    const bool folder = (tree.flags(e.id) & kFolder) != 0;
    lines.push_back(line_of(tree, e.id, e.id == start ? ReportLine::Kind::Start : ReportLine::Kind::Node, e.level,
                            clamp_fraction(tree.allocated(e.id), e.reference)));
    if (!folder) continue;
    bool descend = false;
    switch (options.profundidade) {
      case ExportDepth::Visivel:
        descend = expanded.count(e.id) != 0;
        break;
      case ExportDepth::Tudo:
        descend = true;
        break;
      case ExportDepth::Nivel:
        descend = e.level < options.nivel;
        break;
    }
    if (!descend) continue;
    const uint64_t own_allocated = tree.allocated(e.id);
    if (options.conteudo == ExportContent::Agrupado) {
      const Totals files = file_children_totals(tree, e.id);
      const uint64_t count = files.files, size = files.size, allocated = files.allocated;
      if (count > 0 && size >= minimum) {
        ReportLine g;
        g.node = e.id;
        g.kind = ReportLine::Kind::GroupedFiles;
        g.size = size;
        g.allocated = allocated;
        g.files = count;
        g.folders = 0;
        g.modified = tree.modified(e.id);
        g.level = e.level + 1;
        g.share = clamp_fraction(allocated, own_allocated);
        g.is_folder = false;
        lines.push_back(g);
      }
    }
    walk.clear();
    for (NodeId c : tree.children(e.id))
      if (options.conteudo == ExportContent::Arquivos || (tree.flags(c) & kFolder))
        walk.push_back({tree.allocated(c), c});
    std::stable_sort(walk.begin(), walk.end(),
                     [](const Child& a, const Child& b) { return a.allocated < b.allocated; });
    for (const Child& c : walk) stack.push_back({c.id, e.level + 1, own_allocated});
  }
  return lines;
}

Report build_report(const Tree& tree, NodeId start, ReportFormat format, const Preferences& preferences,
                    const std::unordered_set<NodeId>& expanded) {
  const int64_t now = now_unix_seconds();
  Report report;
  report.tree = &tree;
  report.preferences = &preferences;
  const size_t index = static_cast<size_t>(format) < kReportFormatCount ? static_cast<size_t>(format) : 0;
  report.options = preferences.export_options[index];

  // Reports always count with the built-in groups and bands, whatever the
  // user's own, so two reports of one folder agree.
  // The statistics feed only these two lists: a report without them skips
  // the walk over every file. Both walks only read the tree, so the
  // statistics run on a second thread while this one collects the lines.
  std::future<SubtreeStats> pending_stats;
  if (report.options.extensoes || report.options.maiores) {
    pending_stats = std::async(std::launch::async, [&tree, start, now] {
      const Preferences defaults = default_preferences();
      StatsParams params;
      params.type_groups = defaults.grupos;
      params.band_starts = defaults.idade_faixas;
      params.date_kind = defaults.idade_data;
      params.largest_count = kReportLargestFiles;
      return compute_subtree_stats(tree, start, now, /*by_allocated=*/true, params);
    });
  }
  report.location = report_location(tree, start);
  report.generated_at = now_unix_seconds();
  report.lines = collect_report_lines(tree, start, report.options, expanded);
  const SubtreeStats stats = pending_stats.valid() ? pending_stats.get() : SubtreeStats{};

  if (report.options.extensoes) {
    for (size_t i = 0; i < stats.extensions.size() && i < kMaxExtensionRows; ++i) {
      const ExtensionRow& row = stats.extensions[i];
      report.extension_rows.push_back(
          {row.extension.empty() ? "(sem extensão)" : "." + row.extension, row.size, row.allocated, row.files});
    }
  }
  if (report.options.maiores) {
    for (NodeId id : stats.largest) {
      ReportLine line = line_of(tree, id, ReportLine::Kind::Node, 0, 0.0f);
      line.files = 1;
      line.folders = 0;
      line.is_folder = false;
      report.largest_files.push_back(line);
    }
  }
  return report;
}

void detach_report(Report& report) {
  if (!report.tree || report.kept) return;
  std::vector<NodeId> ids;
  ids.reserve(report.lines.size() + report.largest_files.size());
  for (const ReportLine& line : report.lines) ids.push_back(line.node);
  for (const ReportLine& line : report.largest_files) ids.push_back(line.node);
  auto kept = std::make_shared<const Tree>(extract_nodes(*report.tree, ids));
  size_t i = 0;
  for (ReportLine& line : report.lines) line.node = ids[i++];
  for (ReportLine& line : report.largest_files) line.node = ids[i++];
  report.tree = kept.get();
  report.kept = std::move(kept);
}

std::string report_size_cell(bool with_units, uint64_t bytes) {
  std::string cell;
  append_report_size(cell, with_units, bytes);
  return cell;
}

ReportCells format_report_row_cells(bool with_units, const ReportLine& line, std::string name) {
  ReportCells cells;
  cells.name = std::move(name);
  cells.size = report_size_cell(with_units, line.size);
  cells.allocated = report_size_cell(with_units, line.allocated);
  cells.files = std::to_string(line.files);
  cells.folders = std::to_string(line.folders);
  append_report_share(cells.share, with_units, line.share);
  cells.modified = format_timestamp(line.modified, "%d/%m/%Y %H:%M");
  return cells;
}

namespace {

// A format written as one stream of bytes: through an atomic file, which
// replaces the target only when the whole report is in it.
template <class Write>
Result<Ok, std::string> write_streamed(const std::string& path, const std::atomic<bool>* cancel, const FileOps& ops,
                                       Write write) {
  AtomicFile file(ops);
  if (auto r = file.open(path); !r) return Failure{io_error_description(r.error())};
  AtomicFileSink sink(file, cancel);
  write(sink);
  if (auto r = file.commit(); !r) return Failure{io_error_description(r.error())};
  return Ok{};
}

// One case per format and no default: a format added without its writer
// fails to build. The printable page is written for its own format and for
// any value out of range.
Result<Ok, std::string> write_report_file(const Report& report, ReportFormat format, const std::string& path,
                                          const std::atomic<bool>* cancel, const FileOps& ops) {
  switch (format) {
    case ReportFormat::Impressora:
    case ReportFormat::Count:
      break;
    case ReportFormat::Pdf:
      return write_streamed(path, cancel, ops, [&](ByteSink& out) { export_pdf_report(report, out); });
    case ReportFormat::Excel:
      return export_workbook_report(report, path, ops);
    case ReportFormat::Html:
      return write_streamed(path, cancel, ops,
                            [&](ByteSink& out) { export_html_report(report, /*print=*/false, out); });
    case ReportFormat::Csv:
      return write_streamed(path, cancel, ops, [&](ByteSink& out) { export_csv_report(report, out); });
    case ReportFormat::Sqlite:
      return export_sqlite_report(report, path, ops);
    case ReportFormat::Texto:
      return write_streamed(path, cancel, ops, [&](ByteSink& out) { export_text_report(report, out); });
    case ReportFormat::Xml:
      return write_streamed(path, cancel, ops, [&](ByteSink& out) { export_xml_report(report, out); });
  }
  return write_streamed(path, cancel, ops, [&](ByteSink& out) { export_html_report(report, /*print=*/true, out); });
}

}  // namespace

Result<Ok, std::string> export_report(const Report& report, ReportFormat format, const std::string& path,
                                      const std::atomic<bool>* cancel, const FileOps& ops) {
  auto written = write_report_file(report, format, path, cancel, ops);
  if (!written) return Failure{display_text(path) + ":\n" + written.error()};
  return written;
}

Result<Ok, std::string> export_folder_report(const Tree& tree, NodeId start, ReportFormat format,
                                             const Preferences& preferences,
                                             const std::unordered_set<NodeId>& expanded, const std::string& path) {
  return export_report(build_report(tree, start, format, preferences, expanded), format, path);
}

}  // namespace tarnwick
