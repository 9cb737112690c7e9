// Where things are in the real window, for tests and pictures that click on
// them or read their pixels (see real_window.h).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/model.h"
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

// Sends `input` and waits until the window has drawn what it caused: a frame
// after the one under way when the input was sent (that one may not have
// read it), then `quiet` without frames.
void act(RealWindow& window, const std::function<void()>& input,
         std::chrono::milliseconds quiet = std::chrono::milliseconds(150));
// A click in the middle of `r`, sent as act sends input.
void click_middle(RealWindow& window, const PixelRect& r);

// Where the folder list (Detalhes) draws the row of `node`; nullopt when the
// row is not drawn. The row is given the keyboard focus for one frame
// (nothing shows), reports its rectangle, and the focus goes back.
std::optional<PixelRect> list_row_rect(RealWindow& window, NodeId node);

}  // namespace tarnwick::testing
