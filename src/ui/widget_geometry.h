// The decisions behind the shared widgets, apart from drawing: where a line
// of text is cut, how much of a share bar is filled, and how a name from the
// disk is made safe to show on one line. No toolkit type appears here, so
// these run and are tested with any measuring function.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarnwick {

// Width of a text in some font and size.
using MeasureText = std::function<float(std::string_view)>;

// What a one-line painter shows of `text` in `width`: the text itself when it
// fits and holds no line break; otherwise the longest start that fits
// followed by "…", cut at a UTF-8 character boundary and never past the first
// line break. A width below the width of "…" still gives "…" (the painter's
// clip hides what does not fit). An empty text stays empty.
std::string elide_line(std::string_view text, float width, const MeasureText& measure);

// The share bar's strip: at least `min_width` wide (40 points at the zoom in
// force) however narrow the cell, and the width of its filled part. The
// fraction is clamped to 0..1 and NaN counts as 0: an empty folder's share
// is 0/0.
struct ShareBarGeometry {
  float width = 0;
  float filled = 0;
};
ShareBarGeometry share_bar_geometry(float available_width, float fraction, float min_width = 40.0f);

// A name or message from the disk as one line of text: invalid UTF-8 and
// every control character (C0, DEL and C1, line feeds and tabs included)
// become U+FFFD, so a name holding a line feed cannot pass for two entries
// of a list.
std::string one_line_text(std::string_view bytes);

}  // namespace tarnwick
