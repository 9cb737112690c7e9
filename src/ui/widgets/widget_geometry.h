// The decisions behind the shared widgets, apart from drawing: where a line
// of text is cut, how much of a share bar is filled, and how a name from the
// disk is made safe to show on one line. No toolkit type appears here, so
// these run and are tested with any measuring function.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Width of a text in some font and size.
using MeasureText = std::function<float(std::string_view)>;

// What a one-line painter shows of `text` in `width`: the text itself when it
// fits and holds no line break; otherwise the longest start that fits
// followed by "…", cut at a UTF-8 character boundary and never past the first
// line break. A width below the width of "…" still gives "…" (the painter's
// clip hides what does not fit). An empty text stays empty.
std::string elide_line(std::string_view text, float width, const MeasureText& measure);

// Where a line of text too long for its room is cut: at its end, or, for a
// path, so that its end stays (elide_path).
enum class TextCut : uint8_t { AtEnd, KeepingTheEnd };

// The most bytes of one text handed to the toolkit in one drawing call. The
// renderer numbers at most 65,536 vertices at a time, four a character, and
// a text wrapped over lines makes every line, in view or not: a longer name,
// path or message would end the program (at about 16,000 characters). Far
// more than a window shows of one text.
inline constexpr size_t kDrawnTextLimit = 8192;

// `text` as one drawing call takes it: whole up to kDrawnTextLimit bytes,
// else cut there (cut_text: at a character boundary, followed by "…").
// Measure what `view` gives, not the text it came from, so that the room
// kept fits what is drawn. Views `text` when it is whole: keep it alive.
class BoundedText {
 public:
  explicit BoundedText(std::string_view text);
  // The same for a text that will be cut as `cut` says: a path too long
  // keeps its end (cut_text_start), after its first `lead` bytes.
  BoundedText(std::string_view text, TextCut cut, size_t lead = 0);
  BoundedText(const BoundedText&) = delete;
  BoundedText& operator=(const BoundedText&) = delete;
  std::string_view view() const { return view_; }
  const char* begin() const { return view_.data(); }
  const char* end() const { return view_.data() + view_.size(); }

 private:
  std::string cut_;
  std::string_view view_;
};

// What a one-line painter shows of a path in `width`: the path itself when
// it fits; otherwise "…" and the longest end of it that fits beside it
// ("…dos/fotos/d07"), since the end is what tells a path from its
// neighbours: two copies of one file differ in their folders, not in their
// name nor in the start they share. The first `lead` bytes, a label before
// the path ("12 KB   01/02/2024 10:00   /srv/…"), stay whole before "…"; when
// the label leaves no room for "…", the line is cut at its end. Cut at UTF-8
// character boundaries; a text holding a line break is cut as elide_line
// cuts it.
std::string elide_path(std::string_view path, float width, const MeasureText& measure, size_t lead = 0);

// Texts on one line, left to right, each `gaps[i]` after the end of the one
// before it (gaps[0] from the line's start), cut at `width`, where the
// window ends: the first text that runs past it is cut at its end with "…";
// one that would start too near the edge for that shows as "…" alone, moved
// left into its gap, or, when even the gap is too narrow, the text before
// it gives up its end to "…". Each piece is the text shown (empty: hidden
// past the edge) and where it starts; so nothing is cut by the edge without
// "…" saying so.
struct RowPiece {
  std::string text;
  float x = 0;
  bool operator==(const RowPiece&) const = default;
};
std::vector<RowPiece> fit_row(std::span<const std::string_view> texts, std::span<const float> gaps, float width,
                              const MeasureText& measure);

// The share bar's strip: at least `min_width` wide (40 points at the zoom in
// force) however narrow the cell, and the width of its filled part. The
// fraction is clamped to 0..1 and NaN counts as 0: an empty folder's share
// is 0/0.
struct ShareBarGeometry {
  float width = 0;
  float filled = 0;
};
ShareBarGeometry share_bar_geometry(float available_width, float fraction, float min_width = 40.0f);

// The width of a table's column of names beside a column of paths that
// takes what the other columns leave. The names keep the room the widest of
// them needs (`widest`: the widest name in view, measured in the font it is
// drawn in; `extra`: the icon and padding of a name cell beside it), never
// less than `least`, the column's own width; but at most half the room the
// two columns share, and never so much that the paths get less than
// `path_least`: a path is what tells rows of one name apart. When the table
// is too narrow for that, the names keep `least` (the table scrolls
// sideways). In pixels.
struct NameColumnRoom {
  float shared = 0;      // the table's width less the other columns'
  float least = 0;       // the name column's own width
  float path_least = 0;  // what the column of paths keeps
  float extra = 0;       // a name cell's room besides its text
};
float name_column_width(float widest, const NameColumnRoom& room);

// A name or message from the disk as one line of text: invalid UTF-8 and
// every control character (C0, DEL and C1, line feeds and tabs included)
// become U+FFFD, so a name holding a line feed cannot pass for two entries
// of a list.
std::string one_line_text(std::string_view bytes);

// What a number field holds: a value from `min` to `max` with `decimals`
// decimals (0: whole numbers).
struct NumberRange {
  double min = 0;
  double max = 0;
  unsigned decimals = 0;
};

// A number field's text: the decimals after a comma, as the rest of the
// interface writes them, but without digit grouping, so that what the field
// shows can be typed back as it is ("1,5", "0,00", "36500").
std::string number_field_text(double value, unsigned decimals);

// What typing `text` into a number field stores, `start` being the value the
// field held when the typing began. A comma or a point is the decimal mark;
// when the text holds several, the last one is and the others group digits
// ("1.500,25" and "1,500.25" both read 1500.25). An "e" gives a power of ten.
// A leading "+", "*" or "/" works on `start` ("+-5" subtracts; "/0" leaves
// it). The result is rounded to the decimals and clamped to the range, an
// infinite one to its end. Nothing when the text holds no number or the
// result is not a number ("*1e400" on 0): the field keeps what it holds.
std::optional<double> typed_number(std::string_view text, double start, const NumberRange& range);

// A value as the field stores it: rounded to the decimals and clamped to the
// range; not a number gives the minimum.
double fit_number(double value, const NumberRange& range);

}  // namespace tarnwick
