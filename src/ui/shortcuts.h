// The keyboard shortcuts and the window title, two steps of each frame run
// after the job step and before the panels.
#pragma once

#include "commands.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// Reads the shortcut keys, only while no modal window, message box, options
// dialog or file menu is open; most queue a command, a few act at once.
void handle_shortcuts(AppState& state, Toolkit& toolkit, CommandQueue& queue);
// Sends the window title when it differs from the one last sent.
void update_window_title(AppState& state, Toolkit& toolkit);

}  // namespace tarnwick
