// The PDF report: a small PDF 1.4 generator of our own. One uncompressed
// content stream per page, text placed at computed coordinates.
//
// The file is streamed: only one page's content is held at a time, and the
// byte offsets that the cross-reference table needs are counted as the bytes
// go out.
#include "reports/report_pdf.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "base/format.h"
#include "base/invariant.h"
#include "reports/report_writers.h"

namespace tarnwick {
namespace {

// Lines printed at most; a note row says when the report has more.
constexpr size_t kMaxPrintedLines = 20'000;
constexpr double kLeft = 36.0;
constexpr double kFooterY = 22.0;

struct PdfGeometry {
  int width = 0;
  int height = 0;
  double right = 0;  // right edge of the last column
  size_t rows_per_page = 1;
  size_t name_chars = 0;
  size_t title_chars = 0;
};

// The quotients are taken in 32-bit floating point and truncated, which
// fixes the row and character counts of both orientations.
PdfGeometry geometry(bool landscape) {
  PdfGeometry g;
  g.width = landscape ? 842 : 595;
  g.height = landscape ? 595 : 842;
  g.right = g.width - 36;
  const float w = static_cast<float>(g.width), h = static_cast<float>(g.height);
  g.rows_per_page = std::max<size_t>(1, static_cast<size_t>((h - 106.0f) / 12.0f));
  g.name_chars = static_cast<size_t>((w - 437.0f) / 4.6f);
  g.title_chars = static_cast<size_t>((w - 72.0f) / 5.2f);
  return g;
}

// Right edges of the six number columns, as offsets from the page's right edge.
constexpr double kColumnOffsets[6] = {290, 220, 160, 112, 62, 0};
const char* const kColumnLabels[6] = {"Tamanho", "Alocado", "Arquivos", "Pastas", "% pai", "Modificado"};

// Decodes the UTF-8 character at `i` and moves past it; an invalid byte is
// one U+FFFD.
char32_t next_char(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  char32_t cp = 0;
  if (b < 0x80) {
    ++i;
    return b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, cp = b & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  const char32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

char winansi_byte(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  switch (c) {
    case 0x2013:
    case 0x2014:
      return '-';
    case 0x2018:
    case 0x2019:
      return '\'';
    case 0x201C:
    case 0x201D:
      return '"';
    default:
      return '?';
  }
}

double char_width(char b) {
  switch (b) {
    case ' ':
    case ',':
    case '.':
    case '/':
    case ':':
      return 0.28;
    default:
      return (b >= '0' && b <= '9') ? 0.556 : 0.62;
  }
}

// Locale-independent: a decimal comma would break the file.
void append_fixed1(std::string& out, double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  out.append(buf, r.ptr);
}

void append_shortest(std::string& out, float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// One printed row: a name and six cells (size, allocated, files, folders,
// share, modified), any of them possibly empty.
struct PdfRow {
  std::string name;
  bool bold = false;
  std::string cells[6];
};

// The rows of the document, made one at a time on request: the report's
// lines (at most kMaxPrintedLines), the note on the lines left out, the
// extension table and the largest files.
class PdfRows {
 public:
  PdfRows(const Report& report, size_t name_chars) : report_(report), name_chars_(name_chars) {
    printed_ = std::min(report.lines.size(), kMaxPrintedLines);
    note_ = report.lines.size() > kMaxPrintedLines ? 1 : 0;
    extensions_ = report.extension_rows.empty() ? 0 : 2 + report.extension_rows.size();
    largest_ = report.largest_files.empty() ? 0 : 2 + report.largest_files.size();
  }

  size_t count() const { return printed_ + note_ + extensions_ + largest_; }

  PdfRow row(size_t i) const {
    if (i < printed_) return line_row(report_.lines[i]);
    i -= printed_;
    if (i < note_) return note_row();
    i -= note_;
    if (i < extensions_) {
      if (i < 2) return heading_row(i, "Extensões");
      const ReportExtensionRow& e = report_.extension_rows[i - 2];
      PdfRow r;
      r.name = e.name;
      r.cells[0] = size_text(e.size);
      r.cells[1] = size_text(e.allocated);
      r.cells[2] = std::to_string(e.files);
      return r;
    }
    i -= extensions_;
    if (i < 2) return heading_row(i, "Maiores arquivos");
    const ReportLine& file = report_.largest_files[i - 2];
    PdfRow r;
    r.name = report_line_path(report_, file);
    r.cells[0] = size_text(file.size);
    r.cells[1] = size_text(file.allocated);
    return r;
  }

 private:
  PdfRow line_row(const ReportLine& line) const {
    // Only the first name_chars characters can show, so a deep line's
    // indentation is not built beyond them (the cut text is the same).
    const size_t indent = std::min<uint64_t>(uint64_t{3} * line.level, name_chars_ + 1);
    ReportCells c = format_report_row_cells(report_.options.unidades, line,
                                            std::string(indent, ' ') + report_line_name(report_, line));
    PdfRow r;
    r.name = std::move(c.name);
    r.bold = line.is_folder;
    r.cells[0] = std::move(c.size);
    r.cells[1] = std::move(c.allocated);
    r.cells[2] = std::move(c.files);
    r.cells[3] = std::move(c.folders);
    r.cells[4] = std::move(c.share);
    r.cells[5] = format_date_setting(line.modified);  // the user's date format, unlike the other formats
    return r;
  }

  PdfRow note_row() const {
    PdfRow r;
    r.name = "(o PDF mostra as primeiras " + format_count(kMaxPrintedLines) + " linhas)";
    r.bold = true;
    return r;
  }

  // An empty bold row, then the bold heading.
  static PdfRow heading_row(size_t i, const char* heading) {
    PdfRow r;
    r.bold = true;
    if (i == 1) r.name = heading;
    return r;
  }

  std::string size_text(uint64_t bytes) const {
    return report_.options.unidades ? format_size(bytes, SizeUnit::Auto) : std::to_string(bytes);
  }

  const Report& report_;
  size_t name_chars_;
  size_t printed_ = 0, note_ = 0, extensions_ = 0, largest_ = 0;
};

// Counts what goes through, for the cross-reference offsets.
class CountingSink {
 public:
  explicit CountingSink(ByteSink& out) : out_(out) {}
  void write(std::string_view bytes) {
    out_.write(bytes);
    offset_ += bytes.size();
  }
  uint64_t offset() const { return offset_; }

 private:
  ByteSink& out_;
  uint64_t offset_ = 0;
};

std::string page_content(const Report& report, const PdfGeometry& g, const PdfRows& rows, size_t page,
                         size_t page_count) {
  std::string c;
  const double h = g.height;
  if (report.options.resumo)
    draw_pdf_text(c, true, 10, kLeft, h - 36, fit_pdf_text(report_title(report), g.title_chars), false);
  draw_pdf_text(c, false, 7, g.right, kFooterY,
                "Página " + std::to_string(page + 1) + " de " + std::to_string(page_count), true);
  draw_pdf_text(c, true, 8, kLeft, h - 54, "Nome", false);
  for (int k = 0; k < 6; ++k) draw_pdf_text(c, true, 8, g.right - kColumnOffsets[k], h - 54, kColumnLabels[k], true);
  const size_t first = page * g.rows_per_page;
  const size_t last = std::min(rows.count(), first + g.rows_per_page);
  for (size_t i = first; i < last; ++i) {
    const PdfRow r = rows.row(i);
    const double y = h - 66 - 12.0 * static_cast<double>(i - first);
    draw_pdf_text(c, r.bold, 8, kLeft, y, fit_pdf_text(r.name, g.name_chars), false);
    for (int k = 0; k < 6; ++k) draw_pdf_text(c, false, 8, g.right - kColumnOffsets[k], y, r.cells[k], true);
  }
  return c;
}

std::string offset10(uint64_t v) {
  std::string s = std::to_string(v);
  return std::string(s.size() < 10 ? 10 - s.size() : 0, '0') + s;
}

}  // namespace

void draw_pdf_text(std::string& content, bool bold, float font_size, double x, double y, std::string_view text,
                   bool right_aligned) {
  std::string bytes;
  bytes.reserve(text.size());
  double width = 0;
  for (size_t i = 0; i < text.size();) {
    const char b = winansi_byte(next_char(text, i));
    bytes.push_back(b);
    width += char_width(b);
  }
  if (right_aligned) x -= width * font_size;
  content += bold ? "BT /F2 " : "BT /F1 ";
  append_shortest(content, font_size);
  content += " Tf ";
  append_fixed1(content, x);
  content += ' ';
  append_fixed1(content, y);
  content += " Td (";
  for (char b : bytes) {
    if (b == '(' || b == ')' || b == '\\') content += '\\';
    content += b;
  }
  content += ") Tj ET\n";
}

std::string fit_pdf_text(std::string_view text, size_t max_chars) {
  size_t count = 0;
  size_t cut = 0;  // byte offset after the first max_chars - 3 characters
  const size_t keep = max_chars > 3 ? max_chars - 3 : 0;
  for (size_t i = 0; i < text.size();) {
    next_char(text, i);
    ++count;
    if (count == keep) cut = i;
    if (count > max_chars) return std::string(text.substr(0, cut)) + "...";
  }
  return std::string(text);
}

void export_pdf_report(const Report& report, ByteSink& sink) {
  invariant(report.preferences != nullptr, "report without preferences");
  const PdfGeometry g = geometry(report.preferences->pdf_paisagem);
  const PdfRows rows(report, g.name_chars);
  const size_t page_count = std::max<size_t>(1, (rows.count() + g.rows_per_page - 1) / g.rows_per_page);
  const size_t object_count = 4 + 2 * page_count;

  CountingSink out(sink);
  std::vector<uint64_t> offsets;
  offsets.reserve(object_count);
  auto object = [&](std::string_view body) {
    offsets.push_back(out.offset());
    out.write(std::to_string(offsets.size()) + " 0 obj\n");
    out.write(body);
    out.write("\nendobj\n");
  };

  out.write("%PDF-1.4\n");
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (size_t k = 0; k < page_count; ++k) {
    if (k) kids += ' ';
    kids += std::to_string(5 + 2 * k) + " 0 R";
  }
  object("<< /Type /Pages /Count " + std::to_string(page_count) + " /Kids [" + kids + "] >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  const std::string media = std::to_string(g.width) + " " + std::to_string(g.height);
  for (size_t k = 0; k < page_count; ++k) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + media +
           "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " + std::to_string(6 + 2 * k) + " 0 R >>");
    const std::string content = page_content(report, g, rows, k, page_count);
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }

  // Every entry is exactly 20 bytes, as readers locate them by arithmetic.
  const uint64_t xref = out.offset();
  std::string table = "xref\n0 " + std::to_string(object_count + 1) + "\n0000000000 65535 f \n";
  for (uint64_t off : offsets) table += offset10(off) + " 00000 n \n";
  out.write(table);
  out.write("trailer\n<< /Size " + std::to_string(object_count + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n");
}

}  // namespace tarnwick
