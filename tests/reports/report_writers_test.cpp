/*
 * Tests the report writers at three levels: the line pieces (dates and paths) must equal the
 * library functions they shortcut, the block formatter must keep lines in order across threads and
 * pass failures back, and each text format (CSV, text, XML, HTML and the printable page) must
 * match a reference file, an exact string or what an independent reader (Python's csv, ElementTree
 * and HTMLParser, or xmllint) reads back. HostileReport builds one fixed report from the hostile
 * tree, and the written/csv_of/text_of/xml_of/html_of helpers run a writer into a StringSink so
 * each test compares the whole output as one string. Read-back results are compared as hex rows,
 * so bytes are checked rather than how a terminal shows them.
 */
#include "reports/report_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"
#include "desktop/atomic_file.h"
#include "reports/report_fixture.h"
#include "support/decimal_comma_locale.h"
#include "support/independent_reader.h"
#include "support/sanitized.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

using testing::hex_rows;
using testing::run_program;
using testing::run_python;

// The byte order mark the CSV and text writers put before their header, as the expected headers
// show; the Python CSV reader strips it through utf-8-sig.
const std::string kBom = "\xEF\xBB\xBF";

// The hostile analysis reported with fixed options and a fixed moment.
struct HostileReport {
  // Constructed first and destroyed last of the members, so the test zone is in force for
  // everything built and formatted through make().
  testing::ScopedTimeZone zone;
  testing::BuiltTree built = testing::hostile_tree();
  // make() edits the CSV options inside these preferences, so a test may change other preferences
  // (such as csv_separador) between calls and the next report picks them up.
  Preferences prefs = default_preferences();

  // Always turns on the extension and largest-files tables, builds from node 0, and pins
  // generated_at so the title date is the same on every run.
  Report make(ExportDepth depth, ExportContent content, bool units = true, bool summary = true) {
    ExportOptions& o = prefs.options_for(ReportFormat::Csv);
    o.profundidade = depth;
    o.conteudo = content;
    o.unidades = units;
    o.resumo = summary;
    o.extensoes = true;
    o.maiores = true;
    Report report = build_report(built.tree, 0, ReportFormat::Csv, prefs, {});
    report.generated_at = testing::kReportTime;
    return report;
  }
};

// Runs any writer taking (report, sink) into a StringSink and returns all it wrote.
template <class Writer>
std::string written(const Report& report, Writer writer) {
  StringSink sink;
  writer(report, sink);
  return sink.text;
}
std::string csv_of(const Report& r) { return written(r, export_csv_report); }
std::string text_of(const Report& r) { return written(r, export_text_report); }
std::string xml_of(const Report& r) { return written(r, export_xml_report); }
// The HTML writer takes an extra print flag, so it cannot go through written(); true gives the
// printable page, which the tests show differs only by the print script before </body>.
std::string html_of(const Report& r, bool print) {
  StringSink sink;
  export_html_report(r, print, sink);
  return sink.text;
}

// A missing or unreadable reference file yields a fixed placeholder text, so the comparison fails
// with a readable value.
std::string golden(const std::string& name) {
  auto r = read_whole_file(std::string(TARNWICK_TEST_DATA) + "/reports/" + name, 1 << 20);
  return r ? *r : std::string("(sem arquivo de referência)");
}

// ---- Line pieces: the writers' shortcuts give the reference texts ----

// Dates worked out from an hour's offset equal format_timestamp's, in zones
// with daylight saving, half-hour offsets and an offset with seconds, around
// their changes and across the years.
TEST(ReportPiecesTest, DatesMatchTheLibraryInEveryZone) {
  // POSIX TZ strings covering UTC, the report zone, daylight saving, a half-hour change and an
  // offset with seconds.
  const char* const zones[] = {
      "UTC0",
      testing::kReportZone,
      "<-03>3<-02>,M10.3.0/0,M2.3.0/0",            // Brazil's old daylight saving
      "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",      // half-hour change
      "<-004430>0:44:30",                          // seconds in the offset
      "CET-1CEST,M3.5.0,M10.5.0/3",
  };
  // Edge moments: the epoch and its first minute and hour, the report time, two neighbouring large
  // values and one a day earlier, and the largest int64_t.
  std::vector<int64_t> times{0, 1, 59, 60, 3599, 3600, testing::kReportTime, 253402300799, 253402300800,
                             253402300799 - 86400, std::numeric_limits<int64_t>::max()};
  // Every 20 minutes and 7 seconds over two years holds each zone's changes.
  for (int64_t t = 1540000000; t < 1540000000 + 2 * 365 * 86400; t += 1207) times.push_back(t);
  for (const char* zone : zones) {
    testing::ScopedTimeZone tz(zone);
    // One ReportDates per zone, reused for every time in order, so whatever it carries from the
    // previous call is exercised, including the jumps back after the largest values.
    ReportDates dates;
    size_t wrong = 0;
    for (int64_t t : times) {
      std::string got;
      dates.append(got, t);
      // wrong is incremented only on a mismatch, and only the first four mismatches are printed
      // (wrong from 1 to 4), so a broken zone does not flood the log.
      if (got != format_timestamp(t, "%d/%m/%Y %H:%M") && ++wrong < 5)
        ADD_FAILURE() << zone << " " << t << ": " << got << " != " << format_timestamp(t, "%d/%m/%Y %H:%M");
    }
    // wrong counts every mismatch, including those not printed.
    EXPECT_EQ(wrong, 0u) << zone;
  }
}

// Paths extended from the previous one equal display_text(node_path), in
// tree order, out of order, for the root, and with names that are not UTF-8.
TEST(ReportPiecesTest, PathsMatchNodePathInAnyOrder) {
  // An ordinary root, the bare root "/" and a root whose name is not valid UTF-8.
  for (const char* root : {"/r", "/", "/raiz\xFF"}) {
    const testing::BuiltTree b = testing::build_tree(
        {{"a/b/c.txt", 1}, {"a/b/d\xFE.txt", 2}, {"a/e.txt", 3}, {"f/g/h/i.txt", 4}, {"j.txt", 5}}, root);
    std::vector<NodeId> order;
    for (NodeId id = 0; id < b.tree.node_count(); ++id) order.push_back(id);
    // shuffled is every id in reverse and then every third id again in tree order; with 8 ids it
    // would be 7,6,5,4,3,2,1,0,0,3, so lookups go backwards, jump and repeat.
    std::vector<NodeId> shuffled = order;
    std::reverse(shuffled.begin(), shuffled.end());
    for (size_t i = 0; i + 2 < order.size(); i += 3) shuffled.push_back(order[i]);
    // One NodePaths serves all lookups, so its reuse of the previous path is what meets the odd
    // orders.
    NodePaths paths(b.tree);
    for (NodeId id : shuffled) EXPECT_EQ(paths.display_path(id), display_text(node_path(b.tree, id))) << root << " " << id;
  }
}

// ---- Long reports: lines formatted by several threads ----

// Lines of several blocks come out in order whatever the block size (in
// lines, and in bytes, past which a block is written as it is made), and a
// failure in a formatter or in the sink ends the call with that error.
TEST(ReportBlocksTest, LinesInOrderAndFailuresComeBack) {
  // format_lines takes a factory rather than one formatter; each formatter made here writes line i
  // as its number and a comma.
  const auto make = [] {
    return LineFormatter([](std::string& out, size_t i) { out.append(std::to_string(i)).push_back(','); });
  };
  // The whole text of the 5000 lines: "0,1,2,...,4999,".
  std::string expected;
  for (size_t i = 0; i < 5000; ++i) expected.append(std::to_string(i)).push_back(',');
  const struct {
    size_t lines, bytes;
  } blocks[] = {{1, 0}, {7, 0}, {1000, 0}, {4999, 0}, {0, 0}, {1000, 1}, {1000, 64}, {7, 12}, {4999, 100}};
  for (const auto& block : blocks) {
    StringSink sink;
    {
      // Text put in out before and after the call must stay around the lines; the inner scope ends
      // out before sink.text is checked.
      ReportOutput out(sink);
      out.text = "head;";
      format_lines(5000, make, out, block.lines, block.bytes);
      out.text.append("tail");
    }
    EXPECT_EQ(sink.text, "head;" + expected + "tail") << block.lines << " " << block.bytes;
  }

  StringSink sink;
  ReportOutput out(sink);
  const auto failing = [] {
    return LineFormatter([](std::string& text, size_t i) {
      if (i == 3000) throw std::runtime_error("linha 3000");
      text.append(std::to_string(i)).push_back(',');
    });
  };
  // The same output is reused after each throw, and flush() sends on whatever it still held, so
  // the check sees all that was written.
  for (const size_t bytes : {size_t{0}, size_t{8}}) {
    sink.text.clear();
    EXPECT_THROW(format_lines(5000, failing, out, 16, bytes), std::runtime_error);
    out.flush();
    // What was written is lines before the failing one, in order.
    EXPECT_EQ(sink.text, expected.substr(0, sink.text.size())) << bytes;
    EXPECT_LE(sink.text.size(), expected.find("3000,")) << bytes;
  }

  // Fails on its third write; format_lines must rethrow, and writes staying at 3 shows nothing was
  // written after the failure.
  struct FullSink final : ByteSink {
    size_t writes = 0;
    void write(std::string_view) override {
      if (++writes == 3) throw std::runtime_error("disco cheio");
    }
  } full;
  ReportOutput to_full(full);
  // 5000 lines in 16-line blocks are 313 blocks, so the failure comes early in the call.
  EXPECT_THROW(format_lines(5000, make, to_full, 16), std::runtime_error);
  EXPECT_EQ(full.writes, 3u);
}

// A block whose text passes its bound is written as it is made, but only in
// its turn: the first block is held until the second has made a line, and
// the lines still come out in order.
TEST(ReportBlocksTest, ABlockPastItsBytesWaitsForTheBlocksBefore) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: the lines are made by one thread";
  std::mutex mutex;
  std::condition_variable changed;
  bool second_begun = false;
  const auto make = [&] {
    return LineFormatter([&](std::string& out, size_t i) {
      if (i == 0) {
        std::unique_lock lock(mutex);
        // A false return means the second block never began while the first was held; the test
        // then fails instead of hanging.
        EXPECT_TRUE(changed.wait_for(lock, testing::kChildLimit, [&] { return second_begun; }));
      } else if (i == 100) {
        std::lock_guard lock(mutex);
        second_begun = true;
        changed.notify_all();
      }
      out.append(std::to_string(i)).push_back(',');
    });
  };
  std::string expected;
  for (size_t i = 0; i < 300; ++i) expected.append(std::to_string(i)).push_back(',');
  StringSink sink;
  {
    ReportOutput out(sink);
    // With a 1-byte bound every block passes its bound at its first line, yet block 1 must still
    // wait for block 0 before writing, and the text stays in order.
    format_lines(300, make, out, 100, 1);
  }
  EXPECT_EQ(sink.text, expected);
}

// A report of thousands of lines with hostile names, in every text format,
// is the lines of its one-line reports put together: nothing a thread's
// caches of paths and dates carry from one line to the next, and no block
// order, shows in the file. Under a sanitizer, where each report costs much
// more, the long report is compared with reports of 97 lines each instead:
// written by one thread, they still meet every edge between the long
// report's blocks inside them (97 is prime to the block size).
TEST(ReportBlocksTest, LongReportsEqualTheirOneLineReports) {
  testing::ScopedTimeZone zone;
  // Each pattern has {} replaced by the index: separators and quotes, a carriage return, a byte
  // that is not UTF-8, markup characters, a leading "=", accented text and a non-character.
  const char* const names[] = {"f{}.txt", "a;b\"{}", "cr\r{}", "ruim\xFF{}",
                               "<&>{}",   "=x{}",    "ção{}",  "\xEF\xBF\xBE{}"};
  std::vector<testing::Item> items;
  // Sizes (i * 7919) mod 100000 vary without order (i = 3 gives 23757), and every eleventh file
  // has time 0, shown as "—" as in the HTML test, while the others get distinct times, so the date
  // caches meet both missing and changing dates.
  for (size_t i = 0; i < 1500; ++i) {
    std::string name = names[i % std::size(names)];
    name.replace(name.find("{}"), 2, std::to_string(i));
    items.push_back({"p" + std::to_string(i % 40) + "/q" + std::to_string(i % 23) + "/" + name, (i * 7919) % 100000,
                     i % 11 == 0 ? 0 : 1'000'000'000 + static_cast<int64_t>(i) * 35'711});
  }
  const testing::BuiltTree built = testing::build_tree(items, "/raiz");
  Preferences prefs = default_preferences();
  // Two passes: file lines with units, then grouped files without units, so both number formats
  // and both line kinds reach the blocks.
  for (bool units : {true, false}) {
    ExportOptions& o = prefs.options_for(ReportFormat::Csv);
    o.profundidade = ExportDepth::Tudo;
    o.conteudo = units ? ExportContent::Arquivos : ExportContent::Agrupado;
    o.unidades = units;
    Report report = build_report(built.tree, 0, ReportFormat::Csv, prefs, {});
    report.generated_at = testing::kReportTime;
    ASSERT_GT(report.lines.size(), 1200u);  // two blocks and more

    // A format is its writer plus a function that finds, in the output of a report with no lines,
    // where line text goes; what comes before and after that spot must be the same for any set of
    // lines.
    struct Format {
      const char* name;
      std::function<std::string(const Report&)> write;
      // Where the lines go in the file of a report without lines.
      std::function<size_t(const std::string&)> lines_at;
    };
    // CSV and text end with their lines; XML's lines go before the closing root tag and HTML's
    // after the first "</tr>", the end of the header row.
    const auto at_end = [](const std::string& empty) { return empty.size(); };
    const Format formats[] = {
        {"csv", csv_of, at_end},
        {"texto", text_of, at_end},
        {"xml", xml_of, [](const std::string& e) { return e.rfind("</relatorio>"); }},
        {"html", [](const Report& r) { return html_of(r, false); },
         [](const std::string& e) { return e.find("</tr>") + 5; }},
        {"impressora", [](const Report& r) { return html_of(r, true); },
         [](const std::string& e) { return e.find("</tr>") + 5; }},
    };
    for (const Format& f : formats) {
      // part keeps the report's title fields and tables; only its lines change from piece to
      // piece.
      Report part = report;
      part.lines.clear();
      const std::string empty = f.write(part);
      const size_t at = f.lines_at(empty);
      ASSERT_LE(at, empty.size()) << f.name;
      std::string expected = empty.substr(0, at);
      // One line per piece normally; under a sanitizer 97, as the comment above explains.
      const size_t piece = testing::kSanitized ? 97 : 1;
      // Each piece is written as its own report, its head and tail are checked against the empty
      // report, and its middle is appended; with 1300 lines and pieces of 97 there would be 14
      // pieces, the last of 39 lines.
      for (size_t from = 0; from < report.lines.size(); from += piece) {
        const size_t to = std::min(from + piece, report.lines.size());
        part.lines.assign(report.lines.begin() + static_cast<ptrdiff_t>(from),
                          report.lines.begin() + static_cast<ptrdiff_t>(to));
        const std::string short_one = f.write(part);
        ASSERT_GE(short_one.size(), empty.size()) << f.name;
        ASSERT_EQ(short_one.substr(0, at), empty.substr(0, at)) << f.name;
        // The tail is the last empty.size() - at bytes, the part of the empty report after its
        // lines.
        ASSERT_EQ(short_one.substr(short_one.size() - (empty.size() - at)), empty.substr(at)) << f.name;
        expected.append(short_one, at, short_one.size() - empty.size());
      }
      expected.append(empty, at);
      // EXPECT_TRUE over == keeps a failure from printing both long texts whole.
      EXPECT_TRUE(f.write(report) == expected) << f.name << " " << units;
    }
  }
}

// ---- Escaping ----

TEST(ReportEscapeTest, Html) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a & b", "a &amp; b"},
      {"<b>\"x\"</b>", "&lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
      {"&amp;", "&amp;amp;"},
      {"it's", "it's"},
      {"a\tb", "a\tb"},
      {"a\nb\rc\x01\x1f" "d", "abcd"},
      {"del\x7f", "del\x7f"},
      {"ação ✓ 😀", "ação ✓ 😀"},
      {"x\xEF\xBF\xBFy\xEF\xBF\xBEz\xEF\xBF\xBD", "x\xEF\xBF\xBDy\xEF\xBF\xBDz\xEF\xBF\xBD"},
      {"bad\xFF\xC3", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_html(c.in), c.out) << c.in;
}

TEST(ReportEscapeTest, CsvCells) {
  struct Case {
    std::string separator, in, out;
  } cases[] = {
      {";", "=SOMA(A1)", "'=SOMA(A1)"},
      {";", "+1", "'+1"},
      {";", "-1", "'-1"},
      {";", "@x", "'@x"},
      {";", "\tx", "'\tx"},
      {";", "\rx", "\"'\rx\""},
      {"\t", "\tx", "\"'\tx\""},
      {";", "a;b", "\"a;b\""},
      {";", "a\"b", "\"a\"\"b\""},
      {";", "a\nb", "\"a\nb\""},
      {";", "=a;\"b\"", "\"'=a;\"\"b\"\"\""},
      {";", "12,5", "12,5"},
      {",", "12,5", "\"12,5\""},
      {",", "1,5 GB", "\"1,5 GB\""},
      {";", "x'y", "x'y"},
      {";", "x=1", "x=1"},
      {";", "", ""},
      {"ç", "maçã", "\"maçã\""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_csv_report_cell(c.separator, c.in), c.out) << c.in;
  const std::vector<std::string> cells{"a", "", "b;c"};
  // A row is its escaped cells joined by the separator and ended by CRLF; an empty cell leaves two
  // separators side by side.
  EXPECT_EQ(write_csv_report_row(";", cells), "a;;\"b;c\"\r\n");
}

TEST(ReportEscapeTest, CsvSeparatorFromThePreference) {
  struct Case {
    std::string word, separator;
  } cases[] = {{";", ";"}, {",", ","}, {"tab", "\t"}, {"", ";"}, {"|x", "|"}, {"çx", "ç"}, {"Tab", "T"}};
  Preferences prefs = default_preferences();
  for (const Case& c : cases) {
    prefs.csv_separador = c.word;
    EXPECT_EQ(csv_separator(prefs), c.separator) << c.word;
  }
}

// Reads a CSV file (path, separator) with Python's csv module and prints
// each row as its cells' UTF-8 bytes in hex.
constexpr const char* kCsvRowsAsHex =
    "import csv, sys\n"
    "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
    "    for row in csv.reader(f, delimiter=sys.argv[2]):\n"
    "        print(' '.join(c.encode('utf-8').hex() for c in row))\n";

TEST(ReportEscapeTest, CsvRowsReadBackCellForCell) {
  // Cells that need guarding, quoting or both, plus CRLF inside a cell and a trailing line feed;
  // the row is written twice so the reader must find where the first one ends.
  const std::vector<std::string> cells{"=SOMA(A1)", "+1", "-1", "@x", "\tx", "\rx", "a;b", "a,b", "a\"b\"",
                                       "linha\nnova", "x\r\ny", "", "ação", "'já'", "fim\n"};
  testing::TempTree t;
  for (const std::string separator : {";", ",", "\t"}) {
    const std::string path = t.file("linhas.csv", kBom + write_csv_report_row(separator, cells) +
                                                      write_csv_report_row(separator, cells));
    const auto run = run_python(kCsvRowsAsHex, {path, separator});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> expected;
    for (const std::string& c : cells) {
      // The only change a reader sees is the apostrophe before a leading "+", "-", "=", "@", TAB
      // or CR; the quoting is gone once read.
      const bool guard = !c.empty() && std::string("+-=@\t\r").find(c[0]) != std::string::npos;
      expected.push_back(guard ? "'" + c : c);
    }
    EXPECT_EQ(hex_rows(run.output), (std::vector<std::vector<std::string>>{expected, expected}))
        << "separator " << testing::to_hex(separator);
  }
}

// ---- CSV report ----

TEST(CsvReportTest, MatchesTheReferenceFile) {
  HostileReport h;
  // The hostile report at full depth with one line per file must equal the stored reference byte
  // for byte.
  EXPECT_EQ(csv_of(h.make(ExportDepth::Tudo, ExportContent::Arquivos)), golden("relatorio.csv"));
}

TEST(CsvReportTest, ReadsBackCellForCellWithEachSeparator) {
  HostileReport h;
  testing::TempTree t;
  // Each preference word with the separator the reader is given.
  for (const auto& [word, separator] : std::vector<std::pair<std::string, std::string>>{
           {";", ";"}, {",", ","}, {"tab", "\t"}}) {
    h.prefs.csv_separador = word;
    for (const bool units : {true, false}) {
      const Report report = h.make(ExportDepth::Tudo, ExportContent::Agrupado, units);
      const std::string path = t.file("relatorio.csv", csv_of(report));
      const auto run = run_python(kCsvRowsAsHex, {path, separator});
      ASSERT_EQ(run.status, 0) << run.errors;

      // The title row as one cell, the column header, then one row per line: the full path
      // (grouped-file lines add their name after a slash), the type word and the cells
      // format_report_row_cells makes with the same units flag and no name.
      std::vector<std::vector<std::string>> expected{
          {"Tarnwick - /r - gerado em 14/11/2023 19:13"},
          {"Caminho", "Tipo", "Tamanho", "Alocado", "Arquivos", "Pastas", "% do pai", "Modificado em"}};
      for (const ReportLine& line : report.lines) {
        std::string path_cell = report_line_path(report, line);
        if (line.kind == ReportLine::Kind::GroupedFiles) path_cell += "/" + report_line_name(report, line);
        const ReportCells c = format_report_row_cells(units, line, "");
        expected.push_back({path_cell, line.is_folder ? "Pasta" : "Arquivo", c.size, c.allocated, c.files,
                            c.folders, c.share, c.modified});
      }
      EXPECT_EQ(hex_rows(run.output), expected) << word << (units ? " with units" : " without units");
    }
  }
}

TEST(CsvReportTest, WithoutSummaryOrLines) {
  HostileReport h;
  // Folders only, without units or summary: no title row, so the file starts with the BOM and the
  // column header.
  Report report = h.make(ExportDepth::Tudo, ExportContent::Pastas, /*units=*/false, /*summary=*/false);
  const std::string header = kBom + "Caminho;Tipo;Tamanho;Alocado;Arquivos;Pastas;% do pai;Modificado em\r\n";
  const std::string csv = csv_of(report);
  EXPECT_EQ(csv.substr(0, header.size()), header);
  // An empty folder's line: plain zeros, a share of "0,0" with no percent sign, and "—" for no
  // date.
  EXPECT_NE(csv.find("\r\n/r/vazia;Pasta;0;0;0;0;0,0;—\r\n"), std::string::npos) << csv;
  report.lines.clear();
  // With no lines the file is only the BOM and the header.
  EXPECT_EQ(csv_of(report), header);
}

// ---- Text report ----

TEST(TextReportTest, MatchesTheReferenceFile) {
  HostileReport h;
  EXPECT_EQ(text_of(h.make(ExportDepth::Tudo, ExportContent::Arquivos)), golden("relatorio.txt"));
}

TEST(TextReportTest, ColumnsAndEmptyReport) {
  // A default report has no tree; with no lines the text writer writes only the header.
  Report report;
  report.options.resumo = false;
  report.options.unidades = true;
  const std::string header = kBom + "     Tamanho      Alocado   Arquivos  Nome\r\n";
  EXPECT_EQ(text_of(report), header);

  // The example of a folder at level 1 of 1,5 GB, 1,6 GB and 1234 files;
  // a value wider than its column pushes the rest to the right.
  const testing::BuiltTree b = testing::build_tree({{"dados/x", 0}});
  report.tree = &b.tree;
  ReportLine line;
  line.node = b.id("dados");
  // 1610612736 bytes is 1.5 x 2^30 and 1717986918 about 1.6 x 2^30, shown as "1,5 GB" and "1,6
  // GB"; level 1 adds two spaces before the name.
  line.size = 1610612736;
  line.allocated = 1717986918;
  line.files = 1234;
  line.level = 1;
  line.is_folder = true;
  report.lines = {line};
  EXPECT_EQ(text_of(report), header + "      1,5 GB       1,6 GB       1234    dados\r\n");
  report.options.unidades = false;
  // The files column is ten wide, so eleven digits take one more character and "dados" starts one
  // column later than "Nome".
  line.files = 12345678901;
  line.level = 0;
  report.lines = {line};
  EXPECT_EQ(text_of(report), header + "  1610612736   1717986918 12345678901  dados\r\n");
}

// ---- XML report ----

// What an XML reader gets back from an attribute written with escape_html:
// dropped control characters, TAB normalised to a space, non-characters
// replaced.
std::string xml_attribute_read_back(std::string text) {
  // Control characters other than TAB are dropped, TAB becomes a space as an XML reader normalises
  // attribute values, and the two three-byte non-characters become the replacement character.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      out.push_back(' ');
    } else if (c >= 0x20) {
      // Matched before copying so the three bytes are replaced as one; i += 2 with the loop's ++
      // steps past them.
      if (text.compare(i, 3, "\xEF\xBF\xBF") == 0 || text.compare(i, 3, "\xEF\xBF\xBE") == 0) {
        out.append("\xEF\xBF\xBD");
        i += 2;
      } else {
        out.push_back(text[i]);
      }
    }
  }
  return out;
}

TEST(XmlReportTest, WellFormedAndReadsBack) {
  HostileReport h;
  testing::TempTree t;
  for (const ExportContent content : {ExportContent::Agrupado, ExportContent::Arquivos}) {
    const Report report = h.make(ExportDepth::Tudo, content);
    const std::string path = t.file("relatorio.xml", xml_of(report));
    // xmllint must accept the file and print nothing at all, not just exit with 0.
    const auto lint = run_program({"xmllint", "--noout", path});
    EXPECT_EQ(lint.status, 0) << lint.errors;
    EXPECT_EQ(lint.output + lint.errors, "");

    // Prints the root's tag and two attributes, then each item's tag and attributes, in hex so
    // control and non-UTF-8 bytes cross the pipe intact.
    const auto run = run_python(
        "import sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "h = lambda v: v.encode('utf-8').hex()\n"
        "print(' '.join(h(v) for v in (root.tag, root.get('local'), root.get('gerado'))))\n"
        "for item in root:\n"
        "    print(' '.join(h(v) for v in [item.tag] + [item.get(k) for k in ('nivel', 'tipo', 'tamanho', 'alocado', "
        "'arquivos', 'pastas', 'caminho', 'nome')]))\n",
        {path});
    ASSERT_EQ(run.status, 0) << run.errors;
    // Sizes and counts are written as plain integers even though make() turned units on.
    std::vector<std::vector<std::string>> expected{{"relatorio", "/r", "14/11/2023 19:13"}};
    for (const ReportLine& line : report.lines) {
      expected.push_back({"item", std::to_string(line.level), line.is_folder ? "pasta" : "arquivo",
                          std::to_string(line.size), std::to_string(line.allocated), std::to_string(line.files),
                          std::to_string(line.folders), xml_attribute_read_back(report_line_path(report, line)),
                          xml_attribute_read_back(report_line_name(report, line))});
    }
    EXPECT_EQ(hex_rows(run.output), expected);
  }
}

TEST(XmlReportTest, ExactLinesAndEmptyReport) {
  testing::ScopedTimeZone zone;
  // A folder name with "&" checks escaping in both the path and the name; one file of 2048 bytes
  // at the report time.
  const testing::BuiltTree b = testing::build_tree({{"a&b/x", 2048, testing::kReportTime}});
  Report report;
  report.tree = &b.tree;
  report.location = "/r";
  report.generated_at = testing::kReportTime;
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<relatorio local=\"/r\" gerado=\"14/11/2023 19:13\">\r\n";
  // With no lines the writer gives the declaration, the root element and its end, each ended by
  // CRLF.
  EXPECT_EQ(xml_of(report), head + "</relatorio>\r\n");
  // The default options give the start folder at level 0, named by its full path and counting one
  // folder below it, and its child folder at level 1 with none.
  report.lines = collect_report_lines(b.tree, 0, ExportOptions{}, {});
  EXPECT_EQ(xml_of(report),
            head +
                "  <item nivel=\"0\" tipo=\"pasta\" tamanho=\"2048\" alocado=\"2048\" arquivos=\"1\" pastas=\"1\" "
                "caminho=\"/r\" nome=\"/r\"/>\r\n"
                "  <item nivel=\"1\" tipo=\"pasta\" tamanho=\"2048\" alocado=\"2048\" arquivos=\"1\" pastas=\"0\" "
                "caminho=\"/r/a&amp;b\" nome=\"a&amp;b\"/>\r\n"
                "</relatorio>\r\n");
}

// ---- HTML page and printable page ----

const std::string kPageHead =
    "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Tarnwick</title><style>"
    "body{font:13px 'Segoe UI',sans-serif;margin:24px;color:#222}"
    "table{border-collapse:collapse;width:100%;margin-bottom:24px}"
    "th,td{border-bottom:1px solid #ddd;padding:3px 8px;text-align:right;white-space:nowrap}"
    "th{background:#f2f2f2}td:first-child,th:first-child{text-align:left;white-space:normal}"
    ".pasta{font-weight:600}.barra{display:inline-block;height:8px;background:#ffb02e;margin-right:6px}"
    "@media print{body{margin:0;font-size:10px}}</style></head><body>";
const std::string kMainHeader =
    "<table><tr><th>Nome</th><th>Tamanho</th><th>Alocado</th><th>Arquivos</th><th>Pastas</th><th>% do pai</th>"
    "<th>Modificado em</th></tr>";
// Added by the printable page just before </body>; it calls window.print() once the page has
// loaded.
const std::string kPrintScript = "<script>window.addEventListener('load',function(){window.print()})</script>";

TEST(HtmlReportTest, ExactPage) {
  testing::ScopedTimeZone zone;
  // share 1 (start), 0.5 (big, folder) and 0 (a file without space).
  const testing::BuiltTree b = testing::build_tree(
      {{"big/x.txt", 1024, testing::kReportTime}, {"other.bin", 1024, 0}, {"zero.txt", 0, 0}});
  Report report;
  report.tree = &b.tree;
  report.location = "/r";
  report.generated_at = testing::kReportTime;
  report.options.resumo = false;
  report.options.unidades = true;
  ExportOptions walk;
  walk.conteudo = ExportContent::Arquivos;
  report.lines = collect_report_lines(b.tree, 0, walk, {});
  // Five lines with files included; only the first three are kept.
  ASSERT_EQ(report.lines.size(), 5u);
  report.lines.resize(3);  // /r, other.bin and big (equal sizes: the later child first)

  // Indentation is 8px plus 18px per level; the bar is 60px times the share; shares show one
  // decimal, a comma and " %"; a file with time 0 shows "—".
  const std::string rows =
      "<tr class=\"pasta\"><td style=\"padding-left:8px\">/r</td><td>2,0 KB</td><td>2,0 KB</td><td>3</td><td>1</td>"
      "<td><span class=\"barra\" style=\"width:60px\"></span>100,0 %</td><td>14/11/2023 19:13</td></tr>"
      "<tr><td style=\"padding-left:26px\">other.bin</td><td>1,0 KB</td><td>1,0 KB</td><td>1</td><td>0</td>"
      "<td><span class=\"barra\" style=\"width:30px\"></span>50,0 %</td><td>—</td></tr>"
      "<tr class=\"pasta\"><td style=\"padding-left:26px\">big</td><td>1,0 KB</td><td>1,0 KB</td><td>1</td><td>0</td>"
      "<td><span class=\"barra\" style=\"width:30px\"></span>50,0 %</td><td>14/11/2023 19:13</td></tr>";
  const std::string page = kPageHead + kMainHeader + rows + "</table>";
  EXPECT_EQ(html_of(report, false), page + "</body></html>");
  EXPECT_EQ(html_of(report, true), page + kPrintScript + "</body></html>");

  // A zero share still writes its (empty) bar; numbers without units are
  // never grouped.
  report.lines = {report.lines[0]};
  // Without units numbers are raw bytes and the share loses its percent sign; with the summary on,
  // the title appears as h2 and the extension and largest-file tables follow the main table.
  report.lines[0].share = 0.0f;
  report.lines[0].size = 1234567;
  report.options.unidades = false;
  report.extension_rows = {{".txt", 1234567, 2048, 1001}};
  report.largest_files = {report.lines[0]};
  // The copied line keeps its sizes but points at the file, so the largest-files table shows that
  // file's full path.
  report.largest_files[0].node = b.id("big/x.txt");
  report.options.resumo = true;
  EXPECT_EQ(html_of(report, false),
            kPageHead + "<h2>Tarnwick - /r - gerado em 14/11/2023 19:13</h2>" + kMainHeader +
                "<tr class=\"pasta\"><td style=\"padding-left:8px\">/r</td><td>1234567</td><td>2048</td><td>3</td>"
                "<td>1</td><td><span class=\"barra\" style=\"width:0px\"></span>0,0</td><td>14/11/2023 19:13</td></tr>"
                "</table><h3>Extensões</h3><table><tr><th>Extensão</th><th>Tamanho</th><th>Alocado</th>"
                "<th>Arquivos</th></tr><tr><td>.txt</td><td>1234567</td><td>2048</td><td>1001</td></tr></table>"
                "<h3>Maiores arquivos</h3><table><tr><th>Caminho</th><th>Tamanho</th><th>Alocado</th></tr>"
                "<tr><td>/r/big/x.txt</td><td>1234567</td><td>2048</td></tr></table></body></html>");
  // With units on the extra tables use units too: 1234567 bytes gives "1,2 MB" and 2048 gives "2,0
  // KB".
  report.options.unidades = true;
  const std::string with_units = html_of(report, true);
  EXPECT_NE(with_units.find("<tr><td>.txt</td><td>1,2 MB</td><td>2,0 KB</td><td>1001</td></tr>"), std::string::npos);
  EXPECT_NE(with_units.find("<tr><td>/r/big/x.txt</td><td>1,2 MB</td><td>2,0 KB</td></tr></table>" + kPrintScript +
                            "</body></html>"),
            std::string::npos);
}

TEST(HtmlReportTest, BarWidthsAndIndentation) {
  const testing::BuiltTree b = testing::build_tree({{"x", 1}});
  Report report;
  report.tree = &b.tree;
  struct Case {
    float share;
    uint32_t level;
    std::string cell;
  } cases[] = {
      {1.0f, 0, "padding-left:8px\">/r</td>"},     {0.5f, 1, "padding-left:26px\">/r</td>"},
      {0.999f, 2, "padding-left:44px\">/r</td>"},  {0.0f, 0, "width:0px"},
      {1.0f, 0, "width:60px"},                     {0.5f, 0, "width:30px"},
      {0.999f, 0, "width:59px"},                   {-0.5f, 0, "width:0px"},
      {std::numeric_limits<float>::quiet_NaN(), 0, "width:0px"},
  };
  // Bar width is the share times 60 rounded down (0.999 gives 59px), and negative or NaN shares
  // give 0px; indentation goes 8, 26, 44px for levels 0, 1, 2.
  for (const Case& c : cases) {
    ReportLine line;
    // A Start line's name cell here shows "/r", the tree's root path.
    line.kind = ReportLine::Kind::Start;
    line.share = c.share;
    line.level = c.level;
    report.lines = {line};
    EXPECT_NE(html_of(report, false).find(c.cell), std::string::npos) << c.share << " " << c.cell;
  }
}

TEST(HtmlReportTest, BothPagesParseAndReadBack) {
  HostileReport h;
  const Report report = h.make(ExportDepth::Tudo, ExportContent::Agrupado);
  // Both extra tables must be present so their rows are read back too.
  ASSERT_FALSE(report.extension_rows.empty());
  ASSERT_FALSE(report.largest_files.empty());
  // Gathers the th and td text of every row in all three tables and prints each row in hex; the
  // parser turns entities back into characters.
  const std::string script =
      "import sys\n"
      "from html.parser import HTMLParser\n"
      "class Rows(HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__()\n"
      "        self.rows, self.row, self.cell = [], None, None\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        if tag == 'tr': self.row = []\n"
      "        elif tag in ('td', 'th'): self.cell = ''\n"
      "    def handle_endtag(self, tag):\n"
      "        if tag in ('td', 'th'): self.row.append(self.cell); self.cell = None\n"
      "        elif tag == 'tr': self.rows.append(self.row); self.row = None\n"
      "    def handle_data(self, data):\n"
      "        if self.cell is not None: self.cell += data\n"
      "p = Rows()\n"
      "p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
      "p.close()\n"
      "for r in p.rows: print(' '.join(c.encode('utf-8').hex() for c in r))\n";

  // What a reader gets back: the text without the dropped control characters.
  const auto read_back = [](std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 && c != '\t') continue;
      if (text.compare(i, 3, "\xEF\xBF\xBF") == 0 || text.compare(i, 3, "\xEF\xBF\xBE") == 0) {
        out.append("\xEF\xBF\xBD");
        i += 2;
        continue;
      }
      out.push_back(text[i]);
    }
    return out;
  };
  std::vector<std::vector<std::string>> expected{
      {"Nome", "Tamanho", "Alocado", "Arquivos", "Pastas", "% do pai", "Modificado em"}};
  for (const ReportLine& line : report.lines) {
    // Names come from report_line_name as a reader gets them back; the other cells use units, as
    // make() set them.
    const ReportCells c = format_report_row_cells(true, line, read_back(report_line_name(report, line)));
    expected.push_back({c.name, c.size, c.allocated, c.files, c.folders, c.share, c.modified});
  }
  expected.push_back({"Extensão", "Tamanho", "Alocado", "Arquivos"});
  for (const ReportExtensionRow& row : report.extension_rows)
    expected.push_back({row.name, format_size(row.size, SizeUnit::Auto), format_size(row.allocated, SizeUnit::Auto),
                        std::to_string(row.files)});
  expected.push_back({"Caminho", "Tamanho", "Alocado"});
  for (const ReportLine& file : report.largest_files)
    expected.push_back({read_back(report_line_path(report, file)), format_size(file.size, SizeUnit::Auto),
                        format_size(file.allocated, SizeUnit::Auto)});

  testing::TempTree t;
  for (const bool print : {false, true}) {
    const std::string page = html_of(report, print);
    // Neither page holds a CR or LF anywhere, so line breaks in names must have been dropped.
    EXPECT_EQ(page.find_first_of("\r\n"), std::string::npos);
    const std::string path = t.file("relatorio.html", page);
    // xmllint in HTML mode must accept each page without any message.
    const auto lint = run_program({"xmllint", "--html", "--noout", path});
    EXPECT_EQ(lint.status, 0) << lint.errors;
    EXPECT_EQ(lint.output + lint.errors, "");
    const auto run = run_python(script, {path});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(hex_rows(run.output), expected) << (print ? "printable page" : "page");
  }
}

// ---- Locale ----

TEST(TextReportsTest, ADecimalCommaLocaleChangesNoByte) {
  // GTK puts the environment's locale in force; the reference files hold,
  // and every other text format writes the same bytes as in the "C" locale.
  HostileReport h;
  // XML and HTML are first written in the "C" locale, so under the decimal-comma locale they are
  // compared with themselves.
  const Report report = h.make(ExportDepth::Tudo, ExportContent::Arquivos);
  const std::string xml = xml_of(report), page = html_of(report, false), printable = html_of(report, true);
  testing::ScopedDecimalCommaLocale locale;
  ASSERT_TRUE(locale.ok()) << locale.error();
  EXPECT_EQ(csv_of(report), golden("relatorio.csv"));
  EXPECT_EQ(text_of(report), golden("relatorio.txt"));
  EXPECT_EQ(xml_of(report), xml);
  EXPECT_EQ(html_of(report, false), page);
  EXPECT_EQ(html_of(report, true), printable);
}

}  // namespace
}  // namespace tarnwick
