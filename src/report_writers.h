// The eight report writers behind `export_report` (report.h). Each streams
// one whole file into the sink; the workbook and the database are written
// by their libraries to a path and return their own error texts.
#pragma once

#include <string>

#include "report.h"

namespace tarnwick {

void export_csv_report(const Report& report, ByteSink& out);
void export_text_report(const Report& report, ByteSink& out);
void export_xml_report(const Report& report, ByteSink& out);
// `print`: the printable page, which opens the print dialog when loaded.
void export_html_report(const Report& report, bool print, ByteSink& out);
void export_pdf_report(const Report& report, ByteSink& out);
// "não foi possível criar a planilha: {}" on failure.
Result<Ok, std::string> export_workbook_report(const Report& report, const std::string& path);
// "não foi possível criar o banco: {}" on failure.
Result<Ok, std::string> export_sqlite_report(const Report& report, const std::string& path);

}  // namespace tarnwick
