// The keyboard shortcuts and the window title, two steps of each frame run
// after the job step and before the panels.
//
// Keys come from `Toolkit::keys`, the presses the window system reported
// since the previous frame. A shortcut takes its press out of that list, so
// no widget drawn later in the frame acts on it too.
#pragma once

#include "ui/commands/commands.h"
#include "ui/shell/keys.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// The modifiers a shortcut can ask for (GLFW's bits).
inline constexpr int kModNone = 0;
inline constexpr int kModCtrl = 0x0002;  // GLFW_MOD_CONTROL
inline constexpr int kModAlt = 0x0004;   // GLFW_MOD_ALT

// Takes the first press of `key` whose Ctrl and Alt state is exactly `mods`
// out of the list and says whether there was one. Shift, Super and the lock
// keys held with it do not matter. Auto-repeats count only with
// `repeats`: a held key acts once unless it moves something step by step.
bool consume_key(KeyList& keys, int key, int mods, bool repeats = false);
// Takes the first press of a key that opens the context menu of the focused
// item, as on the desktop: Shift+F10 or the Menu key.
bool take_menu_key(KeyList& keys);

// Reads the shortcut keys, only while no modal window, message box, options
// dialog or file menu is open; most queue a command, a few act at once.
// Whether a text field has the keyboard is asked once, at the start. Esc
// while a drop-down list or menu is open only closes it; the arrows, Page
// Up and Down, Home and End (and, while the tree holds the keyboard, Enter
// and Space) go to the folder tree unless a list or menu is open or another
// control shows the focus. Ctrl+F and F3 also ask Buscar's name field to
// take the keyboard. Delete acts on the selection only while no control,
// the folder tree or a list of files and folders holds the keyboard, the
// last two on a selected row; where it finds nothing selected, that is said.
// On any other control it does nothing.
void handle_shortcuts(AppState& state, Toolkit& toolkit, CommandQueue& queue);
// Sends the window title when it differs from the one last sent. Control
// characters of the target text show as spaces.
void update_window_title(AppState& state, Toolkit& toolkit);
// The title for the state: "{target} - Tarnwick" with an analysis open,
// "Tarnwick" without, and " (Administrador)" after either when elevated.
std::string window_title(const AppState& state);

}  // namespace tarnwick
