// The program's 45 vector icons, drawn from data at any size.
//
// Each icon is a short list of shapes on a 32 × 32 grid, scaled to the
// largest square that fits the target rectangle and centred in it. The
// shapes go through an `IconPainter`, so a test can record exactly what an
// icon paints; `paint_icon` on a draw list is what the panels call.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace tarnwick {

inline constexpr uint8_t kIconCount = 45;

// Receives an icon's shapes, already scaled, in painting order. Widths and
// radii are in points; colours are opaque.
class IconPainter {
 public:
  virtual ~IconPainter() = default;
  virtual void box(ImVec2 min, ImVec2 max, ImU32 colour, float radius) = 0;
  // `min`–`max` is the middle line of the stroke: the outline of the icon's
  // rectangle lies wholly inside it.
  virtual void frame(ImVec2 min, ImVec2 max, ImU32 colour, float radius, float width) = 0;
  // Convex, clockwise on screen (the order the anti-aliased fill wants).
  virtual void polygon(std::span<const ImVec2> points, ImU32 colour) = 0;
  virtual void line(std::span<const ImVec2> points, ImU32 colour, float width) = 0;
  virtual void disc(ImVec2 centre, float radius, ImU32 colour) = 0;
  virtual void ring(ImVec2 centre, float radius, ImU32 colour, float width) = 0;
  // One character centred on `centre`.
  virtual void glyph(std::string_view text, ImVec2 centre, float size, ImU32 colour) = 0;
};

// Paints icon `icon` (0 to 44) into the rectangle `min`–`max`. Some icons
// carry colours of their own, the others take `colour`; a disabled icon is
// grey throughout. An index above 44 is a programming error (the callers
// pass constants). An empty rectangle paints nothing.
void paint_icon(IconPainter& painter, ImVec2 min, ImVec2 max, uint8_t icon, ImU32 colour, bool enabled = true);

// The same on a draw list, into the square at `min` with side `side`.
void paint_icon(ImDrawList* draw, ImVec2 min, float side, uint8_t icon, ImU32 colour, bool enabled = true);
void paint_icon(ImDrawList* draw, ImVec2 min, ImVec2 max, uint8_t icon, ImU32 colour, bool enabled = true);

}  // namespace tarnwick
