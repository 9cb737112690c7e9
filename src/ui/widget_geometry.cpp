/*
 * Cuts a line of text to a width with a trailing ellipsis, sizes a share bar's strip and its
 * filled part, and turns raw name bytes into one printable line. Text width comes from the
 * caller's measuring function, so elide_line calls it once for text that fits and otherwise about
 * log2(character count) times plus once for the ellipsis.
 */
#include "widget_geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "winutil.h"

namespace tarnwick {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// A byte of the form 10xxxxxx continues a UTF-8 character, so an offset resting on one falls
// inside a character and is never a cut point.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string elide_line(std::string_view text, float width, const MeasureText& measure) {
  if (text.empty()) return {};
  bool cut = false;
  // Everything from the first CR or LF on is dropped, and `cut` forces the ellipsis even when that
  // first line fits.
  if (const size_t br = text.find_first_of("\r\n"); br != std::string_view::npos) {
    text = text.substr(0, br);
    cut = true;
  }
  width = std::max(0.0f, width);
  if (!cut && measure(text) <= width) return std::string(text);

  // Offsets where a character ends; the answer is the last one whose prefix
  // fits beside the ellipsis. Prefix widths only grow, so bisect.
  std::vector<size_t> ends;
  // For "añ" (bytes a, C3, B1): i=1 starts ñ and is pushed, i=2 is a continuation and skipped, i=3
  // is the end, so ends = {1, 3}.
  for (size_t i = 1; i <= text.size(); ++i)
    if (i == text.size() || !is_continuation(text[i])) ends.push_back(i);
  // `room` goes negative when the width is below the ellipsis; then no prefix fits, `lo` stays 0
  // and the result is the ellipsis alone.
  const float room = width - measure(kEllipsis);
  size_t lo = 0, hi = ends.size();  // ends[0 .. lo) fit; ends[hi ..) do not
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (measure(text.substr(0, ends[mid])) <= room)
      lo = mid + 1;
    else
      hi = mid;
  }
  // With lo == 0 not even the first character fits, so the prefix is empty.
  std::string line(text.substr(0, lo == 0 ? 0 : ends[lo - 1]));
  line += kEllipsis;
  return line;
}

ShareBarGeometry share_bar_geometry(float available_width, float fraction, float min_width) {
  if (std::isnan(fraction)) fraction = 0.0f;
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  ShareBarGeometry bar;
  bar.width = std::isnan(available_width) ? min_width : std::max(min_width, available_width);
  bar.filled = fraction * bar.width;
  return bar;
}

std::string one_line_text(std::string_view bytes) {
  const std::string valid = display_text(bytes);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    if (c < 0x20 || c == 0x7F) {
      out += kReplacement;
    } else if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
      out += kReplacement;  // U+0080..U+009F
      ++i;
    } else {
      out += valid[i];
    }
  }
  return out;
}

}  // namespace tarnwick
