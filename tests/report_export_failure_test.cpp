// A failed export of a binary report leaves an earlier file at the path as
// it was, and nothing else behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "report_binary_support.h"
#include "report_writers.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::Item;
using testing::run_in_child;
using testing::TempTree;
using testing::TestReport;

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

TEST(ReportExportFailureTest, AWriteFailureKeepsTheEarlierFile) {
  struct Case {
    ReportFormat format;
    const char* error;
  } cases[] = {
      {ReportFormat::Pdf, "erro do sistema 27"},  // EFBIG
      {ReportFormat::Excel, "não foi possível criar a planilha: "},
      {ReportFormat::Sqlite, "não foi possível criar o banco: "},
  };
  std::vector<Item> items;
  for (int i = 0; i < 3000; ++i)
    items.push_back({"pasta " + std::to_string(i % 30) + "/arquivo número " + std::to_string(i), 1000u + i});
  for (const auto& c : cases) {
    SCOPED_TRACE(report_extension(c.format));
    TestReport t(build_tree(items), c.format);
    TempTree tmp;
    const std::string path = tmp.file("anterior", "o relatório de ontem");
    // Files in the child may not grow beyond 16 KiB, as on a disk that fills up.
    const std::string error = run_in_child(
        [&] {
          auto r = export_report(t.report(), c.format, path);
          return r ? std::string("ok") : r.error();
        },
        {.max_file_bytes = 16384});
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(read_whole_file(path, 1 << 20).value(), "o relatório de ontem");
    EXPECT_EQ(folder_entries(tmp.root()), std::vector<std::string>{"anterior"});
    // Without the limit the same export replaces the file.
    ASSERT_TRUE(export_report(t.report(), c.format, path));
    EXPECT_GT(read_whole_file(path, 1 << 26).value().size(), 16384u);
  }
}

}  // namespace
}  // namespace tarnwick
