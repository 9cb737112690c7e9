// The program's icon, embedded: a 256 × 256 RGBA PNG of our own drawing. The
// window and the splash show it, and the file-manager entries install it as
// the desktop icon they name.
#pragma once

#include <cstdint>
#include <span>

namespace tarnwick {

std::span<const uint8_t> window_icon_png();

}  // namespace tarnwick
