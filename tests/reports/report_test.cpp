/*
 * Checks how report lines are collected from an analysed tree (walk order, depth, content mode,
 * minimum size, shares and caps), how cells and the title are formatted, and how export_report
 * picks a writer by format and replaces the target file. Most tests share walk_tree. outline turns
 * collected lines into "level:name" strings, so a whole walk compares at once. build_report takes
 * the options of the requested format from the preferences. The export tests work in temporary
 * folders, some in child processes with a file-size limit, to see what a failed write leaves
 * behind.
 */
#include "reports/report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "base/format.h"
#include "desktop/atomic_file.h"
#include "reports/report_fixture.h"
#include "support/temp_tree.h"
#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::BuiltTree;
using testing::Item;

// The fixture's sizes are whole mebibytes, so a minimum given in MB compares with them directly:
// with 60, big (550) is kept and small (10) hidden.
constexpr uint64_t kMb = 1048576;

// /r holds big (550 MB: f1, f2 and sub/g), small (h), the file top.bin and
// two empty folders eq1 and eq2, in this order; sizes equal allocated space.
BuiltTree walk_tree() {
  // Each item is a path under /r, its size and its modification time; a trailing slash makes an
  // empty folder. big totals 400 + 100 + 50 = 550 MB, which is below the single file top.bin at
  // 1000 MB.
  return build_tree({
      {"big/f1", 400 * kMb, 100},
      {"big/f2", 100 * kMb, 200},
      {"big/sub/g", 50 * kMb, 300},
      {"small/h", 10 * kMb, 400},
      {"top.bin", 1000 * kMb, 500},
      {"eq1/"},
      {"eq2/"},
  });
}

// "{level}:{name}" per line, the start folder by its full path.
std::vector<std::string> outline(const Tree& tree, const std::vector<ReportLine>& lines) {
  // A Report with only its tree set is enough for report_line_name here.
  Report report;
  report.tree = &tree;
  std::vector<std::string> out;
  for (const ReportLine& line : lines) out.push_back(std::to_string(line.level) + ":" + report_line_name(report, line));
  return out;
}

// A minimum of 0 hides nothing, not even the empty folders eq1 and eq2. The level changes the
// result only in the ExportDepth::Nivel cases.
ExportOptions options_of(ExportDepth depth, ExportContent content, uint32_t minimum_mb = 0, uint32_t level = 3) {
  ExportOptions o;
  o.profundidade = depth;
  o.conteudo = content;
  o.minimo_mb = minimum_mb;
  o.nivel = level;
  return o;
}

// In grouped mode a folder's files form one line placed before its subfolders, even when they
// outweigh them (top.bin's group comes before big). The minimum is inclusive: with 100, f2 at
// exactly 100 MB stays and sub at 50 goes. A visible walk descends only through expanded folders,
// starting with the start folder, so expanding big alone shows nothing below /r.
TEST(ReportLinesTest, WalkOrderDepthContentAndMinimum) {
  const BuiltTree b = walk_tree();
  using D = ExportDepth;
  using C = ExportContent;
  struct Case {
    const char* what;
    std::string start;
    ExportOptions options;
    std::unordered_set<NodeId> expanded;
    std::vector<std::string> lines;
  } cases[] = {
      {"folders, largest first; equal sizes: the later child first",
       "",
       options_of(D::Tudo, C::Pastas),
       {},
       {"0:/r", "1:big", "2:sub", "1:small", "1:eq2", "1:eq1"}},
      {"grouped files after their folder; none for folders without files",
       "",
       options_of(D::Tudo, C::Agrupado),
       {},
       {"0:/r", "1:[1 arquivo(s)]", "1:big", "2:[2 arquivo(s)]", "2:sub", "3:[1 arquivo(s)]", "1:small",
        "2:[1 arquivo(s)]", "1:eq2", "1:eq1"}},
      {"files and folders mixed, largest first; files never descended",
       "",
       options_of(D::Tudo, C::Arquivos),
       {},
       {"0:/r", "1:top.bin", "1:big", "2:f1", "2:f2", "2:sub", "3:g", "1:small", "2:h", "1:eq2", "1:eq1"}},
      {"level 1: the direct children only",
       "",
       options_of(D::Nivel, C::Pastas, 0, 1),
       {},
       {"0:/r", "1:big", "1:small", "1:eq2", "1:eq1"}},
      {"level 2 with files",
       "",
       options_of(D::Nivel, C::Arquivos, 0, 2),
       {},
       {"0:/r", "1:top.bin", "1:big", "2:f1", "2:f2", "2:sub", "1:small", "2:h", "1:eq2", "1:eq1"}},
      {"visible, nothing expanded", "", options_of(D::Visivel, C::Pastas), {}, {"0:/r"}},
      {"visible, start not expanded", "", options_of(D::Visivel, C::Agrupado), {b.id("big")}, {"0:/r"}},
      {"visible, start expanded",
       "",
       options_of(D::Visivel, C::Pastas),
       {0},
       {"0:/r", "1:big", "1:small", "1:eq2", "1:eq1"}},
      {"visible, start and big expanded",
       "",
       options_of(D::Visivel, C::Agrupado),
       {0, b.id("big")},
       {"0:/r", "1:[1 arquivo(s)]", "1:big", "2:[2 arquivo(s)]", "2:sub", "1:small", "1:eq2", "1:eq1"}},
      {"minimum hides smaller items and groups",
       "",
       options_of(D::Tudo, C::Agrupado, 60),
       {},
       {"0:/r", "1:[1 arquivo(s)]", "1:big", "2:[2 arquivo(s)]"}},
      {"files summing below the minimum give no group",
       "",
       options_of(D::Tudo, C::Agrupado, 510),
       {},
       {"0:/r", "1:[1 arquivo(s)]", "1:big"}},
      {"minimum never hides the start folder",
       "small",
       options_of(D::Tudo, C::Agrupado, 100000000),
       {},
       {"0:/r/small"}},
      {"start below the minimum, children kept by it", "big", options_of(D::Tudo, C::Arquivos, 600), {}, {"0:/r/big"}},
      {"minimum between sizes", "big", options_of(D::Tudo, C::Arquivos, 100), {}, {"0:/r/big", "1:f1", "1:f2"}},
  };
  for (const Case& c : cases) {
    // An empty start means the root, node 0; any other start is found by its path below /r.
    const NodeId start = c.start.empty() ? 0 : b.id(c.start);
    EXPECT_EQ(outline(b.tree, collect_report_lines(b.tree, start, c.options, c.expanded)), c.lines) << c.what;
  }
}

TEST(ReportLinesTest, LineFields) {
  const BuiltTree b = walk_tree();
  const auto lines =
      collect_report_lines(b.tree, b.id("big"), options_of(ExportDepth::Tudo, ExportContent::Agrupado), {});
  // The four lines are big, the group of f1 and f2, sub, and the group of g.
  ASSERT_EQ(lines.size(), 4u);
  const ReportLine& start = lines[0];
  EXPECT_EQ(start.kind, ReportLine::Kind::Start);
  EXPECT_EQ(start.size, 550 * kMb);
  EXPECT_EQ(start.files, 3u);
  EXPECT_EQ(start.folders, 1u);
  // 300 is the latest time among f1 (100), f2 (200) and g (300).
  EXPECT_EQ(start.modified, 300);
  EXPECT_TRUE(start.is_folder);
  EXPECT_FLOAT_EQ(start.share, 1.0f);

  const ReportLine& group = lines[1];
  EXPECT_EQ(group.kind, ReportLine::Kind::GroupedFiles);
  // A group line points at the folder that holds its files, sits one level below it and takes that
  // folder's time.
  EXPECT_EQ(group.node, b.id("big"));
  EXPECT_EQ(group.size, 500 * kMb);
  EXPECT_EQ(group.allocated, 500 * kMb);
  EXPECT_EQ(group.files, 2u);
  EXPECT_EQ(group.folders, 0u);
  EXPECT_EQ(group.modified, b.tree.modified(b.id("big")));
  EXPECT_EQ(group.level, 1u);
  // Shares are taken against the parent's total: 500 of 550 MB for the group, and 50 of 550 for
  // sub.
  EXPECT_FLOAT_EQ(group.share, 500.0f / 550.0f);
  EXPECT_FALSE(group.is_folder);

  Report report;
  report.tree = &b.tree;
  EXPECT_EQ(report_line_path(report, group), "/r/big");
  EXPECT_EQ(report_line_name(report, lines[2]), "sub");
  EXPECT_EQ(report_line_path(report, lines[2]), "/r/big/sub");
  EXPECT_FLOAT_EQ(lines[2].share, 50.0f / 550.0f);
}

// Each sum stops at UINT64_MAX instead of wrapping, since 2^63 + 2^63 would wrap to 0. Size and
// allocated space saturate separately, so in the third case the sizes add to 3 while (2^64 - 2) +
// 2 stops at the maximum.
TEST(ReportLinesTest, GroupedFilesSumSaturates) {
  // Sizes near 2^64 come only from a damaged or crafted index file.
  constexpr uint64_t kHalf = uint64_t{1} << 63, kMax = UINT64_MAX;
  struct Case {
    const char* what;
    std::vector<Item> items;
    uint64_t size, allocated;
  } cases[] = {
      {"ordinary sizes", {{"d/a", 3}, {"d/b", 4}}, 7, 7},
      {"two files of 2^63 bytes: the 64-bit maximum", {{"d/a", kHalf}, {"d/b", kHalf}}, kMax, kMax},
      {"only the allocated space overflows", {{"d/a", 1, 0, kMax - 1}, {"d/b", 2, 0, 2}}, 3, kMax},
  };
  for (const Case& c : cases) {
    const BuiltTree b = build_tree(c.items);
    const auto lines = collect_report_lines(b.tree, 0, options_of(ExportDepth::Tudo, ExportContent::Agrupado), {});
    ASSERT_EQ(outline(b.tree, lines), (std::vector<std::string>{"0:/r", "1:d", "2:[2 arquivo(s)]"})) << c.what;
    EXPECT_EQ(lines[2].size, c.size) << c.what;
    EXPECT_EQ(lines[2].allocated, c.allocated) << c.what;
    EXPECT_EQ(lines[2].files, 2u) << c.what;
  }
}

TEST(ReportLinesTest, SharesAreCappedAndZeroForAnEmptyParent) {
  BuiltTree b = walk_tree();
  // Totals of big below its own children (as a removal may leave them for
  // a moment): the shares stop at 1.
  b.tree.set_totals(b.id("big"), 550 * kMb, 100 * kMb, 3, 1);
  const auto lines =
      collect_report_lines(b.tree, b.id("big"), options_of(ExportDepth::Tudo, ExportContent::Arquivos), {});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(outline(b.tree, lines), (std::vector<std::string>{"0:/r/big", "1:f1", "1:f2", "1:sub", "2:g"}));
  // With big's total taken as 100 MB, f1 gives 400/100 = 4 and f2 gives 100/100 = 1, both held at
  // 1, while sub gives 50/100 = 0.5.
  EXPECT_FLOAT_EQ(lines[1].share, 1.0f);
  EXPECT_FLOAT_EQ(lines[2].share, 1.0f);
  EXPECT_FLOAT_EQ(lines[3].share, 0.5f);

  const auto empty =
      collect_report_lines(b.tree, b.id("eq1"), options_of(ExportDepth::Tudo, ExportContent::Arquivos), {});
  ASSERT_EQ(empty.size(), 1u);
  // An empty start folder gets share 0 instead of a division by zero.
  EXPECT_EQ(empty[0].share, 0.0f);

  // A folder whose files take no space: the group's share is 0, not NaN.
  const BuiltTree z = build_tree({{"d/a", 0}, {"d/b", 0}});
  const auto zero = collect_report_lines(z.tree, 0, options_of(ExportDepth::Tudo, ExportContent::Agrupado), {});
  ASSERT_EQ(outline(z.tree, zero), (std::vector<std::string>{"0:/r", "1:d", "2:[2 arquivo(s)]"}));
  EXPECT_EQ(zero[0].share, 0.0f);
  EXPECT_EQ(zero[2].share, 0.0f);
}

// The walk gives the start line, then a folder line and a group line per folder. Folder i sits at
// index 1 + 2i and its group at 2 + 2i, so the last folder lands on 999,999 and its group on
// 1,000,000. The group that completes that last folder is still added.
TEST(ReportLinesTest, StopsAfterAMillionLinesLettingTheLastGroupThrough) {
  // 500,000 folders of one file each: every folder adds its line and its
  // group's line, so the walk stops at 1,000,001 lines.
  std::vector<ScanEntry> folders(500000);
  for (size_t i = 0; i < folders.size(); ++i) {
    folders[i].name = "p" + std::to_string(i);
    folders[i].flags = kFolder;
  }
  Tree tree("/r");
  // The new folders' ids come back in order, and each folder then gets one file of 1 byte.
  const std::vector<NodeId> ids = add_scanned_children(tree, 0, std::move(folders));
  for (NodeId id : ids) {
    std::vector<ScanEntry> file(1);
    file[0].name = "f";
    file[0].size = file[0].allocated = 1;
    add_scanned_children(tree, id, std::move(file));
  }
  const auto lines = collect_report_lines(tree, 0, options_of(ExportDepth::Tudo, ExportContent::Agrupado), {});
  ASSERT_EQ(lines.size(), 1000001u);
  EXPECT_EQ(lines[999999].kind, ReportLine::Kind::Node);
  EXPECT_EQ(lines[1000000].kind, ReportLine::Kind::GroupedFiles);

  const auto files = collect_report_lines(tree, 0, options_of(ExportDepth::Tudo, ExportContent::Arquivos), {});
  // With files as lines of their own, the walk stops at exactly a million lines.
  EXPECT_EQ(files.size(), 1000000u);
}

// 151 extensions (150 distinct ones plus none) are cut to 100, largest first: the extensionless
// file's 5000 bytes, then .e149 at 1149. A largest-file line has level 0 and share 0, not a share
// of any parent.
TEST(ReportTest, ExtensionRowsAndLargestFilesAreCappedAtAHundred) {
  std::vector<Item> items;
  for (int i = 0; i < 150; ++i) items.push_back({"f" + std::to_string(i) + ".e" + std::to_string(i), 1000u + i});
  items.push_back({"sem-extensao", 5000});
  const BuiltTree b = build_tree(items);
  Preferences prefs = default_preferences();
  // This is a reference into the preferences, so switching the flags below changes what the second
  // build sees.
  ExportOptions& o = prefs.options_for(ReportFormat::Csv);

  o.extensoes = true;
  o.maiores = true;
  const Report on = build_report(b.tree, 0, ReportFormat::Csv, prefs, {});
  ASSERT_EQ(on.extension_rows.size(), 100u);
  EXPECT_EQ(on.extension_rows[0].name, "(sem extensão)");
  EXPECT_EQ(on.extension_rows[0].size, 5000u);
  EXPECT_EQ(on.extension_rows[1].name, ".e149");
  EXPECT_EQ(on.extension_rows[1].files, 1u);
  ASSERT_EQ(on.largest_files.size(), 100u);
  const ReportLine& largest = on.largest_files[0];
  EXPECT_EQ(report_line_name(on, largest), "sem-extensao");
  EXPECT_EQ(report_line_path(on, largest), "/r/sem-extensao");
  EXPECT_EQ(largest.files, 1u);
  EXPECT_EQ(largest.level, 0u);
  EXPECT_EQ(largest.share, 0.0f);
  EXPECT_FALSE(largest.is_folder);
  EXPECT_EQ(report_line_name(on, on.largest_files[1]), "f149.e149");

  o.extensoes = false;
  o.maiores = false;
  const Report off = build_report(b.tree, 0, ReportFormat::Csv, prefs, {});
  EXPECT_TRUE(off.extension_rows.empty());
  EXPECT_TRUE(off.largest_files.empty());
}

TEST(ReportTest, BuildTakesTheFormatsOptionsAndTheMoment) {
  const BuiltTree b = walk_tree();
  Preferences prefs = default_preferences();
  prefs.options_for(ReportFormat::Impressora) = options_of(ExportDepth::Nivel, ExportContent::Pastas, 0, 1);
  prefs.options_for(ReportFormat::Xml) = options_of(ExportDepth::Tudo, ExportContent::Arquivos);
  const int64_t before = now_unix_seconds();
  // The start is big, so location is its path and the Arquivos walk gives big, f1, f2, sub and g.
  const Report xml = build_report(b.tree, b.id("big"), ReportFormat::Xml, prefs, {});
  EXPECT_EQ(xml.options, prefs.options_for(ReportFormat::Xml));
  EXPECT_EQ(xml.location, "/r/big");
  EXPECT_EQ(xml.lines.size(), 5u);
  EXPECT_GE(xml.generated_at, before);
  EXPECT_LE(xml.generated_at, now_unix_seconds());
  EXPECT_EQ(xml.preferences, &prefs);
  // Unknown formats are written like the printable page, with its options.
  const Report unknown = build_report(b.tree, 0, static_cast<ReportFormat>(9), prefs, {});
  // 9 is past the nine formats listed in the Extensions test; such a report takes the printable
  // page's options.
  EXPECT_EQ(unknown.options, prefs.options_for(ReportFormat::Impressora));
}

TEST(ReportTest, RowCellsAndTitle) {
  // Fixes the time zone, so kReportTime formats to the same local date and time on every run.
  testing::ScopedTimeZone zone;
  ReportLine line;
  line.size = 1536;
  line.allocated = 4096;
  line.files = 1234;
  line.folders = 56;
  line.share = 0.125f;
  line.modified = testing::kReportTime;
  struct Case {
    bool units;
    float share;
    int64_t modified;
    ReportCells cells;
  } cases[] = {
      {true, 0.125f, testing::kReportTime, {"nome", "1,5 KB", "4,0 KB", "1234", "56", "12,5 %", "14/11/2023 19:13"}},
      {false, 0.125f, testing::kReportTime, {"nome", "1536", "4096", "1234", "56", "12,5", "14/11/2023 19:13"}},
      {true, 1.0f, 0, {"nome", "1,5 KB", "4,0 KB", "1234", "56", "100,0 %", "—"}},
      {false, 0.0f, -1, {"nome", "1536", "4096", "1234", "56", "0,0", "—"}},
  };
  // With units, sizes go to binary multiples with a decimal comma: 1536 / 1024 gives 1,5 KB and
  // 4096 gives 4,0 KB. The share 0.125 prints as 12,5 % with units and as a bare 12,5 without
  // them. A time of 0 or -1 prints as a dash, and counts are never grouped.
  for (const Case& c : cases) {
    line.share = c.share;
    line.modified = c.modified;
    const ReportCells got = format_report_row_cells(c.units, line, "nome");
    EXPECT_EQ(
        std::vector<std::string>({got.name, got.size, got.allocated, got.files, got.folders, got.share, got.modified}),
        std::vector<std::string>({c.cells.name, c.cells.size, c.cells.allocated, c.cells.files, c.cells.folders,
                                  c.cells.share, c.cells.modified}));
  }
  line.size = 123456789012;
  EXPECT_EQ(format_report_row_cells(false, line, "").size, "123456789012");  // never grouped

  Report report;
  report.location = "/r/fotos";
  report.generated_at = testing::kReportTime;
  EXPECT_EQ(report_title(report), "Tarnwick - /r/fotos - gerado em 14/11/2023 19:13");
}

// Returns a marker instead of failing, so an unreadable file shows up as a mismatch in the
// comparison.
std::string read_file(const std::string& path) {
  auto r = read_whole_file(path, 1 << 24);
  return r ? *r : std::string("(não lido)");
}

TEST(ReportExportTest, DispatchesOnTheFormatAndReplacesTheFile) {
  const BuiltTree b = walk_tree();
  const Preferences prefs = default_preferences();
  testing::TempTree t;
  // The file starts with earlier content, so each export below must replace it.
  const std::string path = t.file("relatorio", "conteúdo anterior");
  const Report report = build_report(b.tree, 0, ReportFormat::Impressora, prefs, {});
  const std::string script = "<script>window.addEventListener('load',function(){window.print()})</script>";

  // An unknown format writes the printable page, with its automatic print script.
  // ReportFormat::Impressora gives the same bytes, and Html gives the page without the script.
  ASSERT_TRUE(export_report(report, static_cast<ReportFormat>(9), path).ok());
  const std::string unknown = read_file(path);
  EXPECT_NE(unknown.find(script), std::string::npos);
  ASSERT_TRUE(export_report(report, ReportFormat::Impressora, path).ok());
  EXPECT_EQ(read_file(path), unknown);
  ASSERT_TRUE(export_report(report, ReportFormat::Html, path).ok());
  const std::string page = read_file(path);
  EXPECT_EQ(page.find(script), std::string::npos);
  EXPECT_EQ(page.substr(0, 15), "<!doctype html>");

  struct Case {
    ReportFormat format;
    std::string begins;
  } cases[] = {
      {ReportFormat::Csv, "\xEF\xBB\xBFTarnwick - /r - gerado em "},
      {ReportFormat::Texto, "\xEF\xBB\xBFTarnwick - /r - gerado em "},
      {ReportFormat::Xml, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<relatorio local=\"/r\""},
  };
  for (const Case& c : cases) {
    // The report was built for the printable page, yet each export writes the format it is given.
    // Csv and Texto start with the UTF-8 byte order mark.
    ASSERT_TRUE(export_report(report, c.format, path).ok());
    EXPECT_EQ(read_file(path).substr(0, c.begins.size()), c.begins) << report_extension(c.format);
  }
}

TEST(ReportExportTest, FailuresComeBackAsText) {
  const BuiltTree b = walk_tree();
  const Preferences prefs = default_preferences();
  testing::TempTree t;
  const Report report = build_report(b.tree, 0, ReportFormat::Csv, prefs, {});
  // The parent folder does not exist, so the file cannot be created.
  auto missing = export_report(report, ReportFormat::Csv, t.path("nada/relatorio.csv"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), t.path("nada/relatorio.csv") + ":\nnão encontrado");  // names the file
  // A folder in the way is left as it was.
  const std::string folder = t.dir("pasta");
  t.file("pasta/dentro", "x");
  // Exporting onto a folder fails with a system error and leaves the folder's contents untouched.
  auto blocked = export_report(report, ReportFormat::Xml, folder);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), folder + ":\nerro do sistema 21");
  EXPECT_EQ(read_file(folder + "/dentro"), "x");
}

TEST(ReportExportTest, AFailedWriteKeepsTheEarlierFile) {
  const BuiltTree b = walk_tree();
  const Preferences prefs = default_preferences();
  testing::TempTree t;
  const std::string path = t.file("relatorio.csv", "anterior");
  const Report report = build_report(b.tree, 0, ReportFormat::Csv, prefs, {});
  std::string error;
  for (const ReportFormat format : {ReportFormat::Csv, ReportFormat::Texto, ReportFormat::Xml, ReportFormat::Html}) {
    // The child's file-size limit of 64 bytes makes each writer fail partway through. The export
    // runs in the child because the limit applies only there.
    const bool refused = testing::child_succeeds(
        [&] {
          auto r = export_report(report, format, path);
          return !r.ok() && r.error() == path + ":\nerro do sistema 27";  // EFBIG
        },
        {.max_file_bytes = 64});
    EXPECT_TRUE(refused) << report_extension(format);
    // After each refused write the earlier contents are still in place.
    EXPECT_EQ(read_file(path), "anterior");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.root()), {}), 1);  // no temporary file left
}

TEST(ReportExportTest, Extensions) {
  const char* expected[] = {"html", "pdf", "xlsx", "html", "csv", "db", "txt", "xml", "html"};
  // The indices follow the enum's order, and three of the nine formats give "html".
  for (uint8_t f = 0; f < 9; ++f) EXPECT_EQ(std::string(report_extension(static_cast<ReportFormat>(f))), expected[f]);
}

}  // namespace
}  // namespace tarnwick
