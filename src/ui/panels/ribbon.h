// The ribbon: the tab row at the top of the window ("  Arquivo  ", the tabs,
// help and the quick search) and, below it, the active tab's groups of
// buttons. What each control is and where it goes is decided in
// ribbon_controls.h; this file draws those answers.
//
// Both are drawn every frame, first of all panels, on the GUI thread. They
// change the state at once only for the view settings (size metric and unit,
// theme, zoom), the window flags, the active tab and the file menu page;
// everything else is queued. The tree is the open analysis's under the
// frame's read lock, or null; it is only handed to `can_run`.
//
// Keyboard navigation is off in the main window, so the ribbon's controls
// never show a focus outline there.
#pragma once

#include <imgui.h>
#include <optional>

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/commands/commands.h"
#include "ui/panels/ribbon_controls.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// The tab row, into the horizontal row its band provides. Stores the
// "  Arquivo  " button's screen rectangle in the state every frame. A press
// of Enter in the frame's key list while the quick-search box has (or has
// just lost) the keyboard is taken from the list and submits the box.
void ribbon_tab_strip(AppState& state, Toolkit& toolkit, const Tree* tree, CommandQueue& queue);

// The groups of the active tab, inside the body's horizontally scrolling
// band. A theme or zoom button takes effect at the end of the call, once
// the body has restored every style value it changed.
void ribbon_body_panel(AppState& state, Toolkit& toolkit, const Tree* tree, CommandQueue& queue);

// The active tab's controls in the present state and where the body puts
// them, from the body's top-left corner, at the zoom in force. Needs the
// toolkit's fonts.
struct RibbonBodyPlan {
  std::vector<ResolvedControl> controls;
  RibbonLayout layout;
};
RibbonBodyPlan plan_ribbon_body(const AppState& state, const Toolkit& toolkit, const Tree* tree);

// What the control table's conditions read in the present state. Only the
// contextual tab reads the selection and the listed rows; the facts of any
// other tab carry neither.
RibbonFacts ribbon_facts(const AppState& state);

// [SECTION] Widgets

// The large button (icon above a caption of one or two lines) at the
// cursor, max(caption + 10, 48) × 66 points. `selected`: none for a plain
// button; a choice (a mode, a theme) is drawn selected or not, and is a
// toggle to a screen reader. `enabled` gives the colours; a disabled one
// must also sit inside BeginDisabled. True when clicked.
bool ribbon_large_button(uint8_t icon, const char* caption, std::optional<bool> selected, bool arrow, bool enabled,
                         float zoom, bool dark);
// The small button (icon left of a one-line caption), caption + 29 × 21.
bool ribbon_small_button(uint8_t icon, const char* caption, bool enabled, float zoom, bool dark);
// A large button with an arrow that opens `contents` in a drop-down menu
// below it (at least 260 wide); `contents` runs while the menu is open and
// closes it with ImGui::CloseCurrentPopup. Disabled, it cannot open.
void ribbon_menu_button(bool enabled, uint8_t icon, const char* caption, float zoom, bool dark,
                        const std::function<void()>& contents);
// The two menus' entries: each click queues its command and closes the menu.
void ribbon_expand_menu(CommandQueue& queue);
void ribbon_export_menu(CommandQueue& queue);

}  // namespace tarnwick
