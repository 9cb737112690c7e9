// Small drawing helpers that several panels share. They hold no state and
// draw into the current toolkit window or the draw list they are given.
//
// Names and paths are drawn as text, never passed as a label or a format
// string: "##" and "%" in a name must show as they are.
#pragma once

#include <imgui.h>

#include <concepts>
#include <string_view>

#include "widget_geometry.h"

namespace tarnwick {

// One line of `text` in the proportional font of `size`, left-aligned in
// `rect` and vertically centred, cut with "…" (at a character boundary) to
// the rectangle's width. Only the first line of a text holding a line feed
// is shown, followed by "…". `bold` draws in the bold family.
void paint_elided_text(ImDrawList* draw, ImVec2 min, ImVec2 max, std::string_view text, ImU32 colour, float size,
                       bool bold = false);

// A label filling the rest of the current table cell, cut with "…" when it
// does not fit (then the whole text shows as hover text). True when hovered.
enum class CellAlign : uint8_t { Left, Right };
bool show_in_sized_cell(std::string_view text, CellAlign align = CellAlign::Left);

// The accent-coloured button of a window's main action, in bold, at least
// `min_size` large; true when clicked.
bool accent_button(const char* label, ImVec2 min_size = ImVec2(0, 0));

// A strip as wide as the available width (at least 40) and 18 high: its
// track, the part up to `fraction` of its width filled, and `label` at the
// right. The fraction is clamped to 0..1; NaN counts as 0.
void paint_share_bar(float fraction, std::string_view label, bool dark);

// A number field, `width` points wide: drag it to change the value by
// `speed` per point; a Ctrl+click, a double click or Tab turns it into a text
// field. Value and text are written with a decimal comma (number_field_text)
// between `prefix` and `suffix`; what is typed is read by typed_number at each
// keystroke (a point is taken too), so the field never holds a value outside
// its range, nor one that is not a number or infinite. Esc while typing
// brings back the value the typing began with. `id` names the field and is
// not shown. True when the value changed.
struct NumberField {
  NumberRange range;
  float speed = 1.0f;
  const char* prefix = "";
  const char* suffix = "";
  float width = 120;
};
bool number_field(const char* id, double& value, const NumberField& field);
// The same over a whole number (the range's decimals are taken as 0), which
// must hold every value of the range exactly.
template <std::integral T>
bool number_field(const char* id, T& value, NumberField field) {
  field.range.decimals = 0;
  double wide = static_cast<double>(value);
  if (!number_field(id, wide, field)) return false;
  value = static_cast<T>(wide);
  return true;
}

// The toolkit has no spinner: an arc of `radius` that turns with the clock,
// taking a square item of twice the radius.
void spinner(float radius);

}  // namespace tarnwick
