#include "dialogs.h"

#include "mod.h"

namespace tarnwick {

// No window is drawn yet: open dialogs and a pending notice stay in the state.
void show_dialogs(AppState&, Toolkit&, CommandQueue&) {}

}  // namespace tarnwick
