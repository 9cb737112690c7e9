// The database is read back with the sqlite3 command-line tool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "reports/report_binary_support.h"
#include "reports/report_writers.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::BuiltTree;
using testing::hostile_tree;
using testing::run_in_child;
using testing::run_program;
using testing::TempTree;
using testing::TestReport;

// The output of one query, without its final line feed.
std::string query(const std::string& db, const std::string& sql) {
  // Runs the sqlite3 tool in batch mode with the database and the statement as separate arguments,
  // so neither passes through a shell. The tool's default output separates columns with "|" and
  // rows with line feeds. A failing run is recorded but its output is still returned, so the
  // caller's comparison also fails and shows what came back.
  const auto r = run_program({"sqlite3", "-batch", db, sql});
  EXPECT_EQ(r.status, 0) << sql << "\n" << r.errors;
  std::string out = r.output;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Each query reads a value back from the file. Names holding quotes, SQL text, control bytes and
// U+FFFE/U+FFFF must come back byte for byte, and hex() shows them where the tool's plain output
// could not. Inside the queries a single quote is doubled, as SQL literals require.
TEST(SqliteReportTest, HostileNamesAreStoredAsBoundValues) {
  TestReport t(hostile_tree(), ReportFormat::Sqlite);
  TempTree tmp;
  // The database's own name holds an apostrophe and a non-ASCII letter.
  const std::string db = tmp.path("relatório 'x'.db");
  ASSERT_TRUE(export_report(t.report(), ReportFormat::Sqlite, db));
  // The start folder's size as decimal text; the expected first row below holds it in both the
  // size and the allocated column.
  const std::string total = std::to_string(t.tree().size(0));
  const std::string root = "/dados/cópia (2)";
  const std::pair<std::string, std::string> cases[] = {
      {"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", "itens\nrelatorio"},
      {"SELECT group_concat(name || ' ' || type, ',') FROM pragma_table_info('relatorio')",
       "local TEXT,gerado_unix INTEGER"},
      {"SELECT group_concat(name || ' ' || type, ',') FROM pragma_table_info('itens')",
       "nivel INTEGER,tipo TEXT,nome TEXT,caminho TEXT,tamanho INTEGER,alocado INTEGER,arquivos INTEGER,"
       "pastas INTEGER,modificado_unix INTEGER"},
      {"SELECT local, gerado_unix FROM relatorio", root + "|" + std::to_string(t.report().generated_at)},
      {"SELECT count(*) FROM itens", std::to_string(t.report().lines.size())},
      // In report order, starting with the start folder.
      {"SELECT * FROM itens WHERE rowid = 1",
       "0|pasta|" + root + "|" + root + "|" + total + "|" + total + "|11|4|" + std::to_string(testing::kTime)},
      {"SELECT group_concat(nome, '/') FROM (SELECT nome FROM itens WHERE nivel = 1 ORDER BY rowid)",
       "fotos/docs/sem data.log/endstream endobj %%EOF xref.txt/não-caracteres \xEF\xBF\xBE\xEF\xBF\xBF.txt/"
       "ruim\xEF\xBF\xBD\xEF\xBF\xBD.bin/linha\nquebra\x01.txt/=HYPERLINK(\"x\").xlsx/'; DROP TABLE itens; --/vazia"},
      // U+FFFE and U+FFFF are Unicode text that a database holds as it is.
      {"SELECT hex(nome) FROM itens WHERE nome LIKE 'não-caracteres%'",
       "6EC3A36F2D6361726163746572657320EFBFBEEFBFBF2E747874"},
      {"SELECT nivel, tipo, caminho FROM itens WHERE nome = 'aspas ''simples'' \"duplas\".png'",
       "2|arquivo|" + root + "/fotos/aspas 'simples' \"duplas\".png"},
      {"SELECT tamanho, modificado_unix FROM itens WHERE nome = '''; DROP TABLE itens; --'", "10|1700000000"},
      {"SELECT modificado_unix FROM itens WHERE nome = 'sem data.log'", "0"},
      {"SELECT hex(nome) FROM itens WHERE nome LIKE 'linha%'", "6C696E68610A717565627261012E747874"},
      {"SELECT caminho FROM itens WHERE nome = 'relatório ñ.pdf'", root + "/docs/ação/relatório ñ.pdf"},
  };
  for (const auto& [sql, expected] : cases) EXPECT_EQ(query(db, sql), expected) << sql;
}

TEST(SqliteReportTest, GroupedFilesOneLineAndLargeCounts) {
  TempTree tmp;
  {
    TestReport t(hostile_tree(), ReportFormat::Sqlite,
                 [](ExportOptions& o, Preferences&) { o.conteudo = ExportContent::Agrupado; });
    const std::string db = tmp.path("agrupado.db");
    ASSERT_TRUE(export_report(t.report(), ReportFormat::Sqlite, db));
    // Grouped lines keep the path of their folder and count their files and no folders. ORDER BY
    // rowid keeps report order, so the group under fotos (level 2) comes before the one under
    // docs/ação (level 3).
    EXPECT_EQ(query(db,
                    "SELECT nivel, tipo, caminho, tamanho, arquivos, pastas FROM itens "
                    "WHERE nome = '[2 arquivo(s)]' ORDER BY rowid"),
              "2|arquivo|/dados/cópia (2)/fotos|4500000|2|0\n"
              "3|arquivo|/dados/cópia (2)/docs/ação|704096|2|0");
  }
  {
    // "visivel" with nothing expanded: the start folder alone.
    TestReport t(hostile_tree(), ReportFormat::Sqlite,
                 [](ExportOptions& o, Preferences&) { o.profundidade = ExportDepth::Visivel; });
    const std::string db = tmp.path("um.db");
    ASSERT_TRUE(export_report(t.report(), ReportFormat::Sqlite, db));
    // Without an expanded set only the start folder is written: one row, at level 0, typed as a
    // folder.
    EXPECT_EQ(query(db, "SELECT count(*), nivel, tipo FROM itens"), "1|0|pasta");
  }
  {
    // Unsigned counts keep their bits in the signed column.
    TestReport t(build_tree({{"enorme", 0x8000000000000005ull}}), ReportFormat::Sqlite);
    const std::string db = tmp.path("enorme.db");
    ASSERT_TRUE(export_report(t.report(), ReportFormat::Sqlite, db));
    // 0x8000000000000005 is 2^63 + 5; read as a signed 64-bit integer its bits give -2^63 + 5 =
    // -9223372036854775803.
    EXPECT_EQ(query(db, "SELECT tamanho FROM itens WHERE nome = 'enorme'"), "-9223372036854775803");
  }
}

// Exporting onto an existing database leaves nothing of the first report: both tables hold only
// the second one's rows.
TEST(SqliteReportTest, ASecondExportReplacesTheFirst) {
  TempTree tmp;
  const std::string db = tmp.path("r.db");
  TestReport first(hostile_tree(), ReportFormat::Sqlite);
  ASSERT_TRUE(export_report(first.report(), ReportFormat::Sqlite, db));
  TestReport second(build_tree({{"só.txt", 1}}, "/outra"), ReportFormat::Sqlite);
  ASSERT_TRUE(export_report(second.report(), ReportFormat::Sqlite, db));
  EXPECT_EQ(query(db, "SELECT local FROM relatorio"), "/outra");
  EXPECT_EQ(query(db, "SELECT group_concat(nome, ',') FROM itens"), "/outra,só.txt");
}

TEST(SqliteReportTest, TheFileNameIsNeverReadAsOptions) {
  // A relative name that an SQLite URI would read as the file "sub/x.db"
  // opened read-only.
  TempTree tmp;
  // Creates the folder "file:sub", so the export name taken literally has a parent folder to land
  // in.
  tmp.dir("file:sub");
  TestReport t(hostile_tree(), ReportFormat::Sqlite);
  // Runs in a child process, so the chdir does not move the test program's working directory.
  const std::string result = run_in_child([&] {
    if (::chdir(tmp.root().c_str()) != 0) return std::string("chdir");
    auto r = export_report(t.report(), ReportFormat::Sqlite, "file:sub/x.db?mode=ro");
    return r ? std::string("ok") : r.error();
  });
  EXPECT_EQ(result, "ok");
  // The file sits under the literal name, question mark included, and holds its one relatorio row.
  EXPECT_EQ(query(tmp.path("file:sub/x.db?mode=ro"), "SELECT count(*) FROM relatorio"), "1");
}

// The root of several analysed folders has no path: the report is of the
// name the window gives it, in its title, its place and its first line.
TEST(SqliteReportTest, AReportOfSeveralFoldersIsOfTheNameTheWindowShows) {
  // An empty root path gives a root with no path of its own; set_name then gives it the name the
  // report must use.
  BuiltTree built = build_tree({{"a/x", 10}, {"b/y", 20}}, "");
  built.tree.set_name(0, "Caminhos selecionados", {});
  TestReport t(std::move(built), ReportFormat::Sqlite);
  EXPECT_EQ(report_title(t.report()).rfind("Tarnwick - Caminhos selecionados - gerado em ", 0), 0u)
      << report_title(t.report());
  TempTree tmp;
  const std::string db = tmp.path("varias.db");
  ASSERT_TRUE(export_report(t.report(), ReportFormat::Sqlite, db));
  EXPECT_EQ(query(db, "SELECT local FROM relatorio"), "Caminhos selecionados");
  EXPECT_EQ(query(db, "SELECT nome FROM itens WHERE rowid = 1"), "Caminhos selecionados");
}

TEST(SqliteReportTest, AFolderThatCannotTakeTheFileIsAnError) {
  TestReport t(hostile_tree(), ReportFormat::Sqlite);
  TempTree tmp;
  const auto r = export_report(t.report(), ReportFormat::Sqlite, tmp.path("falta/r.db"));
  ASSERT_FALSE(r);
  // The error is the file's path, then a line feed, then the reason.
  EXPECT_EQ(r.error(), tmp.path("falta/r.db") + ":\nnão foi possível criar o banco: não encontrado");
}

}  // namespace
}  // namespace tarnwick
