// What the shell asks of the desktop's window system beyond the portable
// window toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/dialogs/file_dialogs.h"

struct GLFWwindow;

namespace tarnwick {

// Asks the window manager to keep the window below other windows. Call
// before the window is first shown.
void keep_window_below(GLFWwindow* window);

// Asks the window manager to draw the window's frame in its dark or light
// variant.
void set_window_dark_frame(GLFWwindow* window, bool dark);

// The window system's connection, to sleep on beside other sources, and
// whether events have already been read from it into the queue (sleeping
// on the connection would then miss them).
int window_system_connection();
bool window_events_queued();

// A key of the window as the window system names it: its key symbol for the
// window's hardware key code `code` with the toolkit's modifiers `mods`
// (GLFW_MOD_*), the window system's modifier mask for them, and the text a
// screen reader echoes for it (the character it types, else the symbol's
// name, "Return").
struct KeySymbol {
  uint32_t symbol = 0;
  uint32_t modifiers = 0;
  std::string text;
};
KeySymbol key_symbol(int code, int mods);

// The desktop's file chooser, modal over `parent` (null: over no window).
// It starts the desktop's toolkit at the first dialog (or before, see
// start_desktop_toolkit), leaving the process's number formatting alone;
// when that toolkit cannot start, every dialog answers Unavailable.
std::unique_ptr<FileDialogs> make_file_dialogs(GLFWwindow* parent);

// Starts the desktop's toolkit now; false when it cannot start. With the
// accessibility bridge it must start right after the bridge, before the bus
// is first served: the toolkit follows which of its controls has the
// keyboard only when it starts before the bridge has seen a screen reader.
bool start_desktop_toolkit();

}  // namespace tarnwick
