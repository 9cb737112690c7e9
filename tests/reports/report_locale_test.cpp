// The PDF, workbook and database reports under a real decimal-comma locale
// (GTK puts the environment's locale in force when the file chooser starts):
// each holds what it holds in the "C" locale, and its independent reader
// still reads it.
#include <gtest/gtest.h>

#include <string>

#include "desktop/atomic_file.h"
#include "reports/report_binary_support.h"
#include "reports/report_writers.h"
#include "support/decimal_comma_locale.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

using testing::hostile_tree;
using testing::ProgramRun;
using testing::run_program;
using testing::run_python;
using testing::TempTree;
using testing::TestReport;

// Every sheet's column widths and every cell with its value and number format,
// one per line, as openpyxl reads them.
const char* const kWorkbookDump = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for key, d in sorted(ws.column_dimensions.items()):
        print(f"width {ws.title} {key} {d.width!r}")
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print(f"{ws.title}!{c.coordinate} {c.data_type} {c.value!r} {c.number_format}")
)";

// What a reader makes of the report of one format, written to `path`.
ProgramRun read_back(ReportFormat format, const std::string& path) {
  switch (format) {
    case ReportFormat::Excel:
      return run_python(kWorkbookDump, {path});
    case ReportFormat::Sqlite:
      return run_program({"sqlite3", "-batch", path, ".dump"});
    default: {  // the PDF's own bytes
      ProgramRun bytes;
      auto text = read_whole_file(path, 64 << 20);
      bytes.status = text ? 0 : -1;
      if (text) bytes.output = *text;
      return bytes;
    }
  }
}

// Where two texts part, with a little of each from there (whole files would
// flood the failure message).
std::string first_difference(const std::string& expected, const std::string& got) {
  size_t at = 0;
  while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return "from byte " + std::to_string(at) + "\n  in the C locale:   " + expected.substr(from, 80) +
         "\n  with a decimal comma: " + got.substr(from, 80);
}

TEST(ReportLocaleTest, BinaryReportsAreTheSameUnderADecimalCommaLocale) {
  for (const ReportFormat format : {ReportFormat::Pdf, ReportFormat::Excel, ReportFormat::Sqlite}) {
    SCOPED_TRACE(report_extension(format));
    TestReport t(hostile_tree(), format, [](ExportOptions& o, Preferences&) {
      o.extensoes = true;
      o.maiores = true;
    });
    TempTree tmp;
    const std::string in_c = tmp.path(std::string("c.") + report_extension(format));
    const std::string in_pt = tmp.path(std::string("pt.") + report_extension(format));
    ASSERT_TRUE(export_report(t.report(), format, in_c));
    const ProgramRun expected = read_back(format, in_c);
    ASSERT_EQ(expected.status, 0) << expected.errors;
    ASSERT_FALSE(expected.output.empty());
    {
      testing::ScopedDecimalCommaLocale locale;
      ASSERT_TRUE(locale.ok()) << locale.error();
      ASSERT_TRUE(export_report(t.report(), format, in_pt));
    }
    const ProgramRun got = read_back(format, in_pt);
    ASSERT_EQ(got.status, 0) << got.errors;
    EXPECT_TRUE(got.output == expected.output) << first_difference(expected.output, got.output);
  }
}

}  // namespace
}  // namespace tarnwick
