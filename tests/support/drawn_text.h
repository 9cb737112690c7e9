// The texts the toolkit was asked to draw, read back from the glyph quads of
// draw lists: what a user would read, whatever the text went through on its
// way there (a raw name's bytes decoded by the toolkit, a cut with "…", a
// clip). Call on the GUI thread after the frame's update (or its Render),
// before the next frame starts; the font atlas must be the one the frame
// drew with.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::testing {

// One run of glyphs drawn on one line by one call: UTF-8, with a space
// wherever the pen moved on by whole spaces between two glyphs (spaces draw
// nothing).
struct DrawnText {
  std::string text;
  ImVec2 min, max;  // the glyphs' box, in pixels
  bool clipped = false;  // some glyph lies (more than a pixel) outside the clip rectangle
};

// The runs of one draw list, in drawing order. Glyphs wholly outside their
// clip rectangle are left out (a user cannot see them) and mark the run clipped.
std::vector<DrawnText> drawn_texts(const ImDrawList& list);

// The runs of every window drawn in this frame whose name holds `part`
// (its child windows included: their names start with the parent's).
std::vector<DrawnText> drawn_texts_in(std::string_view part);

// Every run of every window drawn in this frame.
std::vector<DrawnText> all_drawn_texts();

// Whether `drawn` is how a cell or label shows `whole`, a path, in some
// width: `whole` itself, or "…" followed by an end of it that holds
// `must_show` (the part that tells it from its neighbours). True for any
// length of the path's start, as a test needs whatever folder it runs in.
bool shows_end_of(std::string_view drawn, std::string_view whole, std::string_view must_show);

}  // namespace tarnwick::testing
