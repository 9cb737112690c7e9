// Reports: one folder of the open analysis described in one of eight file
// formats.
//
// A `Report` refers to a tree for its names and paths (read as the writers
// need them, so a report of a million lines holds no million paths): the
// analysis it was built from, which must then stay read-locked until the
// report is written, or after detach_report a copy of the few nodes it
// names, which the report keeps, so the analysis's lock can be let go
// before the file is written.
//
// Writers stream their bytes into a `ByteSink`; `export_report` sends them
// to a temporary file beside the target that replaces it only when complete,
// so a failed export never destroys an earlier file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "desktop/atomic_file.h"
#include "engine/model.h"
#include "reports/byte_sink.h"
#include "settings/prefs.h"

namespace tarnwick {

// The extension of the format's file (kReportFormats); the printer's for a
// value out of range.
const char* report_extension(ReportFormat format);

struct ReportLine {
  enum class Kind : uint8_t {
    Node,          // a folder or file of the tree
    Start,         // the start folder: its name is its full path
    GroupedFiles,  // "[{count} arquivo(s)]" for the files of folder `node`
  };
  NodeId node = 0;
  Kind kind = Kind::Node;
  uint64_t size = 0;
  uint64_t allocated = 0;
  uint64_t files = 0;
  uint64_t folders = 0;
  int64_t modified = 0;
  uint32_t level = 0;
  float share = 0;  // allocated over the parent line's node's allocated, at most 1
  bool is_folder = false;
};

struct ReportExtensionRow {
  std::string name;  // ".{ext}" or "(sem extensão)"
  uint64_t size = 0;
  uint64_t allocated = 0;
  uint64_t files = 0;
};

struct Report {
  const Tree* tree = nullptr;        // read-locked by the caller until written, or `kept`
  std::shared_ptr<const Tree> kept;  // the nodes the report names, after detach_report
  std::string location;        // report_location of the start folder
  std::vector<ReportLine> lines;
  std::vector<ReportExtensionRow> extension_rows;  // empty unless `extensoes`
  std::vector<ReportLine> largest_files;           // empty unless `maiores`
  ExportOptions options;
  const Preferences* preferences = nullptr;  // csv_separador, pdf_paisagem
  int64_t generated_at = 0;
};

// The text of a line's first column: the display name; report_location for
// the start folder; "[{count} arquivo(s)]" for grouped files.
std::string report_line_name(const Report& report, const ReportLine& line);
// The line's full path as display text (a grouped line: its folder's path).
std::string report_line_path(const Report& report, const ReportLine& line);

// What a report is of: the start folder's full path as display text, or
// for the root of several analysed folders (which has no path) the name the
// window gives it ("Caminhos selecionados").
std::string report_location(const Tree& tree, NodeId start);

// "Tarnwick - {location} - gerado em {dd/mm/yyyy hh:mm}".
std::string report_title(const Report& report);

// `expanded` is the folder-tree pane's first expanded set, read only for the
// depth mode "visivel". The caller holds the tree's read lock.
Report build_report(const Tree& tree, NodeId start, ReportFormat format, const Preferences& preferences,
                    const std::unordered_set<NodeId>& expanded);
// Makes `report` refer to a copy of the nodes its lines and largest files
// name (extract_nodes) instead of the analysis, so it can be written after
// the analysis's lock is let go, whatever happens to the analysis then. The
// caller holds the analysis's read lock.
void detach_report(Report& report);
std::vector<ReportLine> collect_report_lines(const Tree& tree, NodeId start, const ExportOptions& options,
                                             const std::unordered_set<NodeId>& expanded);

// name, size, allocated, files, folders, share, modified.
struct ReportCells {
  std::string name, size, allocated, files, folders, share, modified;
};
ReportCells format_report_row_cells(bool with_units, const ReportLine& line, std::string name);

// A byte count as the size cells write it: `format_size` in Auto with units,
// else the plain decimal integer.
std::string report_size_cell(bool with_units, uint64_t bytes);

// Writes the report in the format to `path`, replacing an existing file only
// once the new one is complete. Returns the error text to show, which names
// the file: "{path}:\n{reason}". A raised `cancel` stops the writing to the
// disk (not the workbook's and the database's, which their libraries write
// at once) and leaves the earlier file as it was. The file is made through
// `ops`.
Result<Ok, std::string> export_report(const Report& report, ReportFormat format, const std::string& path,
                                      const std::atomic<bool>* cancel = nullptr,
                                      const FileOps& ops = system_file_ops());

// build_report and export_report in one call, for the commands that export
// the current folder. The caller holds the tree's read lock.
Result<Ok, std::string> export_folder_report(const Tree& tree, NodeId start, ReportFormat format,
                                             const Preferences& preferences,
                                             const std::unordered_set<NodeId>& expanded, const std::string& path);

}  // namespace tarnwick
