#include "reports/report_pdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "desktop/atomic_file.h"
#include "reports/report_binary_support.h"
#include "reports/report_writers.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::hostile_tree;
using testing::Item;
using testing::run_program;
using testing::TempTree;
using testing::TestReport;
using testing::UtcTime;

TEST(PdfTextTest, DrawsOneTextObject) {
  struct Case {
    bool bold;
    float size;
    double x, y;
    std::string text;
    bool right;
    std::string expected;
  } cases[] = {
      {true, 8, 36, 541, "Nome", false, "BT /F2 8 Tf 36.0 541.0 Td (Nome) Tj ET\n"},
      // 8 x (4 x 0.556 + 0.28) = 20.032 to the left of the edge.
      {false, 8, 559, 100, "1.234", true, "BT /F1 8 Tf 539.0 100.0 Td (1.234) Tj ET\n"},
      {false, 10, 100, 22, "a b", true, "BT /F1 10 Tf 84.8 22.0 Td (a b) Tj ET\n"},
      {false, 7, 806, 22, "", true, "BT /F1 7 Tf 806.0 22.0 Td () Tj ET\n"},
      {false, 7.5f, 36, 0.04, "x", false, "BT /F1 7.5 Tf 36.0 0.0 Td (x) Tj ET\n"},
      // String delimiters are escaped, so no name ends the string early.
      {false, 8, 36, 50, "a(b)c\\d)", false, "BT /F1 8 Tf 36.0 50.0 Td (a\\(b\\)c\\\\d\\)) Tj ET\n"},
      // Latin-1 takes one byte each; the dashes and curly quotes their ASCII
      // forms; anything else (controls, other scripts, the ellipsis, the
      // euro sign, invalid bytes) a "?".
      {false, 8, 36, 50, "ação\u00a0ÿ", false, "BT /F1 8 Tf 36.0 50.0 Td (a\xE7\xE3o\xA0\xFF) Tj ET\n"},
      {false, 8, 36, 50, "\u2014\u2013\u2018\u2019\u201c\u201d", false, "BT /F1 8 Tf 36.0 50.0 Td (--''\"\") Tj ET\n"},
      {false, 8, 36, 50, "日本 ☃…€\x7f\n\t\xff\u2015", false, "BT /F1 8 Tf 36.0 50.0 Td (?? \?\?\?\?\?\?\?\?) Tj ET\n"},
  };
  for (const auto& c : cases) {
    std::string content = "x";
    draw_pdf_text(content, c.bold, c.size, c.x, c.y, c.text, c.right);
    EXPECT_EQ(content, "x" + c.expected) << c.text;
  }
}

TEST(PdfTextTest, FitsTextToCharacters) {
  struct Case {
    std::string text;
    size_t max;
    std::string expected;
  } cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abc..."},
      {"ããããããã", 6, "ããã..."},  // characters, not bytes
      {"ããããããã", 7, "ããããããã"},
      {"abcd", 3, "..."},
      {"abcd", 0, "..."},
      {"", 0, ""},
      {"(o PDF mostra as primeiras 20.000 linhas)", 34, "(o PDF mostra as primeiras 20.0..."},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_pdf_text(c.text, c.max), c.expected) << c.text << " " << c.max;
}

// Checks what a reader relies on to find the objects: every cross-reference
// entry is 20 bytes and points at its object, startxref points at the table,
// and each stream's /Length is its byte count. Returns what is wrong, or "".
std::string check_pdf_structure(const std::string& pdf) {
  if (pdf.rfind("%PDF-1.4\n", 0) != 0) return "no header";
  const size_t sx = pdf.rfind("startxref\n");
  if (sx == std::string::npos) return "no startxref";
  const size_t xref = std::stoull(pdf.substr(sx + 10));
  if (pdf.compare(xref, 5, "xref\n") != 0) return "startxref does not point at xref";
  size_t at = xref + 5;
  if (pdf.compare(at, 2, "0 ") != 0) return "no subsection";
  const size_t eol = pdf.find('\n', at);
  const size_t entries = std::stoull(pdf.substr(at + 2, eol - at - 2));
  at = eol + 1;
  if (pdf.compare(at, 20, "0000000000 65535 f \n") != 0) return "bad free entry";
  for (size_t k = 1; k < entries; ++k) {
    const std::string entry = pdf.substr(at + 20 * k, 20);
    if (entry.size() != 20 || entry.compare(10, 10, " 00000 n \n") != 0) return "bad entry " + std::to_string(k);
    const size_t offset = std::stoull(entry.substr(0, 10));
    const std::string head = std::to_string(k) + " 0 obj\n";
    if (pdf.compare(offset, head.size(), head) != 0) return "entry " + std::to_string(k) + " misses its object";
  }
  if (pdf.compare(at + 20 * entries, 8, "trailer\n") != 0) return "no trailer after the table";
  if (pdf.find("/Size " + std::to_string(entries) + " ") == std::string::npos) return "bad /Size";
  for (size_t p = pdf.find("/Length "); p != std::string::npos; p = pdf.find("/Length ", p + 1)) {
    const size_t length = std::stoull(pdf.substr(p + 8));
    const size_t data = pdf.find(">>\nstream\n", p) + 10;
    if (pdf.compare(data + length, 9, "endstream") != 0) return "a stream's /Length is wrong";
  }
  if (pdf.size() < 6 || pdf.compare(pdf.size() - 6, 6, "%%EOF\n") != 0) return "no %%EOF";
  return "";
}

std::string pdf_bytes(const Report& report) {
  StringSink sink;
  export_pdf_report(report, sink);
  return sink.text;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(PdfReportTest, HostileNamesMakeAValidFileThatReadsBack) {
  UtcTime utc;
  TestReport t(hostile_tree(), ReportFormat::Pdf, [](ExportOptions& o, Preferences&) {
    o.extensoes = true;
    o.maiores = true;
  });
  t.report().generated_at = testing::kTime;
  TempTree tmp;
  const std::string path = tmp.path("relatório (1).pdf");
  ASSERT_TRUE(export_report(t.report(), ReportFormat::Pdf, path));
  const std::string bytes = read_whole_file(path, 1 << 24).value();
  EXPECT_EQ(check_pdf_structure(bytes), "");

  const auto check = run_program({"qpdf", "--check", path});
  EXPECT_EQ(check.status, 0) << check.output << check.errors;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos) << check.output;

  const auto text = run_program({"pdftotext", "-layout", path, "-"});
  ASSERT_EQ(text.status, 0) << text.errors;
  const char* const names_and_labels[] = {
      "Tarnwick - /dados/cópia (2) - gerado em 14/11/2023 22:13", "Nome", "Tamanho", "% pai", "Modificado",
      "praia (1) \\ [final].jpg", "aspas 'simples' \"duplas\".png", "relatório ñ.pdf", "??? ?.txt",
      "'; DROP TABLE itens; --", "=HYPERLINK(\"x\").xlsx", "linha?quebra?.txt", "ruim??.bin",
      "endstream endobj %%EOF xref.txt", "14/11/2023", "Página 1 de 1", "Extensões", ".jpg", "(sem extensão)",
      "Maiores arquivos", "/dados/cópia (2)/fotos/praia (1) \\ [final].jpg"};
  for (const char* expected : names_and_labels) {
    EXPECT_NE(text.output.find(expected), std::string::npos) << expected << "\n" << text.output;
  }
  // The totals of the start folder and of a folder, in the unit the report uses.
  EXPECT_NE(text.output.find(format_size(t.tree().size(0), SizeUnit::Auto)), std::string::npos);
  EXPECT_NE(text.output.find(format_size(4500000, SizeUnit::Auto)), std::string::npos);
  // Dates in the lines follow the user's date format, without the time.
  EXPECT_NE(bytes.find("(14/11/2023) Tj"), std::string::npos);
  EXPECT_EQ(bytes.find("(14/11/2023 22:13) Tj"), std::string::npos);
  // A missing time prints as the WinAnsi form of its dash.
  EXPECT_NE(bytes.find("(-) Tj"), std::string::npos);
  // Folders are bold, files regular; indentation is three spaces a level.
  EXPECT_NE(bytes.find("/F2 8 Tf 36.0 517.0 Td (   fotos) Tj"), std::string::npos);
  EXPECT_NE(bytes.find("/F1 8 Tf 36.0 505.0 Td (      praia \\(1\\) \\\\ [final].jpg) Tj"), std::string::npos);
}

// A tree of a start folder with `files` files: a report of files + 1 lines.
testing::BuiltTree flat_tree(size_t files) {
  std::vector<Item> items;
  for (size_t i = 0; i < files; ++i) items.push_back({"f" + std::to_string(i), 1000 + i, testing::kTime});
  return build_tree(items);
}

TEST(PdfReportTest, PagesFollowTheOrientation) {
  struct Case {
    bool landscape;
    size_t files;
    const char* media_box;
    size_t pages;
    const char* last_row_y;  // of a full first page
  } cases[] = {
      {true, 39, "/MediaBox [0 0 842 595]", 1, "61.0"},
      {true, 40, "/MediaBox [0 0 842 595]", 2, "61.0"},  // 41 rows
      {false, 60, "/MediaBox [0 0 595 842]", 1, "56.0"},
      {false, 61, "/MediaBox [0 0 595 842]", 2, "56.0"},
  };
  for (const auto& c : cases) {
    TestReport t(flat_tree(c.files), ReportFormat::Pdf,
                 [&](ExportOptions&, Preferences& p) { p.pdf_paisagem = c.landscape; });
    const std::string pdf = pdf_bytes(t.report());
    SCOPED_TRACE(std::to_string(c.files) + (c.landscape ? " landscape" : " portrait"));
    EXPECT_EQ(check_pdf_structure(pdf), "");
    EXPECT_EQ(count_of(pdf, c.media_box), c.pages);
    EXPECT_NE(pdf.find("/Count " + std::to_string(c.pages) + " "), std::string::npos);
    const std::string n = std::to_string(c.pages);
    for (size_t p = 1; p <= c.pages; ++p)
      EXPECT_EQ(count_of(pdf, "(P\xE1gina " + std::to_string(p) + " de " + n + ") Tj"), 1u);
    // The last row of the first page: the smallest file, first-page rows end here.
    EXPECT_NE(pdf.find("/F1 8 Tf 36.0 " + std::string(c.last_row_y) + " Td ("), std::string::npos);
  }
}

TEST(PdfReportTest, LinesBeyondTwentyThousandAreNoted) {
  struct Case {
    size_t files;
    bool landscape;
    const char* note;  // nullptr: no note
    size_t pages;
  } cases[] = {
      {19'999, true, nullptr, 500},
      {20'000, true, "(\\(o PDF mostra as primeiras 20.000 linhas\\)) Tj", 501},
      // The 41-character note is cut like any name longer than 34 characters.
      {20'000, false, "(\\(o PDF mostra as primeiras 20.0...) Tj", 328},
  };
  for (const auto& c : cases) {
    TestReport t(flat_tree(c.files), ReportFormat::Pdf,
                 [&](ExportOptions&, Preferences& p) { p.pdf_paisagem = c.landscape; });
    const std::string pdf = pdf_bytes(t.report());
    SCOPED_TRACE(c.files);
    EXPECT_EQ(check_pdf_structure(pdf), "");
    EXPECT_NE(pdf.find("/Count " + std::to_string(c.pages) + " "), std::string::npos);
    EXPECT_EQ(pdf.find("primeiras") != std::string::npos, c.note != nullptr);
    if (c.note) {
      const size_t at = pdf.find(c.note);
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(pdf.rfind("BT /F2 8 ", at), pdf.rfind("BT ", at));  // bold
    }
    // The smallest file is the last line: printed in the first case only.
    EXPECT_EQ(pdf.find(" f0) Tj") != std::string::npos, c.note == nullptr);
  }
}

TEST(PdfReportTest, OptionalPartsAndAnEmptyReport) {
  UtcTime utc;
  TempTree tmp;
  // Without the summary there is no title; the header keeps its place.
  {
    TestReport t(hostile_tree(), ReportFormat::Pdf, [](ExportOptions& o, Preferences&) {
      o.resumo = false;
      o.extensoes = true;
    });
    const std::string pdf = pdf_bytes(t.report());
    EXPECT_EQ(pdf.find("Tarnwick"), std::string::npos);
    EXPECT_NE(pdf.find("BT /F2 8 Tf 36.0 541.0 Td (Nome) Tj ET"), std::string::npos);
    // The extension block ends the document when there are no largest files.
    const size_t block = pdf.find(std::string("(Extens\xF5") + "es) Tj");
    ASSERT_NE(block, std::string::npos);
    EXPECT_EQ(pdf.find("Maiores"), std::string::npos);
    std::string drawn;
    draw_pdf_text(drawn, false, 8, 36, 0, t.report().extension_rows.back().name, false);
    const std::string last_ext = drawn.substr(drawn.find('('), drawn.rfind(')') - drawn.find('(') + 1) + " Tj";
    const size_t last = pdf.find(last_ext, block);
    ASSERT_NE(last, std::string::npos) << last_ext;
    EXPECT_EQ(pdf.find("/F1 8 Tf 36.0", last), std::string::npos);
  }
  // Without sizes in units the cells hold plain bytes.
  {
    TestReport t(hostile_tree(), ReportFormat::Pdf, [](ExportOptions& o, Preferences&) { o.unidades = false; });
    const std::string pdf = pdf_bytes(t.report());
    EXPECT_NE(pdf.find("(" + std::to_string(t.tree().size(0)) + ") Tj"), std::string::npos);
    EXPECT_NE(pdf.find("(100,0) Tj"), std::string::npos);
    EXPECT_EQ(pdf.find(" %) Tj"), std::string::npos);
  }
  // A report without lines is one page with the title, header and footer.
  {
    TestReport t(hostile_tree(), ReportFormat::Pdf);
    t.report().lines.clear();
    const std::string path = tmp.path("vazio.pdf");
    ASSERT_TRUE(export_report(t.report(), ReportFormat::Pdf, path));
    const std::string pdf = read_whole_file(path, 1 << 20).value();
    EXPECT_EQ(check_pdf_structure(pdf), "");
    EXPECT_NE(pdf.find("/Count 1 /Kids [5 0 R]"), std::string::npos);
    EXPECT_NE(pdf.find("(P\xE1gina 1 de 1) Tj"), std::string::npos);
    const auto check = run_program({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output << check.errors;
  }
}

}  // namespace
}  // namespace tarnwick
