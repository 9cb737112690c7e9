// The display preferences put in force in the window's state: the theme and
// its toolkit style, the date format, and what depends on them.
#pragma once

namespace tarnwick {

struct AppState;
struct Toolkit;

// Puts the style of the theme back in force at the zoom of the fonts when
// they changed since. The frame calls it first, so that a new zoom takes
// hold for the whole frame.
void follow_zoom_in_style(AppState& state);

// Puts the theme, the date format and the simple-mode view rule of
// `state.prefs` in force: sets `dark`, the toolkit style and the window
// frame's theme; resets the owners computation and the owner names; marks
// the folder-tree rows for rebuilding. With the theme "auto" the desktop's
// preference decides once, now (dark when it tells nothing).
void apply_display_preferences(AppState& state, Toolkit& toolkit);

}  // namespace tarnwick
