#include "ui/widgets/widget_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "base/text.h"
#include "base/winutil.h"

namespace tarnwick {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

BoundedText::BoundedText(std::string_view text) : view_(text) {
  if (text.size() <= kDrawnTextLimit) return;
  cut_ = cut_text(text, kDrawnTextLimit);
  view_ = cut_;
}

BoundedText::BoundedText(std::string_view text, TextCut cut, size_t lead) : view_(text) {
  if (text.size() <= kDrawnTextLimit) return;
  if (cut == TextCut::KeepingTheEnd && lead < kDrawnTextLimit / 2) {
    cut_ = text.substr(0, lead);
    cut_ += cut_text_start(text.substr(lead), kDrawnTextLimit - lead - kEllipsis.size());
  } else {
    cut_ = cut_text(text, kDrawnTextLimit);
  }
  view_ = cut_;
}

namespace {

// The longest start of one line of `text` that fits in `width` beside "…",
// followed by "…", cut at a character boundary.
std::string start_and_ellipsis(std::string_view text, float width, const MeasureText& measure) {
  // Offsets where a character ends; the answer is the last one whose prefix
  // fits beside the ellipsis. Prefix widths only grow, so bisect.
  std::vector<size_t> ends;
  for (size_t i = 1; i <= text.size(); ++i)
    if (i == text.size() || !is_continuation(text[i])) ends.push_back(i);
  const float room = width - measure(kEllipsis);
  size_t lo = 0, hi = ends.size();  // ends[0 .. lo) fit; ends[hi ..) do not
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (measure(text.substr(0, ends[mid])) <= room)
      lo = mid + 1;
    else
      hi = mid;
  }
  std::string line(text.substr(0, lo == 0 ? 0 : ends[lo - 1]));
  line += kEllipsis;
  return line;
}

}  // namespace

std::string elide_line(std::string_view text, float width, const MeasureText& measure) {
  if (text.empty()) return {};
  bool cut = false;
  if (const size_t br = text.find_first_of("\r\n"); br != std::string_view::npos) {
    text = text.substr(0, br);
    cut = true;
  }
  width = std::max(0.0f, width);
  if (!cut && measure(text) <= width) return std::string(text);
  return start_and_ellipsis(text, width, measure);
}

std::string elide_path(std::string_view text, float width, const MeasureText& measure, size_t lead) {
  if (text.empty()) return {};
  if (text.find_first_of("\r\n") != std::string_view::npos) return elide_line(text, width, measure);
  width = std::max(0.0f, width);
  if (measure(text) <= width) return std::string(text);
  lead = std::min(lead, text.size());
  const std::string_view head = text.substr(0, lead), path = text.substr(lead);
  const float room = width - measure(head) - measure(kEllipsis);
  if (room < 0 || path.empty()) return start_and_ellipsis(text, width, measure);

  std::vector<size_t> starts;  // where each character of the path begins, then its end
  for (size_t i = 0; i < path.size(); ++i)
    if (!is_continuation(path[i])) starts.push_back(i);
  starts.push_back(path.size());
  // End widths only shrink as the start moves on: the first start whose end
  // fits gives the longest end. starts.back(), the empty end, always fits.
  size_t lo = 0, hi = starts.size() - 1;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (measure(path.substr(starts[mid])) <= room)
      hi = mid;
    else
      lo = mid + 1;
  }
  std::string line(head);
  line += kEllipsis;
  line += path.substr(starts[lo]);
  return line;
}

std::vector<RowPiece> fit_row(std::span<const std::string_view> texts, std::span<const float> gaps, float width,
                              const MeasureText& measure) {
  std::vector<RowPiece> pieces(texts.size());
  const float ellipsis = measure(kEllipsis);
  float x = 0, end = 0;  // where the text before starts and ends
  for (size_t i = 0; i < texts.size(); ++i) {
    const float start = end + (i < gaps.size() ? gaps[i] : 0.0f);
    const float own = measure(texts[i]);
    if (start + own <= width) {
      pieces[i] = {std::string(texts[i]), start};
      x = start;
      end = start + own;
      continue;
    }
    if (width - start >= ellipsis) {
      pieces[i] = {start_and_ellipsis(texts[i], width - start, measure), start};
    } else if (i > 0 && width - end >= ellipsis) {
      // No room after the gap: "…" moves into it, against the edge.
      pieces[i] = {std::string(kEllipsis), width - ellipsis};
    } else if (i > 0) {
      // The text before ends too near the edge to leave room for "…":
      // it gives up its end.
      pieces[i - 1].text = start_and_ellipsis(texts[i - 1], width - x, measure);
    } else {
      pieces[i] = {std::string(kEllipsis), start};  // narrower than "…": the clip hides the rest
    }
    break;
  }
  return pieces;
}

float name_column_width(float widest, const NameColumnRoom& room) {
  const float needed = std::ceil(std::max(0.0f, widest) + room.extra);
  const float limit = std::min(room.shared * 0.5f, room.shared - room.path_least);
  return std::max(room.least, std::min(needed, limit));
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

double fit_number(double value, const NumberRange& range) {
  if (std::isnan(value)) return range.min;
  if (std::isfinite(value)) {
    const double scale = std::pow(10.0, range.decimals);
    if (const double scaled = std::round(value * scale); std::isfinite(scaled)) value = scaled / scale;
  }
  return std::clamp(value, range.min, range.max);
}

std::string number_field_text(double value, unsigned decimals) {
  if (value == 0) value = 0;  // no "-0,0"
  char text[400];             // a finite double has at most 309 digits before the point
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                          static_cast<int>(std::min(decimals, 20u)));
  if (error != std::errc()) return {};
  std::string out(text, end);
  if (const size_t point = out.find('.'); point != std::string::npos) out[point] = ',';
  return out;
}

std::optional<double> typed_number(std::string_view text, double start, const NumberRange& range) {
  auto trim = [](std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
  };
  text = trim(text);
  char op = 0;
  if (!text.empty() && (text.front() == '+' || text.front() == '*' || text.front() == '/')) {
    op = text.front();
    text = trim(text.substr(1));
  }
  // The last mark is the decimal one; the others only group digits.
  std::string number;
  const size_t mark = text.find_last_of(",.");
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',' || text[i] == '.') {
      if (i == mark) number.push_back('.');
    } else {
      number.push_back(text[i]);
    }
  }
  // Like the C library's reading, the longest start that is a number counts
  // ("1e" is 1), but in no locale's way: a comma never ends it.
  double typed = 0;
  const char* first = number.data();
  const auto [end, error] = std::from_chars(first, first + number.size(), typed, std::chars_format::general);
  if (error == std::errc::invalid_argument) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    const std::string_view read(first, static_cast<size_t>(end - first));
    const size_t e = read.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < read.size() && read[e + 1] == '-';
    typed = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (read.starts_with('-')) typed = -typed;
  }
  double result = typed;
  if (op == '+') result = start + typed;
  if (op == '*') result = start * typed;
  if (op == '/') result = typed == 0 ? start : start / typed;
  if (std::isnan(result)) return std::nullopt;
  return fit_number(result, range);
}

}  // namespace tarnwick
