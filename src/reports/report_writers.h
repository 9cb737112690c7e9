// The eight report writers behind `export_report` (report.h), and the text
// rules that several of them share. Each writer streams one whole file into
// the sink; the workbook and the database are written by their libraries to
// a path and return their own error texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report.h"

namespace tarnwick {

// CSV with the separator of `csv_separador`; UTF-8 with a byte-order mark,
// CR LF line ends.
void export_csv_report(const Report& report, ByteSink& out);
// Fixed-width columns; UTF-8 with a byte-order mark, CR LF line ends.
void export_text_report(const Report& report, ByteSink& out);
// One empty <item/> element per line; UTF-8, CR LF line ends.
void export_xml_report(const Report& report, ByteSink& out);
// `print`: the printable page, which opens the print dialog when loaded.
void export_html_report(const Report& report, bool print, ByteSink& out);
void export_pdf_report(const Report& report, ByteSink& out);
// "não foi possível criar a planilha: {}" on failure.
Result<Ok, std::string> export_workbook_report(const Report& report, const std::string& path,
                                               const FileOps& ops = system_file_ops());
// "não foi possível criar o banco: {}" on failure.
Result<Ok, std::string> export_sqlite_report(const Report& report, const std::string& path,
                                             const FileOps& ops = system_file_ops());

// The CSV separator that `csv_separador` names: "tab" is TAB, an empty text
// ";", any other text its first character.
std::string csv_separator(const Preferences& preferences);

// One CSV cell. A cell beginning with "+", "-", "=", "@", TAB or CR gets an
// apostrophe first, so a spreadsheet never runs it as a formula; a cell
// holding the separator, a double quote, CR or LF is quoted with its double
// quotes doubled. An empty cell stays empty.
std::string escape_csv_report_cell(std::string_view separator, std::string_view cell);
// The escaped cells joined with the separator, CR LF included.
std::string write_csv_report_row(std::string_view separator, std::span<const std::string> cells);

// Text for HTML and XML, in element content and in double-quoted attribute
// values: drops the control characters below U+0020 except TAB, escapes
// "&", "<", ">" and the double quote (the apostrophe stays). U+FFFE, U+FFFF
// and invalid UTF-8 become U+FFFD, as an XML document may not hold them.
std::string escape_html(std::string_view text);

// ---- Pieces the writers build their lines with ----
//
// A million lines must not cost a million allocations per cell: the writers
// append every cell in place to one output text, which goes to the sink a
// chunk at a time.

// The same texts as escape_csv_report_cell and escape_html, appended to
// `out`. `known_utf8`: the caller knows the text is valid UTF-8, so the
// check for invalid sequences is skipped.
void append_csv_report_cell(std::string& out, std::string_view separator, std::string_view cell);
void append_escaped_html(std::string& out, std::string_view text, bool known_utf8 = false);

// A plain decimal integer, no grouping.
void append_integer(std::string& out, uint64_t value);
// The cells of format_report_row_cells, appended.
void append_report_size(std::string& out, bool with_units, uint64_t bytes);
void append_report_share(std::string& out, bool with_units, float share);
// A line's size, allocated-space, file and folder cells in that order, each
// written into `cell` and handed to `add(text, cell)`, the writer's own way
// of adding a cell.
template <class Add>
void add_figure_cells(std::string& text, std::string& cell, bool with_units, const ReportLine& line, Add&& add) {
  cell.clear();
  append_report_size(cell, with_units, line.size);
  add(text, cell);
  cell.clear();
  append_report_size(cell, with_units, line.allocated);
  add(text, cell);
  cell.clear();
  append_integer(cell, line.files);
  add(text, cell);
  cell.clear();
  append_integer(cell, line.folders);
  add(text, cell);
}

// The output text of a writer, handed to the sink whenever it holds a chunk.
class ReportOutput {
 public:
  explicit ReportOutput(ByteSink& sink);
  ~ReportOutput() { flush(); }
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;
  // Call after each line: sends the text once it is large enough.
  void line_done() {
    if (text.size() >= kChunk) flush();
  }
  void flush();
  // Sends `text`, then `bytes` as they are.
  void write_through(std::string_view bytes);
  std::string text;

 private:
  static constexpr size_t kChunk = size_t{1} << 20;
  ByteSink& sink_;
};

// Formats line `index` of the output, appending it to `out`.
using LineFormatter = std::function<void(std::string& out, size_t index)>;

// Formats lines [0, count) into `out`. A long run is cut into blocks that
// a few threads (this one among them) format at once, each with a formatter
// of its own from `make_formatter`, and hand to the sink one at a time in
// order: the file's writes overlap the formatting, and the sink is never
// called by two threads at once. A line's text must therefore not depend on
// which lines its formatter saw before (caches of paths and dates are fine).
// A block whose text reaches `block_bytes` waits for its turn and is then
// written as it is formatted, so the text held at once stays a few blocks'
// worth however long the lines: each line's text is dropped once written.
// The formatters only read; the caller keeps the tree read-locked. An
// exception in a formatter or the sink stops the others and is rethrown
// here. `block_lines` and `block_bytes` 0 take the usual sizes.
void format_lines(size_t count, const std::function<LineFormatter()>& make_formatter, ReportOutput& out,
                  size_t block_lines = 0, size_t block_bytes = 0);

// Modified times as "dd/mm/yyyy hh:mm" in local time (the text of
// format_timestamp with that pattern) without asking the C library for each
// one: the offset from UTC is looked up once per hour of time and the date
// is worked out from it.
class ReportDates {
 public:
  void append(std::string& out, int64_t unix_seconds);

 private:
  static constexpr int64_t kUnknown = INT64_MIN;  // an hour with a change of offset: asks the library
  struct Hour {
    int64_t hour = INT64_MIN;  // hours since the epoch
    int64_t offset = kUnknown;  // seconds east of UTC during that hour
  };
  // Hours remembered, by hour modulo the table's size. The table starts
  // small (a few lines cost no megabyte) and grows up to kSlots each time
  // it has missed as many times as it has slots.
  static constexpr size_t kFirstSlots = 256;
  static constexpr size_t kSlots = size_t{1} << 16;
  std::vector<Hour> hours_;
  size_t misses_ = 0;
};

// Full paths of nodes as display text (the text of display_text(node_path)),
// built from the path of the previous node asked for: a walk in tree order
// extends or cuts one text instead of joining every ancestor's name again.
class NodePaths {
 public:
  explicit NodePaths(const Tree& tree);
  // Valid until the next call.
  std::string_view display_path(NodeId id);

 private:
  struct Level {
    NodeId node;
    size_t length;  // of raw_ up to and including this node's name
    bool utf8;      // whether raw_ up to there is valid UTF-8
  };
  void push(NodeId id);

  const Tree& tree_;
  std::string raw_;  // the system's bytes of the current path
  std::string display_;
  NodeId display_of_ = kNoNode;  // the node whose path display_ holds
  std::vector<Level> levels_;  // the current path, from the root
  std::vector<NodeId> chain_;
};

// The path and name texts of report lines (report_line_path and
// report_line_name), cheapest when asked in report order.
class ReportLineTexts {
 public:
  // A report without lines may have no tree.
  explicit ReportLineTexts(const Report& report) : report_(report) {}
  // Both valid until the next call with another line.
  std::string_view path(const ReportLine& line) { return paths().display_path(line.node); }
  std::string_view name(const ReportLine& line);

 private:
  NodePaths& paths() {
    if (!paths_) paths_.emplace(*report_.tree);
    return *paths_;
  }

  const Report& report_;
  std::optional<NodePaths> paths_;
  std::string name_;
};

}  // namespace tarnwick
