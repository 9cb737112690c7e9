// The HTML page and the printable page: one self-contained document without
// line breaks; the printable page only adds the script that opens the print
// dialog once the page has loaded.
#include <cmath>
#include <cstdint>

#include "reports/report_writers.h"

namespace tarnwick {
namespace {

constexpr std::string_view kHead =
    "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Tarnwick</title><style>"
    "body{font:13px 'Segoe UI',sans-serif;margin:24px;color:#222}"
    "table{border-collapse:collapse;width:100%;margin-bottom:24px}"
    "th,td{border-bottom:1px solid #ddd;padding:3px 8px;text-align:right;white-space:nowrap}"
    "th{background:#f2f2f2}"
    "td:first-child,th:first-child{text-align:left;white-space:normal}"
    ".pasta{font-weight:600}"
    ".barra{display:inline-block;height:8px;background:#ffb02e;margin-right:6px}"
    "@media print{body{margin:0;font-size:10px}}"
    "</style></head><body>";

constexpr std::string_view kPrintScript = "<script>window.addEventListener('load',function(){window.print()})</script>";

// The share bar's width in pixels: 60 for a whole parent, rounded down; a
// product that is negative or not a number draws no bar.
uint32_t bar_width(float share) {
  const float product = share * 60.0f;
  if (!(product > 0.0f)) return 0;
  if (product >= 60.0f) return 60;
  return static_cast<uint32_t>(std::floor(product));
}

void append_cell(std::string& out, std::string_view text) { out.append("<td>").append(text).append("</td>"); }

// The formatter of one thread's rows (see format_lines).
struct HtmlLines {
  HtmlLines(const Report& r, bool with_units) : report(r), units(with_units), texts(r) {}

  const Report& report;
  bool units;
  ReportLineTexts texts;
  ReportDates dates;
  std::string cell;

  // Cells of digits, unit words and date digits hold nothing to escape, but
  // go through the same escaping as the names all the same.
  void add(std::string& text, std::string_view value) {
    text.append("<td>");
    append_escaped_html(text, value, /*known_utf8=*/true);
    text.append("</td>");
  }

  void operator()(std::string& text, size_t index) {
    const ReportLine& line = report.lines[index];
    text.append("<tr");
    if (line.is_folder) text.append(" class=\"pasta\"");
    text.append("><td style=\"padding-left:");
    append_integer(text, static_cast<uint64_t>(line.level) * 18 + 8);
    text.append("px\">");
    append_escaped_html(text, texts.name(line));
    text.append("</td>");
    add_figure_cells(text, cell, units, line, [&](std::string& t, std::string_view c) { add(t, c); });
    text.append("<td><span class=\"barra\" style=\"width:");
    append_integer(text, bar_width(line.share));
    text.append("px\"></span>");
    cell.clear();
    append_report_share(cell, units, line.share);
    append_escaped_html(text, cell, /*known_utf8=*/true);
    text.append("</td>");
    cell.clear();
    dates.append(cell, line.modified);
    add(text, cell);
    text.append("</tr>");
  }
};

}  // namespace

void export_html_report(const Report& report, bool print, ByteSink& sink) {
  const bool units = report.options.unidades;
  ReportOutput out(sink);
  std::string& text = out.text;
  text.append(kHead);
  if (report.options.resumo) text.append("<h2>").append(escape_html(report_title(report))).append("</h2>");
  text.append("<table><tr>");
  for (const char* heading : {"Nome", "Tamanho", "Alocado", "Arquivos", "Pastas", "% do pai", "Modificado em"})
    text.append("<th>").append(heading).append("</th>");
  text.append("</tr>");

  const auto formatter = [&] { return LineFormatter(HtmlLines(report, units)); };
  format_lines(report.lines.size(), formatter, out);
  text.append("</table>");

  if (!report.extension_rows.empty()) {
    text.append("<h3>Extensões</h3><table><tr><th>Extensão</th><th>Tamanho</th><th>Alocado</th><th>Arquivos</th></tr>");
    for (const ReportExtensionRow& row : report.extension_rows) {
      text.append("<tr>");
      append_cell(text, escape_html(row.name));
      append_cell(text, report_size_cell(units, row.size));
      append_cell(text, report_size_cell(units, row.allocated));
      append_cell(text, std::to_string(row.files));
      text.append("</tr>");
    }
    text.append("</table>");
  }
  if (!report.largest_files.empty()) {
    text.append("<h3>Maiores arquivos</h3><table><tr><th>Caminho</th><th>Tamanho</th><th>Alocado</th></tr>");
    for (const ReportLine& file : report.largest_files) {
      text.append("<tr>");
      append_cell(text, escape_html(report_line_path(report, file)));
      append_cell(text, report_size_cell(units, file.size));
      append_cell(text, report_size_cell(units, file.allocated));
      text.append("</tr>");
    }
    text.append("</table>");
  }
  if (print) text.append(kPrintScript);
  text.append("</body></html>");
  out.flush();
}

}  // namespace tarnwick
