// The main window's per-frame update.
#pragma once

namespace tarnwick {

struct AppState;
struct Toolkit;

// The per-frame update, between the toolkit's NewFrame and Render: scan end,
// job results, shortcuts and title, the panels (under one read lock of the
// tree), the dialogs, the queued commands, repaint scheduling, the screenshot
// step and the splash.
void update_frame(AppState& state, Toolkit& toolkit);

}  // namespace tarnwick
