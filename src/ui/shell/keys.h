// The keys pressed since the previous frame, in order, as the window system
// reported them. Every shortcut and every dialog key reads this list rather
// than the toolkit's key state, which misses a key pressed and released
// between two frames and has no function keys.
#pragma once

#include <vector>

namespace tarnwick {

// Key codes and modifier bits are GLFW's (GLFW_KEY_F5, GLFW_MOD_CONTROL, ...).
struct KeyPress {
  int key = 0;
  int mods = 0;
  bool repeat = false;  // an auto-repeat of a held key
  bool operator==(const KeyPress&) const = default;
};

using KeyList = std::vector<KeyPress>;

}  // namespace tarnwick
