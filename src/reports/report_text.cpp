// The plain-text report writers: CSV, fixed-width text and XML, and the
// escaping rules they share with the HTML page and the CSV list.
#include <array>

#include "base/format.h"
#include "base/winutil.h"
#include "desktop/fs.h"
#include "reports/report_writers.h"

namespace tarnwick {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr const char* kDatePattern = "%d/%m/%Y %H:%M";

// Length of the UTF-8 sequence that `lead` begins (1 for a stray byte).
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// `text` right-aligned in `width` columns; a longer text is kept whole. The
// texts aligned here are ASCII (numbers and unit words), so bytes are columns.
void append_right_aligned(std::string& out, std::string_view text, size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out.append(text);
}

// A name on one line of the text report: CR and LF become spaces.
void append_one_line(std::string& out, std::string_view text) {
  const size_t start = out.size();
  out.append(text);
  for (size_t i = start; i < out.size(); ++i)
    if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
}

const char* xml_kind(const ReportLine& line) { return line.is_folder ? "pasta" : "arquivo"; }

// The formatters of one thread's lines (see format_lines).

// Each cell is escaped, numbers too: the separator may be a digit or the
// decimal comma.
struct CsvLines {
  CsvLines(const Report& r, std::string_view sep, bool with_units)
      : report(r), separator(sep), units(with_units), texts(r) {}

  const Report& report;
  std::string_view separator;
  bool units;
  ReportLineTexts texts;
  ReportDates dates;
  std::string cell;

  void add(std::string& text, std::string_view value) {
    text.append(separator);
    append_csv_report_cell(text, separator, value);
  }

  void operator()(std::string& text, size_t index) {
    const ReportLine& line = report.lines[index];
    // A grouped line names its folder's files, which have no path of their
    // own: the folder's path and the group's name stand for them.
    if (line.kind == ReportLine::Kind::GroupedFiles) {
      const std::string path(texts.path(line));
      append_csv_report_cell(text, separator, join_path(path, texts.name(line)));
    } else {
      append_csv_report_cell(text, separator, texts.path(line));
    }
    add(text, line.is_folder ? "Pasta" : "Arquivo");
    add_figure_cells(text, cell, units, line, [&](std::string& t, std::string_view c) { add(t, c); });
    cell.clear();
    append_report_share(cell, units, line.share);
    add(text, cell);
    cell.clear();
    dates.append(cell, line.modified);
    add(text, cell);
    text.append(kLineEnd);
  }
};

struct TextLines {
  TextLines(const Report& r, bool with_units) : report(r), units(with_units), texts(r) {}

  const Report& report;
  bool units;
  ReportLineTexts texts;
  std::string cell;

  void operator()(std::string& text, size_t index) {
    const ReportLine& line = report.lines[index];
    cell.clear();
    append_report_size(cell, units, line.size);
    append_right_aligned(text, cell, 12);
    text.push_back(' ');
    cell.clear();
    append_report_size(cell, units, line.allocated);
    append_right_aligned(text, cell, 12);
    text.push_back(' ');
    cell.clear();
    append_integer(cell, line.files);
    append_right_aligned(text, cell, 10);
    text.append(2 + 2 * static_cast<size_t>(line.level), ' ');
    append_one_line(text, texts.name(line));
    text.append(kLineEnd);
  }
};

struct XmlLines {
  explicit XmlLines(const Report& r) : report(r), texts(r) {}

  const Report& report;
  ReportLineTexts texts;

  void operator()(std::string& text, size_t index) {
    const ReportLine& line = report.lines[index];
    text.append("  <item nivel=\"");
    append_integer(text, line.level);
    text.append("\" tipo=\"").append(xml_kind(line));
    text.append("\" tamanho=\"");
    append_integer(text, line.size);
    text.append("\" alocado=\"");
    append_integer(text, line.allocated);
    text.append("\" arquivos=\"");
    append_integer(text, line.files);
    text.append("\" pastas=\"");
    append_integer(text, line.folders);
    text.append("\" caminho=\"");
    append_escaped_html(text, texts.path(line), /*known_utf8=*/true);
    text.append("\" nome=\"");
    append_escaped_html(text, texts.name(line));
    text.append("\"/>\r\n");
  }
};

}  // namespace

std::string csv_separator(const Preferences& preferences) {
  const std::string& word = preferences.csv_separador;
  if (word == "tab") return "\t";
  if (word.empty()) return ";";
  const std::string text = display_text(word);
  return text.substr(0, sequence_length(static_cast<unsigned char>(text[0])));
}

void append_csv_report_cell(std::string& out, std::string_view separator, std::string_view cell) {
  const bool guard = !cell.empty() && (cell.front() == '+' || cell.front() == '-' || cell.front() == '=' ||
                                       cell.front() == '@' || cell.front() == '\t' || cell.front() == '\r');
  // A first pass over every byte without branches (the compiler makes it a
  // vector loop); the exact test runs only when a candidate byte is there.
  const char lead = separator.empty() ? '"' : separator.front();
  bool candidate = false;
  for (char c : cell) candidate |= (c == '"') | (c == '\r') | (c == '\n') | (c == lead);
  bool quote = false;
  for (size_t i = 0; candidate && i < cell.size() && !quote; ++i) {
    const char c = cell[i];
    quote = c == '"' || c == '\r' || c == '\n' ||
            (!separator.empty() && c == separator.front() && cell.compare(i, separator.size(), separator) == 0);
  }
  if (quote) out.push_back('"');
  if (guard) out.push_back('\'');
  if (!quote) {
    out.append(cell);
    return;
  }
  size_t run = 0;
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] != '"') continue;
    out.append(cell.substr(run, i + 1 - run)).push_back('"');
    run = i + 1;
  }
  out.append(cell.substr(run)).push_back('"');
}

std::string escape_csv_report_cell(std::string_view separator, std::string_view cell) {
  std::string out;
  out.reserve(cell.size() + 3);
  append_csv_report_cell(out, separator, cell);
  return out;
}

std::string write_csv_report_row(std::string_view separator, std::span<const std::string> cells) {
  std::string row;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row.append(separator);
    append_csv_report_cell(row, separator, cells[i]);
  }
  row.append(kLineEnd);
  return row;
}

void append_escaped_html(std::string& out, std::string_view input, bool known_utf8) {
  // Names are display text already; other text is made so here, because
  // one invalid byte makes the whole XML document unreadable.
  std::string repaired;
  if (!known_utf8 && !is_valid_utf8(input)) {
    repaired = display_text(input);
    input = repaired;
  }
  // Most texts need nothing: a first pass without branches finds out.
  bool special = false;
  for (char ch : input) {
    const auto b = static_cast<unsigned char>(ch);
    special |= (b < 0x20) | (b == '&') | (b == '<') | (b == '>') | (b == '"') | (b == 0xEF);
  }
  if (!special) {
    out.append(input);
    return;
  }
  size_t run = 0;  // start of the bytes copied as they are
  const auto replace = [&](size_t i, size_t length, std::string_view with) {
    out.append(input.substr(run, i - run)).append(with);
    run = i + length;
  };
  for (size_t i = 0; i < input.size(); ++i) {
    const auto b = static_cast<unsigned char>(input[i]);
    if (b >= 0x20 && b != '&' && b != '<' && b != '>' && b != '"' && b != 0xEF) continue;
    switch (b) {
      case '&':
        replace(i, 1, "&amp;");
        break;
      case '<':
        replace(i, 1, "&lt;");
        break;
      case '>':
        replace(i, 1, "&gt;");
        break;
      case '"':
        replace(i, 1, "&quot;");
        break;
      case '\t':
        break;
      case 0xEF:
        // U+FFFE and U+FFFF (EF BF BE, EF BF BF): not characters XML admits.
        if (i + 2 < input.size() && static_cast<unsigned char>(input[i + 1]) == 0xBF &&
            static_cast<unsigned char>(input[i + 2]) >= 0xBE)
          replace(i, 3, "\xEF\xBF\xBD");
        break;
      default:  // the other control characters
        replace(i, 1, "");
        break;
    }
  }
  out.append(input.substr(run));
}

std::string escape_html(std::string_view input) {
  std::string out;
  out.reserve(input.size() + 16);
  append_escaped_html(out, input);
  return out;
}

void export_csv_report(const Report& report, ByteSink& sink) {
  const std::string separator = report.preferences ? csv_separator(*report.preferences) : std::string(";");
  const bool units = report.options.unidades;
  ReportOutput out(sink);
  std::string& text = out.text;
  text.append(kByteOrderMark);
  if (report.options.resumo) {
    const std::array<std::string, 1> title{report_title(report)};
    text.append(write_csv_report_row(separator, title));
  }
  const std::array<std::string, 8> columns{"Caminho", "Tipo",   "Tamanho",  "Alocado",
                                           "Arquivos", "Pastas", "% do pai", "Modificado em"};
  text.append(write_csv_report_row(separator, columns));
  const auto formatter = [&] { return LineFormatter(CsvLines(report, separator, units)); };
  format_lines(report.lines.size(), formatter, out);
  out.flush();
}

void export_text_report(const Report& report, ByteSink& sink) {
  const bool units = report.options.unidades;
  ReportOutput out(sink);
  std::string& text = out.text;
  text.append(kByteOrderMark);
  if (report.options.resumo) {
    append_one_line(text, report_title(report));
    text.append(kLineEnd).append(kLineEnd);
  }
  append_right_aligned(text, "Tamanho", 12);
  text.push_back(' ');
  append_right_aligned(text, "Alocado", 12);
  text.push_back(' ');
  append_right_aligned(text, "Arquivos", 10);
  text.append("  Nome").append(kLineEnd);
  const auto formatter = [&] { return LineFormatter(TextLines(report, units)); };
  format_lines(report.lines.size(), formatter, out);
  out.flush();
}

void export_xml_report(const Report& report, ByteSink& sink) {
  ReportOutput out(sink);
  std::string& text = out.text;
  text.append("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<relatorio local=\"");
  append_escaped_html(text, report.location);
  text.append("\" gerado=\"");
  append_escaped_html(text, format_timestamp(report.generated_at, kDatePattern));
  text.append("\">\r\n");
  const auto formatter = [&] { return LineFormatter(XmlLines(report)); };
  format_lines(report.lines.size(), formatter, out);
  text.append("</relatorio>\r\n");
  out.flush();
}

}  // namespace tarnwick
