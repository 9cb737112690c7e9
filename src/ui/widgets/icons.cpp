/*
 * Paints one of a fixed set of vector icons from a table of shapes laid out on a 32-point grid.
 * `paint_icon` fits the largest square into the target rectangle, centres it and scales each
 * shape's points, widths and radii into it. It picks each shape's colour from the palette, the
 * caller's colour or grey, and hands the shape to an `IconPainter`. `DrawListPainter` turns those
 * calls into ImGui draw-list primitives. The table is built once, on its first use, and is only
 * read after that.
 */
#include "ui/widgets/icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/invariant.h"
#include "ui/shell/fonts.h"

namespace tarnwick {
namespace {

// [SECTION] Shapes and palette

enum class Colour : uint8_t { Given, Amber, Red, Blue, Teal, White, Black, Navy, Aqua, Lavender, Mist, Silver };

// `Given` takes the caller's colour with its alpha forced to full by OR-ing the alpha mask, so
// every shape is opaque. Every other entry is a fixed opaque colour.
ImU32 palette_colour(Colour c, ImU32 given) {
  switch (c) {
    case Colour::Given: return given | IM_COL32_A_MASK;
    case Colour::Amber: return IM_COL32(255, 176, 46, 255);
    case Colour::Red: return IM_COL32(210, 88, 74, 255);
    case Colour::Blue: return IM_COL32(98, 128, 232, 255);
    case Colour::Teal: return IM_COL32(40, 172, 156, 255);
    case Colour::White: return IM_COL32(255, 255, 255, 255);
    case Colour::Black: return IM_COL32(0, 0, 0, 255);
    case Colour::Navy: return IM_COL32(30, 42, 74, 255);
    case Colour::Aqua: return IM_COL32(45, 190, 173, 255);
    case Colour::Lavender: return IM_COL32(125, 140, 245, 255);
    case Colour::Mist: return IM_COL32(236, 238, 245, 255);
    case Colour::Silver: return IM_COL32(160, 160, 160, 255);
  }
  // Reached only for a value outside the enum; that value returns `given` unchanged, alpha
  // included.
  return given;
}
// Used for every shape of a disabled icon, the palette colours included.
constexpr ImU32 kDisabledGrey = IM_COL32(115, 115, 115, 255);

enum class Kind : uint8_t { Box, Frame, Polygon, Line, Disc, Ring, Glyph };

struct P {
  float x, y;
};

// One shape on the 32-point grid. `value` is the stroke width of a line or
// ring, the radius of a disc or ring (`radius`), or a glyph's size.
struct Shape {
  // Chooses which `IconPainter` call `paint_icon` makes for the shape.
  Kind kind;
  Colour colour;
  // A box or frame must hold two points and the other kinds at least one, because `paint_icon`
  // indexes them without checking.
  std::vector<P> points;  // corners of a box or frame; centre of a disc, ring or glyph
  // Stroke width of a line or ring, or the glyph's size; `paint_icon` scales it by the grid unit.
  float width = 0;
  // Radius of a disc or ring in grid points.
  float radius = 0;
  // Text of a glyph shape; it must be null-terminated because it becomes a string_view by length
  // lookup.
  const char* glyph = nullptr;
};

using C = Colour;
// The helpers fill `Shape` in member order, so each one sets only the fields its kind reads.
Shape box(P a, P b, C c) { return {Kind::Box, c, {a, b}}; }
Shape frame(P a, P b, C c) { return {Kind::Frame, c, {a, b}}; }
Shape polygon(std::vector<P> points, C c) { return {Kind::Polygon, c, std::move(points)}; }
Shape line(std::vector<P> points, float w, C c) { return {Kind::Line, c, std::move(points), w}; }
Shape disc(P centre, float r, C c) { return {Kind::Disc, c, {centre}, 0, r}; }
Shape ring(P centre, float r, float w, C c) { return {Kind::Ring, c, {centre}, w, r}; }
// The glyph's size goes into `width`, the field `paint_icon` scales for glyphs.
Shape glyph(const char* k, float size, P centre, C c) { return {Kind::Glyph, c, {centre}, size, 0, k}; }

// Eight spokes 45 degrees apart, each running from radius 7 to radius 13 around the grid centre,
// with a ring over their inner ends.
std::vector<Shape> gear() {
  std::vector<Shape> shapes;
  for (int k = 0; k < 8; ++k) {
    // Angles grow clockwise on screen, where y points down.
    const double a = k * 3.14159265358979323846 / 4;
    // For k = 2 the angle is pi/2, so at(7) = (16, 23) and at(13) = (16, 29): a spoke pointing
    // straight down.
    const auto at = [&](double r) { return P{float(16 + r * std::cos(a)), float(16 + r * std::sin(a))}; };
    shapes.push_back(line({at(7), at(13)}, 4, C::Given));
  }
  shapes.push_back(ring({16, 16}, 7, 4, C::Given));
  return shapes;
}

// [SECTION] The icons, in index order

const std::array<std::vector<Shape>, kIconCount>& icon_table() {
  // A function-local static is built once, on the first call, and C++ makes that first build
  // thread-safe. The position of each entry is its icon index. Within an entry, shapes paint in
  // list order, so a later shape covers an earlier one, such as a white glyph over a blue disc.
  static const std::array<std::vector<Shape>, kIconCount> icons{{
      /* 0 folder */ {box({3, 6}, {15, 12}, C::Amber), box({3, 9}, {29, 27}, C::Amber)},
      /* 1 stop */ {box({7, 7}, {25, 25}, C::Red)},
      /* 2 pause */ {box({8, 6}, {14, 26}, C::Given), box({18, 6}, {24, 26}, C::Given)},
      /* 3 play */ {polygon({{9, 5}, {27, 16}, {9, 27}}, C::Teal)},
      /* 4 circular arrow */
      {line({{25, 11}, {21, 7}, {14, 6}, {8, 10}, {6, 17}, {9, 23}, {16, 26}, {23, 23}}, 3.2f, C::Teal),
       polygon({{28, 4}, {28, 15}, {18, 13}}, C::Teal)},
      /* 5 cross */ {line({{8, 8}, {24, 24}}, 3.5f, C::Red), line({{24, 8}, {8, 24}}, 3.5f, C::Red)},
      /* 6 bars */
      {box({4, 5}, {28, 11}, C::Blue), box({4, 13}, {21, 19}, C::Teal), box({4, 21}, {14, 27}, C::Amber)},
      /* 7 disk drive */
      {frame({3, 9}, {29, 24}, C::Given), box({6, 18}, {19, 21}, C::Teal), disc({23.5f, 19.5f}, 2, C::Amber)},
      /* 8 documents with # */
      {frame({10, 3}, {27, 24}, C::Blue), box({5, 8}, {22, 29}, C::Blue), glyph("#", 14, {13.5f, 18.5f}, C::White)},
      /* 9 percent */ {glyph("%", 30, {16, 16}, C::Blue)},
      /* 10 ruler wedge */
      {polygon({{4, 27}, {28, 27}, {28, 5}}, C::Blue), line({{10, 27}, {10, 23}}, 1.4f, C::White),
       line({{14.5f, 27}, {14.5f, 23}}, 1.4f, C::White), line({{19, 27}, {19, 23}}, 1.4f, C::White),
       line({{23.5f, 27}, {23.5f, 23}}, 1.4f, C::White)},
      /* 11 folder tree */
      {line({{8, 10}, {8, 25}, {16, 25}}, 2, C::Given), line({{8, 17}, {16, 17}}, 2, C::Given),
       box({3, 4}, {16, 11}, C::Amber), box({16, 13.5f}, {29, 20.5f}, C::Amber), box({16, 22}, {29, 29}, C::Teal)},
      /* 12 box with outgoing arrow */
      {line({{13, 7}, {5, 7}, {5, 27}, {25, 27}, {25, 20}}, 2.6f, C::Given), line({{13, 20}, {25, 8}}, 3, C::Teal),
       polygon({{17, 4}, {29, 4}, {29, 16}}, C::Teal)},
      /* 13 magnifier */ {ring({13.5f, 13.5f}, 8.5f, 3, C::Blue), line({{20, 20}, {28, 28}}, 4, C::Amber)},
      /* 14 duplicates */
      {frame({4, 4}, {21, 25}, C::Given), box({12, 9}, {29, 30}, C::Teal), glyph("=", 16, {20.5f, 19.5f}, C::White)},
      /* 15 gear */ gear(),
      /* 16 treemap */
      {box({4, 4}, {18, 28}, C::Blue), box({19, 4}, {28, 17}, C::Amber), box({19, 18}, {28, 28}, C::Teal)},
      /* 17 list */
      {box({4, 6}, {9, 10}, C::Blue), box({12, 6}, {28, 10}, C::Given), box({4, 14}, {9, 18}, C::Teal),
       box({12, 14}, {28, 18}, C::Given), box({4, 22}, {9, 26}, C::Amber), box({12, 22}, {28, 26}, C::Given)},
      /* 18 squares and disc */
      {box({4, 4}, {15, 15}, C::Blue), box({17, 4}, {28, 15}, C::Teal), box({4, 17}, {15, 28}, C::Amber),
       disc({22.5f, 22.5f}, 5.8f, C::Red)},
      /* 19 person */ {disc({16, 10}, 6, C::Blue), box({6, 18}, {26, 29}, C::Blue)},
      /* 20 calendar */
      {frame({4, 6}, {28, 28}, C::Given), box({4, 6}, {28, 13}, C::Blue), box({9, 17}, {14, 22}, C::Amber),
       box({18, 17}, {23, 22}, C::Given)},
      /* 21 arrow under a bar */
      {box({4, 3}, {28, 7}, C::Given), line({{16, 29}, {16, 15}}, 5, C::Amber),
       polygon({{16, 8}, {26, 18}, {6, 18}}, C::Amber)},
      /* 22 line chart */
      {line({{4, 4}, {4, 28}, {29, 28}}, 2, C::Given), line({{6, 23}, {13, 14}, {19, 18}, {28, 6}}, 3, C::Teal)},
      /* 23 two frames */ {frame({5, 4}, {22, 24}, C::Given), frame({11, 9}, {28, 29}, C::Blue)},
      /* 24 waste bin */
      {box({5, 7}, {27, 10.5f}, C::Red), box({12, 3}, {20, 7}, C::Red), frame({8, 12}, {24, 29}, C::Red),
       line({{13.5f, 16}, {13.5f, 25}}, 2, C::Red), line({{18.5f, 16}, {18.5f, 25}}, 2, C::Red)},
      /* 25 folder with magnifier */
      {box({3, 7}, {14, 12}, C::Amber), box({3, 10}, {27, 25}, C::Amber), ring({21, 21}, 6, 2.6f, C::Given),
       line({{25, 25}, {30, 30}}, 3, C::Given)},
      /* 26 half-filled circle */
      {ring({16, 16}, 11, 2.6f, C::Given),
       polygon({{16, 5}, {23.8f, 8.2f}, {27, 16}, {23.8f, 23.8f}, {16, 27}}, C::Given)},
      /* 27 question mark */ {disc({16, 16}, 13, C::Blue), glyph("?", 20, {16, 16}, C::White)},
      /* 28 clock */ {ring({16, 16}, 12, 2.8f, C::Blue), line({{16, 8}, {16, 16}, {22, 20}}, 2.8f, C::Amber)},
      /* 29 weight */ {polygon({{8, 12}, {24, 12}, {29, 28}, {3, 28}}, C::Blue), ring({16, 8}, 4, 2.6f, C::Given)},
      /* 30 broom */
      {line({{27, 4}, {16, 16}}, 3.2f, C::Given), polygon({{11, 13}, {20, 22}, {12, 29}, {3, 21}}, C::Amber)},
      /* 31 magnifier with bar */
      {ring({13.5f, 13.5f}, 8.5f, 3, C::Given), line({{20, 20}, {28, 28}}, 4, C::Given),
       line({{9.5f, 13.5f}, {17.5f, 13.5f}}, 2.2f, C::Given)},
      /* 32 warning */ {polygon({{16, 4}, {30, 28}, {2, 28}}, C::Amber), glyph("!", 16, {16, 20}, C::Black)},
      /* 33 emblem */
      {box({0, 0}, {32, 32}, C::Navy), box({5, 5}, {18, 27}, C::Amber), box({19.5f, 5}, {27, 16.5f}, C::Aqua),
       box({19.5f, 18}, {23, 27}, C::Lavender), box({24.5f, 18}, {27, 27}, C::Mist)},
      /* 34 i in a disc */ {disc({16, 16}, 13, C::Blue), glyph("i", 20, {16, 16}, C::White)},
      /* 35 diskette */
      {box({5, 5}, {27, 27}, C::Blue), box({10, 5}, {22, 13}, C::White), box({9, 17}, {23, 27}, C::White)},
      /* 36 folder with arrow */
      {box({3, 8}, {14, 13}, C::Amber), box({3, 11}, {27, 27}, C::Amber), line({{23, 22}, {23, 8}}, 3, C::Teal),
       polygon({{23, 2}, {29, 10}, {17, 10}}, C::Teal)},
      /* 37 document with arrow */
      {frame({5, 4}, {23, 28}, C::Given), line({{25, 4}, {25, 18}}, 3.2f, C::Blue),
       polygon({{19, 17}, {31, 17}, {25, 26}}, C::Blue)},
      /* 38 opposite arrows */
      {line({{4, 10}, {24, 10}}, 3, C::Red), polygon({{22, 4}, {30, 10}, {22, 16}}, C::Red),
       line({{28, 22}, {8, 22}}, 3, C::Teal), polygon({{10, 16}, {10, 28}, {2, 22}}, C::Teal)},
      /* 39 envelope */ {frame({3, 7}, {29, 25}, C::Given), line({{4, 9}, {16, 18}, {28, 9}}, 2.4f, C::Blue)},
      /* 40 printer */
      {box({9, 3}, {23, 11}, C::Given), box({3, 11}, {29, 23}, C::Blue), box({9, 18}, {23, 29}, C::White),
       line({{12, 23}, {20, 23}}, 1.6f, C::Silver)},
      /* 41 shield */
      {polygon({{16, 2}, {28, 7}, {26, 21}, {16, 30}, {6, 21}, {4, 7}}, C::Blue),
       polygon({{16, 6}, {24, 10}, {23, 16}, {16, 16}}, C::Amber),
       polygon({{16, 16}, {16, 26}, {9, 20}, {8, 16}}, C::Amber)},
      /* 42 window */ {frame({3, 5}, {29, 27}, C::Given), box({3, 5}, {29, 11}, C::Blue)},
      /* 43 window with pointer */
      {frame({4, 4}, {22, 26}, C::Given), polygon({{15, 13}, {29, 22}, {20, 23}}, C::Amber),
       line({{20, 22}, {24, 29}}, 3, C::Amber)},
      /* 44 magnifier with plus: 31 with an upright bar across its own */
      {ring({13.5f, 13.5f}, 8.5f, 3, C::Given), line({{20, 20}, {28, 28}}, 4, C::Given),
       line({{9.5f, 13.5f}, {17.5f, 13.5f}}, 2.2f, C::Given), line({{13.5f, 9.5f}, {13.5f, 17.5f}}, 2.2f, C::Given)},
  }};
  // Returned by reference; callers index it with an icon number already checked against
  // kIconCount.
  return icons;
}

// [SECTION] Scaling

// Corner radii are whole points: halves away from zero, within 0..255.
float whole_radius(float r) { return std::clamp(std::round(r), 0.0f, 255.0f); }
// A scaled stroke is never thinner than one point. At a 16-pixel icon, u = 0.5, so a 1.4 stroke
// gives 0.7, which becomes 1.
float stroke(float w, float u) { return std::max(w * u, 1.0f); }

// [SECTION] Painting on a draw list

class DrawListPainter : public IconPainter {
 public:
  // Holds the draw list without owning it; the list must outlive the painter.
  explicit DrawListPainter(ImDrawList* draw) : draw_(draw) {}
  void box(ImVec2 min, ImVec2 max, ImU32 colour, float radius) override {
    draw_->AddRectFilled(min, max, colour, radius);
  }
  void frame(ImVec2 min, ImVec2 max, ImU32 colour, float radius, float width) override {
    // The path itself, without the half-pixel shift AddRect applies.
    draw_->PathRect(min, max, radius);
    // The Closed flag joins the last corner back to the first, which closes the outline.
    draw_->PathStroke(colour, ImDrawFlags_Closed, width);
  }
  void polygon(std::span<const ImVec2> points, ImU32 colour) override {
    // The fill assumes a convex polygon; `paint_icon` passes the points clockwise.
    draw_->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), colour);
  }
  void line(std::span<const ImVec2> points, ImU32 colour, float width) override {
    draw_->AddPolyline(points.data(), static_cast<int>(points.size()), colour, ImDrawFlags_None, width);
  }
  void disc(ImVec2 centre, float radius, ImU32 colour) override { draw_->AddCircleFilled(centre, radius, colour); }
  void ring(ImVec2 centre, float radius, ImU32 colour, float width) override {
    // A segment count of 0 lets ImGui choose the count from the radius.
    draw_->AddCircle(centre, radius, colour, 0, width);
  }
  void glyph(std::string_view text, ImVec2 centre, float size, ImU32 colour) override {
    // The largest face, scaled down: a small face scaled up would blur.
    ImFont* font = font_of_size(1000.0f);
    // Measured at the target size with no wrapping, so the extent matches what AddText draws.
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    // The top-left corner is the centre less half the extent: an extent of 10 × 14 around (20, 20)
    // starts at (15, 13).
    draw_->AddText(font, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), colour, text.data(),
                   text.data() + text.size());
  }

 private:
  ImDrawList* draw_;
};

}  // namespace

// The icon index is checked first, so icon_table() is never indexed out of range.
void paint_icon(IconPainter& painter, ImVec2 min, ImVec2 max, uint8_t icon, ImU32 colour, bool enabled) {
  invariant(icon < kIconCount, "icon index in range");
  // The side of the icon's square, which is the shorter side of the rectangle.
  const float s = std::min(max.x - min.x, max.y - min.y);
  // Written as a negation so that a NaN side also paints nothing, as well as zero or a negative
  // side.
  if (!(s > 0.0f)) return;
  // Size of one grid point in pixels.
  const float u = s / 32.0f;
  // Top-left corner of the centred square. For the rectangle (0, 0)–(64, 32), s = 32 and u = 1, so
  // o = (16, 0).
  const ImVec2 o((min.x + max.x) * 0.5f - s * 0.5f, (min.y + max.y) * 0.5f - s * 0.5f);
  const auto at = [&](P p) { return ImVec2(o.x + p.x * u, o.y + p.y * u); };

  // One buffer is reused for every shape, cleared before each shape's points are added.
  std::vector<ImVec2> points;
  for (const Shape& shape : icon_table()[icon]) {
    const ImU32 c = enabled ? palette_colour(shape.colour, colour) : kDisabledGrey;
    points.clear();
    for (P p : shape.points) points.push_back(at(p));
    switch (shape.kind) {
      case Kind::Box:
        // The corner radius grows with the icon. At u = 1 it is 1.5, rounded to 2; at u = 0.5 it
        // is 0.75, rounded to 1.
        painter.box(points[0], points[1], c, whole_radius(1.5f * u));
        break;
      case Kind::Frame: {
        const float w = stroke(2.2f, u);
        const float h = w * 0.5f;
        // Each corner moves inward by half the stroke, so the stroke's outer edge lies on the
        // shape's rectangle. At u = 1, w = 2.2 and the corner (3, 9) becomes (4.1, 10.1).
        painter.frame(ImVec2(points[0].x + h, points[0].y + h), ImVec2(points[1].x - h, points[1].y - h), c,
                      whole_radius(2.0f * u), w);
        break;
      }
      case Kind::Polygon: {
        // Clockwise on screen (y down) gives a positive shoelace sum.
        float twice_area = 0;
        // The shoelace sum, taken over every edge and wrapping from the last point back to the
        // first.
        for (size_t i = 0; i < points.size(); ++i) {
          const ImVec2 a = points[i], b = points[(i + 1) % points.size()];
          twice_area += a.x * b.y - b.x * a.y;
        }
        // For the play triangle at u = 1 and o = 0, the terms are 9, 585 and -198. The sum is 396,
        // so its order stays as it is; a counter-clockwise list is reversed instead.
        if (twice_area < 0) std::reverse(points.begin(), points.end());
        painter.polygon(points, c);
        break;
      }
      case Kind::Line:
        painter.line(points, c, stroke(shape.width, u));
        break;
      case Kind::Disc:
        // The radius has no minimum, so a very small icon can give a disc well under a pixel.
        painter.disc(points[0], shape.radius * u, c);
        break;
      case Kind::Ring:
        // The ring's radius scales freely, while its stroke keeps the one-point minimum.
        painter.ring(points[0], shape.radius * u, c, stroke(shape.width, u));
        break;
      case Kind::Glyph:
        // The const char* becomes a string_view ending at its terminator.
        painter.glyph(shape.glyph, points[0], shape.width * u, c);
        break;
    }
  }
}

void paint_icon(ImDrawList* draw, ImVec2 min, ImVec2 max, uint8_t icon, ImU32 colour, bool enabled) {
  // A painter is made on the stack for this single call.
  DrawListPainter painter(draw);
  paint_icon(painter, min, max, icon, colour, enabled);
}

void paint_icon(ImDrawList* draw, ImVec2 min, float side, uint8_t icon, ImU32 colour, bool enabled) {
  // Turns the square given by corner and side into the rectangle form; because the square fits
  // exactly, no centring offset results.
  paint_icon(draw, min, ImVec2(min.x + side, min.y + side), icon, colour, enabled);
}

}  // namespace tarnwick
