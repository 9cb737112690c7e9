// The program's vector icons, drawn from data at any size.
#pragma once

#include <imgui.h>

#include <cstdint>

namespace tarnwick {

inline constexpr uint8_t kIconCount = 44;

// Paints icon `icon` (0 to 43) scaled into the square at `min` with side
// `side` (units of 1/32 of the side). Some icons carry colours of their own,
// the others take `colour`; a disabled icon is grey. An index above 43 is a
// programming error.
void paint_icon(ImDrawList* draw, ImVec2 min, float side, uint8_t icon, ImU32 colour, bool enabled = true);

}  // namespace tarnwick
