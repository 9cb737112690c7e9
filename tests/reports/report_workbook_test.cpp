// The workbook is read back with openpyxl (Debian's python3, which has it).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "base/format.h"
#include "reports/report_binary_support.h"
#include "reports/report_writers.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::hostile_tree;
using testing::Item;
using testing::run_python;
using testing::TempTree;
using testing::TestReport;
using testing::UtcTime;

// One line per fact: "sheets", "freeze {sheet}", "width {sheet} {first col}"
// (min-max width), "rows {sheet}", and "{sheet}!{cell}" (type, repr of the
// value, bold, number format, length of the text).
const char* const kReader = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets\t" + "|".join(wb.sheetnames))
for ws in wb.worksheets:
    print(f"freeze {ws.title}\t{ws.freeze_panes}")
    for key, d in sorted(ws.column_dimensions.items()):
        print(f"width {ws.title} {key}\t{d.min}-{d.max} {d.width}")
    print(f"rows {ws.title}\t{ws.max_row}")
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            bold = "bold" if c.font.b else "-"
            print(f"{ws.title}!{c.coordinate}\t{c.data_type} {c.value!r} {bold} {c.number_format} {len(str(c.value))}")
)";

// The facts of a workbook by key; an absent key reads as "".
std::map<std::string, std::string> read_workbook(const std::string& path) {
  const auto r = run_python(kReader, {path});
  EXPECT_EQ(r.status, 0) << r.errors;
  std::map<std::string, std::string> facts;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) facts[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return facts;
}

const std::string kMb = "#,##0.0,,\" MB\"";

TEST(WorkbookReportTest, HostileNamesAsCellsWithFormats) {
  UtcTime utc;
  TestReport t(hostile_tree(), ReportFormat::Excel, [](ExportOptions& o, Preferences&) {
    o.extensoes = true;
    o.maiores = true;
  });
  TempTree tmp;
  const std::string path = tmp.path("relatório.xlsx");
  ASSERT_TRUE(export_report(t.report(), ReportFormat::Excel, path));
  auto facts = read_workbook(path);
  const std::string total = std::to_string(t.tree().size(0));
  const std::string rows = std::to_string(t.report().lines.size() + 1);
  const std::pair<std::string, std::string> expected[] = {
      {"sheets", "Pastas|Extensões|Maiores arquivos"},
      {"freeze Pastas", "A2"},
      {"freeze Extensões", "None"},
      {"width Pastas A", "1-1 60.7109375"},
      {"width Pastas B", "2-7 16.7109375"},
      {"width Extensões A", "1-4 18.7109375"},
      {"width Maiores arquivos A", "1-1 90.7109375"},
      {"width Maiores arquivos B", "2-2 16.7109375"},
      {"rows Pastas", rows},
      {"Pastas!A1", "s 'Nome' bold General 4"},
      {"Pastas!F1", "s '% do pai' bold General 8"},
      {"Pastas!G1", "s 'Modificado em' bold General 13"},
      // The start folder: its full path, bold; numbers with their formats.
      {"Pastas!A2", "s '/dados/cópia (2)' bold General 16"},
      {"Pastas!B2", "n " + total + " - " + kMb + " 7"},
      {"Pastas!C2", "n " + total + " - " + kMb + " 7"},
      {"Pastas!D2", "n 11 - General 2"},
      {"Pastas!E2", "n 4 - General 1"},
      {"Pastas!F2", "n 1 - 0.0% 1"},
      {"Pastas!G2", "s '14/11/2023 22:13' - General 16"},
      // Level 1 folder, level 2 file; a share below one.
      {"Pastas!A3", "s '   fotos' bold General 8"},
      {"Pastas!A4", "s '      praia (1) \\\\ [final].jpg' - General 29"},
      {"Pastas!F4", "n 0.6666666865348816 - 0.0% 18"},
      {"Pastas!A5", "s '      aspas \\'simples\\' \"duplas\".png' - General 34"},
      {"Pastas!A7", "s '      ação' bold General 10"},
      {"Pastas!F7", "n 1 - 0.0% 1"},
      {"Pastas!A8", "s '         relatório ñ.pdf' - General 24"},
      {"Pastas!A9", "s '         日本語 ☃.txt' - General 18"},
      // Formulas stay text; control characters take the spreadsheet's escape;
      // U+FFFE, U+FFFF and invalid UTF-8 become U+FFFD, as XML forbids them.
      {"Pastas!A10", "s '   sem data.log' - General 15"},
      {"Pastas!G10", "s '—' - General 1"},
      {"Pastas!A12", "s '   não-caracteres \uFFFD\uFFFD.txt' - General 24"},
      {"Pastas!A13", "s '   ruim��.bin' - General 13"},
      {"Pastas!A14", "s '   linha\\nquebra_x0001_.txt' - General 26"},
      {"Pastas!A15", "s '   =HYPERLINK(\"x\").xlsx' - General 23"},
      {"Pastas!A16", "s \"   '; DROP TABLE itens; --\" - General 26"},
      {"Pastas!A17", "s '   vazia' bold General 8"},
      {"Extensões!A1", "s 'Extensão' bold General 8"},
      {"Extensões!D1", "s 'Arquivos' bold General 8"},
      {"Extensões!A2", "s '.jpg' - General 4"},
      {"Extensões!B2", "n 3000000 - " + kMb + " 7"},
      {"Extensões!D2", "n 1 - General 1"},
      // No header; the path and the size, not the allocated space.
      {"Maiores arquivos!A1", "s '/dados/cópia (2)/fotos/praia (1) \\\\ [final].jpg' - General 46"},
      {"Maiores arquivos!B1", "n 3000000 - " + kMb + " 7"},
      {"Maiores arquivos!C1", ""},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(facts[key], value) << key;
}

TEST(WorkbookReportTest, PlainBytesAndOneSheet) {
  TestReport t(hostile_tree(), ReportFormat::Excel, [](ExportOptions& o, Preferences&) { o.unidades = false; });
  TempTree tmp;
  const std::string path = tmp.path("r.xlsx");
  ASSERT_TRUE(export_report(t.report(), ReportFormat::Excel, path));
  auto facts = read_workbook(path);
  EXPECT_EQ(facts["sheets"], "Pastas");
  // The stored value is the same bytes either way; only the format changes.
  EXPECT_EQ(facts["Pastas!B2"], "n " + std::to_string(t.tree().size(0)) + " - #,##0 7");
  EXPECT_EQ(facts["Pastas!F2"], "n 1 - 0.0% 1");
}

TEST(WorkbookReportTest, TextBeyondACellsLimitIsCut) {
  // A file 200 folders deep whose path holds over 40,000 characters.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += std::string(200, 'a' + i % 26) + "/";
  TestReport t(build_tree({{deep + "fundo.bin", 5}}), ReportFormat::Excel,
               [](ExportOptions& o, Preferences&) { o.maiores = true; });
  TempTree tmp;
  const std::string path = tmp.path("fundo.xlsx");
  ASSERT_TRUE(export_report(t.report(), ReportFormat::Excel, path));
  auto facts = read_workbook(path);
  const std::string& cell = facts["Maiores arquivos!A1"];
  ASSERT_GT(cell.size(), 6u);
  EXPECT_EQ(cell.substr(cell.size() - 6), " 32767") << cell.substr(0, 80);
  EXPECT_EQ(cell.substr(0, 12), "s '/r/aaaaaa");
  EXPECT_EQ(facts["Pastas!A203"], "s '" + std::string(603, ' ') + "fundo.bin' - General 612");
}

TEST(WorkbookReportTest, AFolderThatCannotTakeTheFileIsAnError) {
  TestReport t(hostile_tree(), ReportFormat::Excel);
  TempTree tmp;
  const auto r = export_report(t.report(), ReportFormat::Excel, tmp.path("falta/r.xlsx"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), tmp.path("falta/r.xlsx") + ":\nnão foi possível criar a planilha: não encontrado");
}

}  // namespace
}  // namespace tarnwick
