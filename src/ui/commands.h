// User actions queued during a frame and executed after it.
//
// Panels, shortcuts and dialogs only append commands to the frame's queue;
// `execute_command` carries each one out on the GUI thread once everything
// has been drawn, in the order they were queued. A command consumes its
// payload. Every failure a command meets becomes the pending notice.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "prefs.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// Analyse one path as the only root.
struct Analyze {
  std::string path;
};
// Put options in force (the options dialog's OK and Aplicar); never null.
struct ApplyOptions {
  std::unique_ptr<Preferences> prefs;
};
// Show a message box.
struct ShowMessage {
  std::string title;
  std::string text;
};

using Command = std::variant<Analyze, ApplyOptions, ShowMessage>;
using CommandQueue = std::vector<Command>;

void execute_command(AppState& state, Toolkit& toolkit, Command command);

}  // namespace tarnwick
