// The plain-text report writers: CSV, fixed-width text and XML, and the
// escaping rules they share with the HTML page and the CSV list.
#include <array>

#include "format.h"
#include "fs.h"
#include "report_writers.h"
#include "winutil.h"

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
  for (char c : text) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
}

const char* xml_kind(const ReportLine& line) { return line.is_folder ? "pasta" : "arquivo"; }

}  // namespace

std::string csv_separator(const Preferences& preferences) {
  const std::string& word = preferences.csv_separador;
  if (word == "tab") return "\t";
  if (word.empty()) return ";";
  const std::string text = display_text(word);
  return text.substr(0, sequence_length(static_cast<unsigned char>(text[0])));
}

std::string escape_csv_report_cell(std::string_view separator, std::string_view cell) {
  const bool guard = !cell.empty() && (cell.front() == '+' || cell.front() == '-' || cell.front() == '=' ||
                                       cell.front() == '@' || cell.front() == '\t' || cell.front() == '\r');
  bool quote = false;
  for (size_t i = 0; i < cell.size() && !quote; ++i) {
    const char c = cell[i];
    quote = c == '"' || c == '\r' || c == '\n' ||
            (!separator.empty() && c == separator.front() && cell.compare(i, separator.size(), separator) == 0);
  }
  std::string out;
  out.reserve(cell.size() + (guard ? 1 : 0) + (quote ? 2 : 0));
  if (quote) out.push_back('"');
  if (guard) out.push_back('\'');
  if (!quote) return out.append(cell);
  for (char c : cell) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string write_csv_report_row(std::string_view separator, std::span<const std::string> cells) {
  std::string row;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row.append(separator);
    row.append(escape_csv_report_cell(separator, cells[i]));
  }
  row.append(kLineEnd);
  return row;
}

std::string escape_html(std::string_view input) {
  // Names are display text already; other text is made so here, because
  // one invalid byte makes the whole XML document unreadable.
  std::string repaired;
  if (!is_valid_utf8(input)) {
    repaired = display_text(input);
    input = repaired;
  }
  std::string out;
  out.reserve(input.size() + 16);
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
  return out;
}

void export_csv_report(const Report& report, ByteSink& out) {
  const std::string separator = report.preferences ? csv_separator(*report.preferences) : std::string(";");
  const bool units = report.options.unidades;
  out.write(kByteOrderMark);
  if (report.options.resumo) {
    const std::array<std::string, 1> title{report_title(report)};
    out.write(write_csv_report_row(separator, title));
  }
  const std::array<std::string, 8> columns{"Caminho", "Tipo",   "Tamanho",  "Alocado",
                                           "Arquivos", "Pastas", "% do pai", "Modificado em"};
  out.write(write_csv_report_row(separator, columns));
  std::array<std::string, 8> cells;
  for (const ReportLine& line : report.lines) {
    std::string path = report_line_path(report, line);
    // A grouped line names its folder's files, which have no path of their
    // own: the folder's path and the group's name stand for them.
    if (line.kind == ReportLine::Kind::GroupedFiles) path = join_path(path, report_line_name(report, line));
    ReportCells c = format_report_row_cells(units, line, std::string());
    cells[0] = std::move(path);
    cells[1] = line.is_folder ? "Pasta" : "Arquivo";
    cells[2] = std::move(c.size);
    cells[3] = std::move(c.allocated);
    cells[4] = std::move(c.files);
    cells[5] = std::move(c.folders);
    cells[6] = std::move(c.share);
    cells[7] = std::move(c.modified);
    out.write(write_csv_report_row(separator, cells));
  }
}

void export_text_report(const Report& report, ByteSink& out) {
  const bool units = report.options.unidades;
  out.write(kByteOrderMark);
  std::string text;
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
  out.write(text);
  for (const ReportLine& line : report.lines) {
    text.clear();
    append_right_aligned(text, report_size_cell(units, line.size), 12);
    text.push_back(' ');
    append_right_aligned(text, report_size_cell(units, line.allocated), 12);
    text.push_back(' ');
    append_right_aligned(text, std::to_string(line.files), 10);
    text.append(2 + 2 * static_cast<size_t>(line.level), ' ');
    append_one_line(text, report_line_name(report, line));
    text.append(kLineEnd);
    out.write(text);
  }
}

void export_xml_report(const Report& report, ByteSink& out) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<relatorio local=\"";
  text.append(escape_html(report.location));
  text.append("\" gerado=\"");
  text.append(escape_html(format_timestamp(report.generated_at, kDatePattern)));
  text.append("\">\r\n");
  out.write(text);
  for (const ReportLine& line : report.lines) {
    text.assign("  <item nivel=\"");
    text.append(std::to_string(line.level));
    text.append("\" tipo=\"").append(xml_kind(line));
    text.append("\" tamanho=\"").append(std::to_string(line.size));
    text.append("\" alocado=\"").append(std::to_string(line.allocated));
    text.append("\" arquivos=\"").append(std::to_string(line.files));
    text.append("\" pastas=\"").append(std::to_string(line.folders));
    text.append("\" caminho=\"").append(escape_html(report_line_path(report, line)));
    text.append("\" nome=\"").append(escape_html(report_line_name(report, line)));
    text.append("\"/>\r\n");
    out.write(text);
  }
  out.write("</relatorio>\r\n");
}

}  // namespace tarnwick
