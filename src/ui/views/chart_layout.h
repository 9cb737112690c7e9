// What the Gráfico view draws, decided without the toolkit: the segments of
// the current folder, the treemap's rectangles, which pie slice lies under
// the pointer and the colours. The drawing lives in charts.cpp.
//
// Functions that read the tree expect the caller to hold its read lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "engine/model.h"
#include "ui/views/chart_memo.h"

namespace tarnwick {

// The ten colours of ranked segments (also the age bands'), by rank mod 10.
const std::array<ChartColour, 10>& chart_palette();
inline constexpr ChartColour kRestColour{100, 100, 100, 255};
inline constexpr ChartColour kFreeSpaceColour{70, 140, 90, 255};

// The hovered look of a colour: every premultiplied channel times 0.82,
// rounded half up, which is the same colour with its opacity times 0.82.
ChartColour hover_colour(ChartColour colour);

// The segments of `folder`'s children: the `max_items` largest with a
// measure above 0 (equal values: larger id first), the sum of the others as
// "Demais itens", then `free_space` as "Espaço livre" when above 0; coloured
// by rank, then stably sorted by value. None when no child measures above 0,
// whatever the free space.
std::optional<ChartSegments> build_chart_segments(const Tree& tree, NodeId folder, SizeMetric metric,
                                                  uint32_t max_items, uint64_t free_space);

// Whether the free space of the volume joins the chart: the folder is the
// root, the root is a drive root, the preference is on and the metric is not
// a file count.
bool chart_shows_free_space(NodeId folder, bool root_is_drive_root, bool preference, SizeMetric metric);

struct ChartRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  bool operator==(const ChartRect&) const = default;
};

// How many lines a treemap block of `width` × `height` pixels (inside its
// gap) is labelled with at `zoom`: 0, 1 (its name) or 2 (and its size). The
// size is taken to an eighth of a pixel first: blocks of one size whose
// edges fall at different fractions of a pixel get the same label.
int treemap_label_lines(float width, float height, float zoom);

// Splits `rect` among (weight, payload) items, appending (payload, rect) in
// depth-first order: the items are cut in two where the first half's
// midpoint passes the middle of the total, across the rectangle's longer
// side (a square is cut vertically). Totals are summed without overflow.
void layout_treemap(std::span<const std::pair<uint64_t, uint64_t>> items, ChartRect rect,
                    std::vector<std::pair<uint64_t, ChartRect>>& out);

// The position of a point on the pie's turn, 0 at 12 o'clock growing
// clockwise (screen y down), in [0, 1).
double pie_turn_position(double dx, double dy);
// The segment whose slice holds turn position `p` (a slice holds its start,
// and is its share of the turn long), or none.
std::optional<size_t> pie_segment_at(const ChartSegments& chart, double p);

}  // namespace tarnwick
