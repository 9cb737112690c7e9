/*
 * Tests that exporting tree nodes to CSV writes a byte-order-marked, semicolon-separated header
 * and one CRLF-ended row per requested id. Cells that hold separators or quotes, or that start
 * with a formula sign, are escaped. A Python csv reader is used to check that every cell reads
 * back intact. Repeated and out-of-order id lists are written exactly as given. A failed export
 * leaves whatever file was already at the target path.
 */
#include "reports/tree_csv.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <string>
#include <vector>

#include "base/format.h"
#include "desktop/atomic_file.h"
#include "reports/report_fixture.h"
#include "support/independent_reader.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

// Every export starts with this header, even when no ids are given: a UTF-8 byte-order mark, then
// column names ending in CRLF.
const std::string kHead =
    "\xEF\xBB\xBF"
    "Caminho;Tipo;Tamanho (bytes);Alocado (bytes);Arquivos;Pastas;Última modificação\r\n";

// Returns a marker instead of failing, so a file that cannot be read shows up as a mismatched
// string in the assertion message; reads are capped at 1 MiB.
std::string read_file(const std::string& path) {
  auto r = read_whole_file(path, 1 << 20);
  return r ? *r : std::string("(não lido)");
}

// A cell is quoted when it holds a semicolon, a quote or a newline, and inner quotes are doubled.
// A leading =, -, @ or CR gets an apostrophe prefix, placed inside the quotes when both apply, as
// in "-x;y". Commas pass through unchanged because the separator is a semicolon.
TEST(TreeCsvTest, CellEscaping) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/r/a;b", "\"/r/a;b\""},     {"/r/\"x\"", "\"/r/\"\"x\"\"\""}, {"/r/a\nb", "\"/r/a\nb\""},
      {"=1+1", "'=1+1"},            {"-x;y", "\"'-x;y\""},           {"@", "'@"},
      {"\rx", "\"'\rx\""},          {"a,b", "a,b"},                  {"—", "—"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_csv_cell(c.in), c.out) << c.in;
}

TEST(TreeCsvTest, ExactLines) {
  testing::ScopedTimeZone zone;
  testing::TempTree t;
  // Items are path, size, modification time and allocated bytes. The folder row adds up its
  // children: 1500+10 gives 1510 bytes, 4096+4096 gives 8192 allocated, two files, and one
  // subfolder ("sub"). A zero time prints as a dash.
  const testing::BuiltTree b = testing::build_tree({
      {"fotos;2023/a \"b\".jpg", 1500, testing::kReportTime, 4096},
      {"fotos;2023/sub/c", 10, 0, 4096},
      {"sem data", 5, 0, 0},
  });
  const std::string path = t.path("lista.csv");
  ASSERT_TRUE(export_tree_csv(b.tree, {}, path).ok());
  EXPECT_EQ(read_file(path), kHead);

  // "sem data" is requested twice and appears twice, so duplicate ids are not merged.
  const std::vector<NodeId> ids{b.id("fotos;2023"), b.id("fotos;2023/a \"b\".jpg"), b.id("sem data"),
                                b.id("sem data")};
  ASSERT_TRUE(export_tree_csv(b.tree, ids, path).ok());
  EXPECT_EQ(read_file(path), kHead +
                                 "\"/r/fotos;2023\";Pasta;1510;8192;2;1;14/11/2023 19:13\r\n"
                                 "\"/r/fotos;2023/a \"\"b\"\".jpg\";Arquivo;1500;4096;1;0;14/11/2023 19:13\r\n"
                                 "/r/sem data;Arquivo;5;0;1;0;—\r\n"
                                 "/r/sem data;Arquivo;5;0;1;0;—\r\n");
}

TEST(TreeCsvTest, HostileNamesReadBackCellForCell) {
  testing::ScopedTimeZone zone;
  testing::TempTree t;
  testing::BuiltTree b = testing::hostile_tree();
  std::vector<NodeId> ids;
  for (NodeId id = 0; id < b.tree.node_count(); ++id) ids.push_back(id);
  remove_node(b.tree, b.id("-menos"));  // still written when asked for
  const std::string path = t.path("lista.csv");
  ASSERT_TRUE(export_tree_csv(b.tree, ids, path).ok());

  // Each parsed cell is hex-encoded, so names with any bytes survive the trip through the child's
  // stdout unchanged.
  const auto run = testing::run_python(
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
      "    for row in csv.reader(f, delimiter=';'):\n"
      "        print(' '.join(c.encode('utf-8').hex() for c in row))\n",
      {path});
  ASSERT_EQ(run.status, 0) << run.errors;
  std::vector<std::vector<std::string>> expected{
      {"Caminho", "Tipo", "Tamanho (bytes)", "Alocado (bytes)", "Arquivos", "Pastas", "Última modificação"}};
  for (NodeId id : ids) {
    std::string name_path = "/r";
    std::vector<std::string> names;
    // Rebuilds the path by walking parents up to node 0 and prepending each name; node 0 itself
    // gives just "/r".
    for (NodeId p = id; p != 0; p = b.tree.parent(p)) names.insert(names.begin(), std::string(b.tree.name(p)));
    for (const std::string& n : names) name_path += "/" + n;
    expected.push_back({name_path, b.tree.is_folder(id) ? "Pasta" : "Arquivo", std::to_string(b.tree.size(id)),
                        std::to_string(b.tree.allocated(id)), std::to_string(b.tree.files(id)),
                        std::to_string(b.tree.folders(id)), format_timestamp(b.tree.modified(id), "%d/%m/%Y %H:%M")});
  }
  EXPECT_EQ(testing::hex_rows(run.output), expected);
}

// A list of thousands of ids, in an order that jumps about and repeats,
// is the rows written one at a time, in the order given.
TEST(TreeCsvTest, LongListsAreTheRowsInOrder) {
  testing::ScopedTimeZone zone;
  testing::TempTree t;
  std::vector<testing::Item> items;
  // Spreads 1000 files over 30 folders. Every fifth name carries ";\"" and every seventh gets an
  // extra trailing byte, so quoting is exercised throughout the list.
  for (int i = 0; i < 1000; ++i)
    items.push_back({"d" + std::to_string(i % 30) + "/" + (i % 5 == 0 ? "x;\"" : "f") + std::to_string(i) +
                         (i % 7 == 0 ? "\xFF" : ""),
                     static_cast<uint64_t>(i), 1'600'000'000 + int64_t{i} * 86'399});
  const testing::BuiltTree b = testing::build_tree(items);
  std::vector<NodeId> ids;
  for (NodeId id = 0; id < b.tree.node_count(); ++id) ids.push_back(id);
  // Appends the ids in reverse, then every third id, so the list both jumps about and repeats.
  for (NodeId id = b.tree.node_count(); id-- > 0;) ids.push_back(id);
  for (NodeId id = 0; id < b.tree.node_count(); id += 3) ids.push_back(id);

  // The expected body is each row formatted on its own, so the export must equal the concatenation
  // of the single-row outputs.
  StringSink rows;
  for (NodeId id : ids) format_node_csv_row(rows, b.tree, id);
  const std::string path = t.path("lista.csv");
  ASSERT_TRUE(export_tree_csv(b.tree, ids, path).ok());
  auto file = read_whole_file(path, 1 << 26);
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(*file == kHead + rows.text);
}

TEST(TreeCsvTest, FailureKeepsTheEarlierFile) {
  const testing::BuiltTree b = testing::build_tree({{"a", 1}});
  testing::TempTree t;
  // The parent folder "nada" does not exist, so the export fails and reports "não encontrado".
  auto missing = export_tree_csv(b.tree, std::vector<NodeId>{0}, t.path("nada/lista.csv"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(io_error_text(missing.error()), "não encontrado");
  // The target path is an existing directory with a file inside; the export must fail without
  // touching that file.
  const std::string folder = t.dir("lista.csv");
  t.file("lista.csv/dentro", "anterior");
  ASSERT_FALSE(export_tree_csv(b.tree, std::vector<NodeId>{0}, folder).ok());
  EXPECT_EQ(read_file(folder + "/dentro"), "anterior");

  // A write that fails midway (as on a full disk) leaves the earlier list.
  const std::string path = t.file("anterior.csv", "anterior");
  const std::vector<NodeId> ids(100, 0);
  // Runs the export in a child process whose file-size limit is 1024 bytes. A hundred rows of node
  // 0 exceed it, so the write fails with EFBIG, and the earlier contents at the path must still be
  // there afterwards.
  const bool refused = testing::child_succeeds(
      [&] {
        auto r = export_tree_csv(b.tree, ids, path);
        return !r.ok() && r.error().code == EFBIG;
      },
      {.max_file_bytes = 1024});
  EXPECT_TRUE(refused);
  EXPECT_EQ(read_file(path), "anterior");
}

}  // namespace
}  // namespace tarnwick
