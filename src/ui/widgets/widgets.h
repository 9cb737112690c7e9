// Small drawing helpers that several panels share. They hold no state and
// draw into the current toolkit window or the draw list they are given.
//
// Names and paths are drawn as text, never passed as a label or a format
// string: "##" and "%" in a name must show as they are. A text from outside
// reaches the toolkit as a BoundedText (widget_geometry.h); the helpers here
// that take a text bound it themselves.
#pragma once

#include <imgui.h>

#include <concepts>
#include <span>
#include <string>
#include <string_view>

#include "ui/access/accessibility.h"
#include "ui/widgets/widget_geometry.h"

struct ImGuiWindow;

namespace tarnwick {

// The width of `text` in `font` at the font's own size.
float text_width(ImFont* font, std::string_view text);
// The widest of `texts`: in `font`, or in the current font and size.
float widest_text(std::span<const std::string> texts, ImFont* font = nullptr);

// One line of `text` in the proportional font of `size` points (at the zoom
// in force), left-aligned in `rect` and vertically centred, cut with "…"
// (at a character boundary) to the rectangle's width: at its end, or
// keeping the end of a path (elide_path; its first `lead` bytes, a label
// before the path, stay whole). Only the first line of a text holding a line
// feed is shown, followed by "…". `bold` draws in the bold family.
void paint_elided_text(ImDrawList* draw, ImVec2 min, ImVec2 max, std::string_view text, ImU32 colour, float size,
                       bool bold = false, TextCut cut = TextCut::AtEnd, size_t lead = 0);
// The same in `font` at its own size.
void paint_elided_text(ImDrawList* draw, ImVec2 min, ImVec2 max, std::string_view text, ImU32 colour, ImFont* font,
                       TextCut cut = TextCut::AtEnd, size_t lead = 0);

// A label filling the rest of the current table cell, cut with "…" when it
// does not fit (then the whole text, as BoundedText bounds it, shows as
// hover text): at its end, or, for a path, keeping its end. A left-aligned
// text is cut where the cell stops showing, also at the edge of a table
// scrolled sideways. True when hovered.
enum class CellAlign : uint8_t { Left, Right };
bool show_in_sized_cell(std::string_view text, CellAlign align = CellAlign::Left, TextCut cut = TextCut::AtEnd);
// `right`, or the right edge of what is drawn of the current cell or window
// where that comes first.
float visible_right(float right);

// The accent-coloured button of a window's main action, in bold, at least
// `min_size` points large (a stop of the Tab order); true when clicked.
bool accent_button(const char* label, ImVec2 min_size = ImVec2(0, 0), AccessibleStates states = 0);

// A strip as wide as the available width (at least 40 points) and 18 high: its
// track, the part up to `fraction` of its width filled, and `label` at the
// right. The fraction is clamped to 0..1; NaN counts as 0.
void paint_share_bar(float fraction, std::string_view label, bool dark);

// A number field, `width` points wide: drag it to change the value by
// `speed` per point; a click without a drag, a Ctrl+click, a double click,
// Tab or Enter turns it into a text field (a stop of the Tab order). Value and text are written with a decimal comma (number_field_text)
// between `prefix` and `suffix`; what is typed is read by typed_number at each
// keystroke (a point is taken too), so the field never holds a value outside
// its range, nor one that is not a number or infinite. Esc while typing
// brings back the value the typing began with. `id` names the field and is
// not shown. True when the value changed.
struct NumberField {
  NumberRange range;
  float speed = 1.0f;
  const char* prefix = "";
  const char* suffix = "";
  float width = 120;
  // What a screen reader calls it before its value (its row's label); the
  // value alone when none.
  const char* name = nullptr;
};
bool number_field(const char* id, double& value, const NumberField& field);
// The same over a whole number (the range's decimals are taken as 0), which
// must hold every value of the range exactly.
template <std::integral T>
bool number_field(const char* id, T& value, NumberField field) {
  field.range.decimals = 0;
  double wide = static_cast<double>(value);
  if (!number_field(id, wide, field)) return false;
  value = static_cast<T>(wide);
  return true;
}

// Keeps the fixed-width columns of the current table in points, so that a
// new zoom scales them, widths the user dragged included (the toolkit keeps
// a table's widths in pixels once it has laid it out), each at least its
// `minimums[i]` (pixels at the zoom in force, as hold_column_minimums takes
// them; none when empty). Call after the columns are set up (their initial
// widths in pixels, px(points)) and before the first row.
void table_columns_follow_zoom(std::span<const float> minimums = {});

// The toolkit has no spinner: an arc of `radius` pixels that turns with the
// clock, taking a square item of twice the radius.
void spinner(float radius);

// Whether the last item has the keyboard focus and the focus shows: after a
// click the item holds the focus too, but only Tab or the arrows show it.
bool keyboard_focus_shown();
// Whether a window drawn in this frame was told to scroll: the toolkit
// scrolls it in the next frame, which should then come at once.
bool scroll_pending();
// On a page too short for it, scrolls the current window so that the last
// item (a list that just got new content) comes into view, as much of it as
// fits, but never past the line above it (its count or progress line);
// the next frame comes at once.
void bring_last_item_into_view();
// The focus outline of a pane that is one control (the folder tree, a node
// list): round the inside of `window`, over what it has drawn.
void paint_focus_frame(ImGuiWindow* window, bool dark);
// The same round the rectangle `min`–`max` of the current window.
void paint_focus_frame(ImVec2 min, ImVec2 max, bool dark);

// A closed triangle outline, 1.6 points wide, centred in `min`–`max`: pointing down
// when `expanded`, right otherwise (the tree's rows, the target bar's
// drop-down). A fully transparent colour draws nothing.
void paint_expand_triangle(ImDrawList* draw, ImVec2 min, ImVec2 max, bool expanded, ImU32 colour);

// Opens the popup `popup` (its id, in the current id scope) with its corner
// at `at` rather than at the pointer, its first entry showing the focus: a
// menu the keyboard opened hangs from the item it belongs to.
void open_popup_at(ImGuiID popup, ImVec2 at);

// Places the popup `popup` (its id), about to be begun, below the anchor
// rectangle, at least `min_width` wide: moved left where it would pass the
// window's right edge, above the anchor where it would pass the bottom and
// there is room above. Its size is the one it had when last drawn.
void place_popup_below(ImGuiID popup, ImVec2 anchor_min, ImVec2 anchor_max, float min_width);

// The light theme's fields are as white as the page under them: while one
// of these lives, fields and check boxes drawn get an outline there (other
// widgets, buttons among them, are drawn without one in both themes).
class FieldOutline {
 public:
  FieldOutline();
  ~FieldOutline();
  FieldOutline(const FieldOutline&) = delete;
  FieldOutline& operator=(const FieldOutline&) = delete;
};

// [SECTION] Accessibility

// Whether widgets report themselves (a screen reader's bridge runs): a name
// that costs something to build is built only then.
inline bool accessibility_on() { return accessibility_layer() != nullptr; }
// Reports the last item (its id and rectangle) to the accessibility layer
// as `what`: disabled also inside a disabled scope, hidden to a reader when
// scrolled out of its area or covered by another window. True when an
// assistive technology's click on it waits, it is enabled and a click of
// the mouse could land there: the caller takes it as such a click. A
// control that Tab reaches is reported by tab_stop (focus.h) instead.
bool accessible_item(const Accessible& what);
// The same for an item that is not the last one, or has no id of its own
// (a Dummy): its id and rectangle.
bool accessible_item(ImGuiID id, ImVec2 min, ImVec2 max, const Accessible& what);
// The last item, a text with no id of its own, as a label keyed by `id`
// (by its text when none: give an id to a text that changes).
void accessible_label(std::string_view text, const char* id = nullptr);

// A container reported (as accessible_item does) and entered: what is
// reported while it lives, with no parent of its own, goes into it.
class AccessibleContainer {
 public:
  AccessibleContainer(ImGuiID id, ImVec2 min, ImVec2 max, const Accessible& what);
  // The window being drawn (a popup, a list) as the container.
  explicit AccessibleContainer(const Accessible& what);
  ~AccessibleContainer();
  AccessibleContainer(const AccessibleContainer&) = delete;
  AccessibleContainer& operator=(const AccessibleContainer&) = delete;

 private:
  bool entered_ = false;
};

// [SECTION] Tables on the accessibility bus

// The table being drawn (after BeginTable), to a screen reader: a table
// named `name` of `rows` and `columns` (the model's, not only the rows
// drawn). Returns its key, which its headers and cells take as parent (0
// while no layer listens).
AccessibleKey accessible_table(std::string_view name, int rows, int columns);
// The column header of the current column of the table being drawn, for
// the table keyed `table`, as column `column` of the table's own numbering.
// True when a screen reader's click waits (a header that sorts takes it).
// A header that Tab reaches is reported by tab_stop instead.
bool accessible_column_header(AccessibleKey table, int column, std::string_view caption);
// The current cell of the table being drawn (its current row and column),
// to a screen reader: a cell of `table` at model row `row` (not the drawn
// row's number) and column `column`, holding `text`. A cell is its place:
// another folder's list in the same table renames the cells rather than
// making new ones (a table tells nobody of its cells' names). Cells report
// only what can be seen in their area, not whether a window covers them.
// True when a screen reader's click on it waits: the caller takes it as a
// click on the row.
bool accessible_cell(AccessibleKey table, int row, int column, std::string_view text, AccessibleStates states = 0);

// [SECTION] Controls: each draws, is a stop of the Tab order and an object
// on the accessibility bus, in one call. True when clicked (by the mouse,
// the keyboard or a screen reader).

// The toolkit's button, named by its label up to "##" unless `name` is
// given; `states` beside enabled (kAccessibleDefault: the window's default
// button, which Enter or Space presses while no control has the focus).
bool push_button(const char* label, ImVec2 size = ImVec2(0, 0), std::string_view name = {},
                 AccessibleStates states = 0);
// A check box; true when `value` changed.
bool check_box(const char* label, bool& value);
// A radio choice of the group `group` (any id its choices share).
bool radio_button(const char* label, bool chosen, AccessibleKey group);
// A one-line (or, with `rows`, multi-line) text field over `text`, as wide
// as the next item width: named `name` before what it holds, `hint` shown
// while it is empty. True when the text changed.
struct TextField {
  std::string_view name = {};
  const char* hint = nullptr;
  int flags = 0;               // ImGuiInputTextFlags
  ImVec2 size = ImVec2(0, 0);  // a multi-line field's; 0 for one line
};
bool text_field(const char* id, std::string& text, const TextField& field);
// A drop-down list named `name` showing `preview`; its entries (drop_down_entry)
// go between these two while it is open. Call end_drop_down only when
// begin_drop_down returned true.
bool begin_drop_down(const char* id, const char* preview, std::string_view name);
void end_drop_down();
// An entry of an open drop-down list; true when chosen.
bool drop_down_entry(const char* caption, bool current);
// An entry of an open menu (the toolkit's menu item); true when chosen.
bool menu_entry(const char* caption, bool enabled = true);
// Text drawn as the toolkit's label and reported as one (as BoundedText bounds
// it), wrapped to the window's width with `wrap`. Unwrapped, each line that
// runs past where the window (or the cell) stops showing is cut there with
// "…", and the whole text shows as hover text; the label takes the room of
// its whole text all the same, so a window sized by its contents still
// grows to it.
void text_label(std::string_view text, bool wrap = false, const char* id = nullptr);
// `lead` followed by `path` as one unwrapped label ("Procurar dentro de:
// /srv/dados"): where it runs past the window's edge the path gives up its
// start to "…" (elide_path) and the label before it stays whole.
void path_label(std::string_view lead, std::string_view path, const char* id = nullptr);

// [SECTION] Tables

// Holds each column's own minimum width against the widths the user dragged
// (the table helper has one minimum for the whole table). Call after the
// columns are set up and before the first row; `minimums[i]` is column i's,
// in pixels.
void hold_column_minimums(std::span<const float> minimums);
// The inner width to begin a horizontally scrolling table `id` with so that
// its column `stretched`, the one that takes the width left over, keeps
// `minimum`: 0 while the columns fit the area, else the width they need
// (then the table scrolls sideways). Read from the table as it was last
// laid out.
float inner_width_keeping_column(const char* id, int stretched, float minimum);
// Paints the current table row with the hovered-widget fill while the
// pointer is over it (rows that sense only hovering have no item to do it).
// Call after TableNextRow.
void highlight_row_under_pointer(float row_height);
// Moves the cursor down so that an item `height` high sits in the middle of
// a row `row_height` high.
void centre_in_row(float row_height, float height);

}  // namespace tarnwick
