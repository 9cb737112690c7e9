#include "shortcuts.h"

#include "mod.h"

namespace tarnwick {

// The window keeps the title it was created with, and no key has an action yet.
void handle_shortcuts(AppState&, Toolkit&, CommandQueue&) {}
void update_window_title(AppState&, Toolkit&) {}

}  // namespace tarnwick
