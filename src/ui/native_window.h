// What the shell asks of the desktop's window system beyond the portable
// window toolkit.
#pragma once

struct GLFWwindow;

namespace tarnwick {

// Asks the window manager to keep the window below other windows. Call
// before the window is first shown.
void keep_window_below(GLFWwindow* window);

// Asks the window manager to draw the window's frame in its dark or light
// variant.
void set_window_dark_frame(GLFWwindow* window, bool dark);

}  // namespace tarnwick
