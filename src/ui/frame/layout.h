// The main window's seven panels: four bands at the top (ribbon tab row,
// ribbon body, analysis-target bar, navigation bar), the status bar at the
// bottom, the resizable left panel (folder tree above a resizable strip of
// drives) and the central area (view tabs and the page of the current view).
//
// The sizes the user dragged live in the toolkit's memory under the panels'
// identifiers for the life of the window. The caller holds the tree's read
// lock across the whole call; `tree` is null while no analysis is open.
#pragma once

#include <imgui.h>

#include "engine/model.h"
#include "ui/commands/commands.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// Sizes in points (pixels at 100 %; see px in fonts.h).
inline constexpr float kLeftPanelWidth = 405, kLeftPanelMin = 260, kLeftPanelMax = 720;
inline constexpr float kDrivesHeight = 148, kDrivesMin = 70, kDrivesMax = 360;
inline constexpr float kPanelMinHeight = 20;
// The navigation bar switches to its wide layout from this available width.
inline constexpr float kWideNavBar = 1100;

void draw_panels(AppState& state, Toolkit& toolkit, const Tree* tree, CommandQueue& queue);

// The framed box that holds the folder tree, the drives list and the page of
// the current view: a thin border, an inner margin, its own fill. Margin and
// rounding are in points.
struct BoxFrame {
  ImU32 fill = 0;
  ImU32 border = 0;
  float margin = 4;
  float rounding = 3;
};
BoxFrame box_frame(bool dark);

// Paints the frame over `size` at the cursor and begins a child area inside
// its margin; every begin_box is followed by end_box.
void begin_box(const char* id, const BoxFrame& frame, ImVec2 size);
void end_box();

}  // namespace tarnwick
