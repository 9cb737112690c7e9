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
// outline: only the keyboard shows the focus, from the first key after the
// click on).
//
// Each frame: begin_focus_frame before the shortcuts, with the stops the
// last frame marked; the panels and dialogs mark this frame's; then
// end_focus_frame after the dialogs.
//
// The keyboard is never left on nothing once a control had it: when the
// control that holds it goes (its page replaced, its row removed),
// end_focus_frame gives it to the nearest control that is not editable (a
// field or a drop-down takes it only from the user), which a screen reader
// is then told of. A control disabled while it holds it (a button whose
// work runs) keeps it, and Tab goes on from there. A window over the main
// one hands it back, when it closes, to the control that held it when it
// came up.
#pragma once

#include <cstdint>
#include <optional>

#include <imgui.h>

#include "ui/access/accessibility.h"
#include "ui/shell/keys.h"

struct ImGuiWindow;
struct ImGuiTable;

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
// Whether Tab reached a control drawn in `window`, or in a window inside it,
// in the last frame: the toolkit scrolls such a window to bring its focused
// control into view.
bool holds_stops(const ImGuiWindow* window);
inline bool tab_stop(const Accessible& what) { return tab_stop(StopKind::Button, what); }
// After tab_stop: the control is its window's default button, which Enter
// presses while nothing else shows the focus. When the window comes up it
// takes the focus, shown.
void default_stop();
// After a text or number field whose edit Enter just ended (and acted on):
// the field keeps the focus, shown, and takes typing again from the next
// frame, its text and cursor as they were.
void keep_typing_in_last_item();

// How far a key moves the current row of a list of `rows` rows that shows
// `page` of them: the arrows one, Page Up and Down a page, Home and End to
// either end (past it, for the caller to clamp); none for any other key.
std::optional<int> row_key_step(int key, int page, int rows);

// A table drawn as one stop of the Tab order whose rows the keyboard walks
// (a statistics table, the drives): while it holds the focus the arrows,
// Page Up and Down, Home and End move its current row, kept with the
// table, and Enter or Space activates it. To a screen reader it is a table
// of all its rows, which hands the focus to the current row's first cell.
class RowStop {
 public:
  // Before BeginTable of the table `id`, in the scope it is drawn in, with
  // its `rows` and the keys of the frame (none: no keys taken). A table
  // that scrolls (`header` and `row_height` in pixels) is scrolled to bring
  // the current row into view.
  RowStop(const char* id, int rows, KeyList* keys, float header = 0, float row_height = 0);
  // The table's key on the bus, for its headers and cells.
  AccessibleKey key() const { return id_; }
  int current() const { return current_; }
  // Enter or Space on the current row in this frame.
  bool activated() const { return activated_; }
  // A cell's states to a screen reader: the current row's first cell is
  // where the focus is.
  AccessibleStates cell_states(int row, int column) const;
  // A click on `row`: it becomes the current one and the table takes the
  // keyboard.
  void clicked(int row);
  // After EndTable, with the table's outer rectangle: the stop, reported
  // as `what` (a table).
  void end(ImVec2 min, ImVec2 max, const Accessible& what, bool dark);
  // The current row kept with `table`, drawn with a RowStop in an earlier
  // frame; -1 for none.
  static int kept_current(const ImGuiTable& table);
  // Drops the current row kept for the table `id` (its rows were replaced),
  // before its RowStop of this frame.
  static void forget_current(const char* id);

 private:
  ImGuiID id_ = 0;
  ImGuiStorage* storage_ = nullptr;  // of the window the table is drawn in
  int current_ = -1;
  bool held_ = false, shown_ = false, activated_ = false, clicked_ = false;
};

// Where the main window's keyboard is sent when it has no control of its
// own to stay on: the folder tree, or the first list of the page in the
// central area (a view opened by an action on the page before it).
enum class FocusGoal : uint8_t { Tree, PageList };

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

// The folder tree takes the keyboard as soon as it is drawn with the main
// window on top, unless a control of the main window holds it by then (an
// analysis that no control asked for ended: the first steps started it, or
// the command line). Shown when the last input was a key. A key or a click
// in the main window before that drops the request.
void focus_tree_if_free();

// A control of the page in the central area that holds the keyboard has
// started work whose result is a list (a search): that list takes the
// keyboard when it comes, shown as the keyboard is now, unless the user
// moves first. Nothing when no control of the page holds the keyboard.
void focus_page_list_when_it_comes();

// The kind of the control that shows the keyboard focus in the topmost
// scope, as marked in the last frame; none when no control shows it.
std::optional<StopKind> focused_stop();
// The same for the control that holds the focus, shown or not: a click on
// a row gives its list the keyboard without the outline.
std::optional<StopKind> held_stop();

// After the tab_stop of a list: its rows are files and folders, which the
// key commands on the selection (Delete) act on while it holds the keyboard
// with its row selected. The rows of other lists (a statistics table) are
// not items: those commands leave them alone.
void list_of_items();
// Whether the control that holds the focus, shown or not, is such a list.
bool held_list_of_items();

// A click on a row of the tree or a list (the stop `id`, marked in the
// current window) gives it the keyboard: the arrows, the Menu key and Tab
// go on from it, without the outline until the next key.
void hold_focus_after_click(ImGuiID id);

// A table's column headers that Tab reaches come after its rows (the list's
// stop) in the Tab order, so that Tab into a table lands on its rows; Down
// on a header goes back to them. Shows the focus on the first header of
// the list `list` (its stop's id); false when it has none.
bool focus_headers_of(ImGuiID list);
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
