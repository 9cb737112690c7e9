// The text primitives of the PDF report (report_writers.h has the writer).
//
// The file uses only the standard fonts Helvetica and Helvetica-Bold with the
// WinAnsi encoding and embeds nothing, so widths are estimated and every
// character outside WinAnsi prints as "?". Both functions are pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// Appends one text object and a line feed to a page's content stream:
// "BT /F{1 or 2} {size} Tf {x} {y} Td ({text}) Tj ET". The UTF-8 text is
// written one WinAnsi byte per character, with "(", ")" and "\" escaped, so
// no name can end the string early. With `right_aligned`, x is where the
// text ends (by the width estimate) instead of where it begins.
void draw_pdf_text(std::string& content, bool bold, float font_size, double x, double y, std::string_view text,
                   bool right_aligned);

// The text unchanged when it holds at most `max_chars` characters (Unicode
// scalar values); otherwise its first max_chars - 3 characters and "...", or
// "..." alone when max_chars is 3 or less.
std::string fit_pdf_text(std::string_view text, size_t max_chars);

}  // namespace tarnwick
