// The eight report writers behind `export_report` (report.h), and the text
// rules that several of them share. Each writer streams one whole file into
// the sink; the workbook and the database are written by their libraries to
// a path and return their own error texts.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "report.h"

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
Result<Ok, std::string> export_workbook_report(const Report& report, const std::string& path);
// "não foi possível criar o banco: {}" on failure.
Result<Ok, std::string> export_sqlite_report(const Report& report, const std::string& path);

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

}  // namespace tarnwick
