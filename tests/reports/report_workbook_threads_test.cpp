// Workbooks written side by side, as two exports of the window may be; read
// back with openpyxl.
#include <gtest/gtest.h>

#include <ctime>
#include <latch>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "reports/report_binary_support.h"
#include "reports/report_writers.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

using testing::hostile_tree;
using testing::run_python;
using testing::TempTree;
using testing::TestReport;

// The creation and modification times of each workbook, in seconds since
// 1970 (UTC), one line per file.
const char* const kDates = R"(
import calendar, sys, openpyxl
for path in sys.argv[1:]:
    p = openpyxl.load_workbook(path).properties
    print(calendar.timegm(p.created.timetuple()), calendar.timegm(p.modified.timetuple()))
)";

// Under ThreadSanitizer, anything the two writers share unguarded is a
// report; each file also carries the time it was written.
TEST(WorkbookThreadsTest, TwoWorkbooksWrittenAtOnceEachCarryTheirOwnDates) {
  TempTree tmp;
  constexpr int kRounds = 6;
  std::vector<std::string> paths;
  const int64_t before = std::time(nullptr);
  for (int round = 0; round < kRounds; ++round) {
    std::optional<Result<Ok, std::string>> written[2];
    std::latch start(2);
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
      paths.push_back(tmp.path("r" + std::to_string(round) + "-" + std::to_string(w) + ".xlsx"));
      writers.emplace_back([&, w, path = paths.back()] {
        TestReport t(hostile_tree(), ReportFormat::Excel, [](ExportOptions& o, Preferences&) { o.extensoes = true; });
        start.arrive_and_wait();
        written[w] = export_report(t.report(), ReportFormat::Excel, path);
      });
    }
    for (std::thread& writer : writers) writer.join();
    for (const auto& r : written) {
      ASSERT_TRUE(r);
      EXPECT_TRUE(*r) << r->error();
    }
  }
  const int64_t after = std::time(nullptr);
  const auto r = run_python(kDates, paths);
  ASSERT_EQ(r.status, 0) << r.errors;
  std::istringstream lines(r.output);
  size_t files = 0;
  for (int64_t created = 0, modified = 0; lines >> created >> modified; ++files) {
    SCOPED_TRACE(paths[files]);
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);
    EXPECT_GE(modified, created);
    EXPECT_LE(modified, after);
  }
  EXPECT_EQ(files, paths.size());
}

}  // namespace
}  // namespace tarnwick
