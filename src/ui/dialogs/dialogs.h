// The modal windows and the file menu page, drawn after the panels of each
// frame; what the user does in them becomes state changes and commands of
// the same frame.
#pragma once

#include "ui/commands/commands.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

void show_dialogs(AppState& state, Toolkit& toolkit, CommandQueue& queue);

}  // namespace tarnwick
