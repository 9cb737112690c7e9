// A failed export of a binary report leaves an earlier file at the path as
// it was, and nothing else behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/atomic_file.h"
#include "reports/report_binary_support.h"
#include "reports/report_writers.h"
#include "reports/tree_csv.h"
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
    EXPECT_EQ(error.rfind(path + ":\n" + c.error, 0), 0u) << error;
    EXPECT_EQ(read_whole_file(path, 1 << 20).value(), "o relatório de ontem");
    EXPECT_EQ(folder_entries(tmp.root()), std::vector<std::string>{"anterior"});
    // Without the limit the same export replaces the file.
    ASSERT_TRUE(export_report(t.report(), c.format, path));
    EXPECT_GT(read_whole_file(path, 1 << 26).value().size(), 16384u);
  }
}

// An export told to stop while it writes (the window closing at its limit)
// writes no more, keeps the earlier file and leaves nothing behind; the
// CSV list likewise.
TEST(ReportExportFailureTest, AStoppedExportKeepsTheEarlierFileAndLeavesNothing) {
  std::vector<Item> items;
  for (int i = 0; i < 3000; ++i) items.push_back({"pasta " + std::to_string(i % 30) + "/f" + std::to_string(i), 1u});
  const std::atomic<bool> stopped{true};
  for (const ReportFormat format : {ReportFormat::Pdf, ReportFormat::Html, ReportFormat::Csv, ReportFormat::Texto,
                                    ReportFormat::Xml, ReportFormat::Impressora}) {
    SCOPED_TRACE(report_extension(format));
    TestReport t(build_tree(items), format);
    TempTree tmp;
    const std::string path = tmp.file("anterior", "o relatório de ontem");
    EXPECT_FALSE(export_report(t.report(), format, path, &stopped));
    EXPECT_EQ(read_whole_file(path, 1 << 20).value(), "o relatório de ontem");
    EXPECT_EQ(folder_entries(tmp.root()), std::vector<std::string>{"anterior"});
  }
  const testing::BuiltTree built = build_tree(items);
  TempTree tmp;
  const std::string path = tmp.file("lista.csv", "a lista de ontem");
  const std::vector<NodeId> ids{0, 1, 2};
  EXPECT_FALSE(export_tree_csv(built.tree, ids, path, &stopped));
  EXPECT_EQ(read_whole_file(path, 1 << 20).value(), "a lista de ontem");
  EXPECT_EQ(folder_entries(tmp.root()), std::vector<std::string>{"lista.csv"});
}

// The workbook library prints its own "[ERROR]…" lines when it cannot open
// a file; the failure must reach the user as the export's message only,
// with nothing on the program's standard error. The export runs in a child
// left with only a few file descriptors: with one it cannot add a sheet
// A path holding a NUL byte (from a file, never from the system) is refused
// by every format before anything is made, and the failure says why rather
// than a system error that never happened.
TEST(ReportExportFailureTest, APathWithANulByteIsRefusedSayingWhy) {
  TempTree tmp;
  const std::string path = tmp.path("rel") + std::string("\0x.txt", 6);
  for (size_t i = 0; i < kReportFormatCount; ++i) {
    const auto format = static_cast<ReportFormat>(i);
    SCOPED_TRACE(report_extension(format));
    TestReport t(build_tree({{"pasta/arquivo.txt", 1000}}), format);
    const auto r = export_report(t.report(), format, path);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("caractere nulo"), std::string::npos) << r.error();
    EXPECT_TRUE(folder_entries(tmp.root()).empty());
  }
}

// (after which the library cannot close the workbook without crashing),
// with two it cannot create the workbook, with three it cannot assemble it.
TEST(ReportExportFailureTest, AWorkbookThatCannotOpenItsFilesPrintsNothing) {
  TestReport t(build_tree({{"pasta/arquivo.txt", 1000}}), ReportFormat::Excel);
  const std::pair<int, std::string> cases[] = {{1, "memória insuficiente"},
                                               {2, "o arquivo não pôde ser criado"},
                                               {3, "falha ao gravar os arquivos temporários"}};
  for (const auto& [descriptors, error] : cases) {
    SCOPED_TRACE(descriptors);
    TempTree tmp;
    const std::string errors = tmp.path("stderr.txt");
    const std::string outcome = run_in_child([&] {
      // The child's standard error goes to a file the test reads.
      const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return std::string("(no stderr file)");
      ::close(fd);
      const rlimit limit{256, 256};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("(no limit)");
      std::vector<int> held;
      for (int f; (f = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(f);
      for (int i = 0; i < descriptors && !held.empty(); ++i) {
        ::close(held.back());
        held.pop_back();
      }
      auto r = export_report(t.report(), ReportFormat::Excel, tmp.path("r.xlsx"));
      for (int f : held) ::close(f);
      std::fprintf(stderr, "fim\n");  // the stream works again afterwards
      return r ? std::string("ok") : r.error();
    });
    EXPECT_EQ(outcome, tmp.path("r.xlsx") + ":\nnão foi possível criar a planilha: " + error);
    EXPECT_EQ(read_whole_file(errors, 1 << 20).value(), "fim\n");
  }
}

}  // namespace
}  // namespace tarnwick
