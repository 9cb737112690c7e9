// Where things are in the real window, for tests and pictures that click on
// them or read their pixels (see real_window.h).
#pragma once

#include <optional>
#include <string_view>

#include "support/real_window.h"

struct ImGuiTable;

namespace tarnwick::testing {

// Where the ribbon body puts the control with `caption` on the active tab,
// in window pixels; nullopt when the tab has no such control.
std::optional<PixelRect> ribbon_control_rect(RealWindow& window, std::string_view caption);

// A drag with the primary button from (x, y) by `dx` to the right, each step
// in a frame of its own (a press and a move in one frame would press where
// the pointer ends).
void drag(RealWindow& window, int x, int y, int dx);

// The table drawn in the present frame with `columns` columns (call on the
// GUI thread, in on_gui); null when there is none.
ImGuiTable* table_drawn_with(int columns);

}  // namespace tarnwick::testing
