// The desktop's colour-scheme preference.
#pragma once

#include <optional>

namespace tarnwick {

// True when the desktop prefers dark colours, false when it prefers light
// ones, none when it has no preference or cannot be asked. Asks the
// desktop's settings service with a short time-out; call it only when a
// theme is being chosen, never per frame.
std::optional<bool> desktop_prefers_dark();

}  // namespace tarnwick
