// The keyboard focus: which control Tab and Shift+Tab reach, in which order,
// and what Enter and Space do to the focused one, in the main window and in
// the windows over it.
//
// The toolkit's own Tab reaches text and number fields only, and its arrow
// navigation would take the arrows from the folder tree. So its Tab is
// switched off, and every control that Tab reaches says so with tab_stop()
// right after it is drawn, in the function that draws it, which also puts
// it on the accessibility bus. The focus itself
// stays the toolkit's (its nav id): whatever reads the toolkit's focus reads
// this one, and a click on a control focuses it the toolkit's way (with no
// outline: only the keyboard shows the focus).
//
// Each frame: begin_focus_frame before the shortcuts, with the stops the
// last frame marked; the panels and dialogs mark this frame's; then
// end_focus_frame after the dialogs.
#pragma once

#include <cstdint>
#include <optional>

#include "accessibility.h"
#include "keys.h"

namespace tarnwick {

// What a control does with the keys. A button (check box, drop-down, tab,
// entry) is activated by Enter or Space; a field is opened for typing when
// Tab or Enter reaches it; the folder tree and a node list take the arrows,
// Enter and Space themselves while they hold the focus; a page taller than
// its area scrolls with the arrows, Page Up and Down, Home and End.
enum class StopKind : uint8_t { Button, Field, Tree, List, Page };

// Marks the control just drawn as one that Tab reaches and reports it to
// the accessibility layer as `what` (as accessible_item in widgets.h does):
// one call, so that no control takes Tab without being on the bus. Disabled
// controls and items of a window that draws nothing take no Tab. True when
// an assistive technology's click on it waits: the caller takes it as a
// click.
bool tab_stop(StopKind kind, const Accessible& what);
inline bool tab_stop(const Accessible& what) { return tab_stop(StopKind::Button, what); }
// After tab_stop: the control is its window's default button, which Enter
// presses while nothing else shows the focus. When the window comes up it
// takes the focus, shown.
void default_stop();
// After a text or number field whose edit Enter just ended (and acted on):
// the field keeps the focus, shown, and takes typing again from the next
// frame, its text and cursor as they were.
void keep_typing_in_last_item();

// The main window's bands in reading order: Tab goes through them in this
// order whatever order they are drawn in, and in drawing order inside each.
enum class TabOrder : uint8_t { TabRow, Ribbon, TargetBar, NavBar, ViewTabs, Tree, Page, Drives, StatusBar };
void set_tab_order(TabOrder order);

// The stops marked while one of these lives belong to a window over the main
// window (0 is the main window itself). Only the topmost window's stops take
// Tab. A window that comes up starts with its default button focused; one
// without starts with no control focused, unless the keyboard brought it up:
// then the focus shows on its first control that is not a text field. When the main window is
// on top again its focus comes back where it was, shown when it was or when
// the keyboard closed the window over it.
class FocusScope {
 public:
  explicit FocusScope(int scope);
  ~FocusScope();
  FocusScope(const FocusScope&) = delete;
  FocusScope& operator=(const FocusScope&) = delete;

 private:
  int outer_;
};

// At the start of the frame, after the toolkit's: `top` is the scope of the
// topmost window. Takes Tab and Shift+Tab out of `keys` and moves the focus
// (a text field being edited lets go first; a field reached starts taking
// text), and takes Enter and Space for a focused button, which the toolkit
// then presses as it would a click. While a drop-down list or menu is open,
// Enter presses its focused entry and Tab does nothing.
void begin_focus_frame(KeyList& keys, int top);
// After the dialogs: the toolkit's arrow navigation is on only while a
// window is over the main window (`over_main`) or a list or menu is open.
// True when the focus wants the next frame drawn at once.
bool end_focus_frame(bool over_main);

// The kind of the control that shows the keyboard focus in the topmost
// scope, as marked in the last frame; none when no control shows it.
std::optional<StopKind> focused_stop();
// A drop-down list or menu is open now, or was when the last frame ended
// (a key that closed it since then belongs to it still).
bool popup_keys();
// The last item was activated from the keyboard in this frame.
bool activated_from_keyboard();
// The steps Up (+1) and Down (-1) ask of the number field `item` in this
// frame, taken from the frame's keys while the field holds the keyboard
// focus (also while it takes typing); 0 otherwise.
int take_field_steps(uint32_t item);

}  // namespace tarnwick
