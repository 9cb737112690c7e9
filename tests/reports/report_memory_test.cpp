// What an export costs in memory: a deep analysis makes a report far larger
// than itself (every row holds its full path), and writing it must take
// memory by the analysis, not by the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "reports/report.h"
#include "settings/prefs.h"
#include "support/child_process.h"
#include "support/sanitized.h"
#include "support/temp_tree.h"
#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using testing::build_folder_chain;
using testing::kSanitized;
using testing::run_in_child;
using testing::run_program;
using testing::run_python;
using testing::TempTree;

// Folders of the longest name a file system takes, so each row's path is
// half a megabyte at the bottom of the chain and the report about 512 MB.
// Under a sanitizer half the chain, and only the files are checked.
constexpr uint32_t kLevels = kSanitized ? 1000 : 2000;
constexpr size_t kNameLength = 255;
constexpr uint64_t kMargin = uint64_t{64} << 20;
const std::string kRoot = "/r";

// The process's peak resident set (VmHWM), in bytes; 0 when unknown.
uint64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// Starts the peak again from the resident set of now.
bool reset_peak_resident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

const char* const kCsvRows = R"(
import csv, sys
csv.field_size_limit(sys.maxsize)
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    rows = csv.reader(f, delimiter=';')
    next(rows)  # the title
    assert next(rows)[0] == 'Caminho'
    count = longest = 0
    for row in rows:
        assert len(row) == 8, len(row)
        count += 1
        longest = max(longest, len(row[0]))
print(count, longest)
)";

const char* const kXmlRows = R"(
import sys, xml.etree.ElementTree as ET
count = longest = 0
for _, e in ET.iterparse(sys.argv[1]):
    if e.tag == 'item':
        count += 1
        longest = max(longest, len(e.get('caminho')))
    e.clear()
print(count, longest)
)";

// Runs the reader of the format on the file: "{rows} {longest path}".
std::string read_back(ReportFormat format, const std::string& path) {
  testing::ProgramRun run;
  switch (format) {
    case ReportFormat::Csv:
      run = run_python(kCsvRows, {path});
      break;
    case ReportFormat::Xml:
      run = run_python(kXmlRows, {path});
      break;
    default:
      run = run_program({"sqlite3", "-batch", "-separator", " ", path,
                         "SELECT count(*), max(length(caminho)) FROM itens"});
      break;
  }
  EXPECT_EQ(run.status, 0) << run.errors;
  while (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
  return run.output;
}

TEST(ReportMemoryTest, ADeepChainIsExportedWithinTheAnalysisFootprint) {
  TempTree tmp;
  for (const ReportFormat format : {ReportFormat::Csv, ReportFormat::Xml, ReportFormat::Sqlite}) {
    SCOPED_TRACE(report_extension(format));
    const std::string path = tmp.path(std::string("relatorio.") + report_extension(format));
    // In a child of its own, so the peak is this export's and nothing
    // earlier of the test program's.
    const std::string outcome = run_in_child(
        [&] {
          Tree tree(kRoot);
          build_folder_chain(tree, 0, kLevels, std::string(kNameLength, 'n').c_str());
          const Preferences prefs = default_preferences();
          if (!reset_peak_resident()) return std::string("no peak reset");
          const uint64_t loaded = peak_resident_bytes();
          if (loaded == 0) return std::string("no peak read");
          // As the export job does: the report copies what it names, then writes.
          Report report = build_report(tree, 0, format, prefs, {});
          detach_report(report);
          auto written = export_report(report, format, path);
          if (!written) return written.error();
          // A sanitizer's allocator keeps freed blocks back for a while (the
          // database's half-megabyte records among them): its peak says
          // nothing of what the program holds.
          if (kSanitized) return std::string("ok");
          const uint64_t peak = peak_resident_bytes();
          return peak < loaded + kMargin ? std::string("ok")
                                         : "peak " + std::to_string((peak - loaded) >> 20) + " MB above the analysis";
        },
        {.wait_limit = std::chrono::minutes(5), .what = "the export of a deep chain"});
    EXPECT_EQ(outcome, "ok");
    // The start folder and every level; the deepest path: the root's and
    // each level's separator and name.
    const std::string expected =
        std::to_string(kLevels + 1) + " " + std::to_string(kRoot.size() + kLevels * (kNameLength + 1));
    EXPECT_EQ(read_back(format, path), expected);
    ::unlink(path.c_str());
  }
}

}  // namespace
}  // namespace tarnwick
