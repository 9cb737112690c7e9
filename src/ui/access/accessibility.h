// The window on the desktop's accessibility bus, for screen readers.
//
// The toolkit draws widgets that it forgets at the end of the frame, so each
// widget reports itself where it is drawn: what it is (a role), its name,
// its states (enabled, checked, ...), where it lies and in which container.
// At the end of the frame the layer brings its kept tree of accessible
// objects up to date and tells the desktop's bridge only what changed:
// objects added or removed, names and states. An object keeps its identity
// from frame to frame through its key, the toolkit id of the widget, which
// does not change with its caption (for tree rows, the node).
//
// An assistive technology's action on an object ("click") waits for the
// next frame, where the widget asks for it on the path of its mouse click
// (take_click), so both run the same code. A disabled widget never takes
// one: the bridge tells the client that the action was done whatever the
// program answers, so the refusal has to be the widget's own.
//
// This header and accessibility.cpp are toolkit-free; everything that speaks
// to the desktop (ATK, its AT-SPI adaptor, GLib) is in accessibility_atk.cpp,
// started by the shell. Without a bridge (no session bus, NO_AT_BRIDGE=1,
// the frame tests that run without a window) no layer is active and a
// widget's report costs one test.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnwick {

enum class AccessibleRole : uint8_t {
  Application,
  Frame,
  Dialog,  // a window over the main window
  Alert,   // a message box
  PushButton,
  ToggleButton,  // a mode, a unit: pressed or not
  CheckBox,
  RadioButton,
  ComboBox,  // a drop-down list; its entries are menu items
  MenuItem,
  PageTabList,
  PageTab,
  Entry,       // a text field
  SpinButton,  // a number field
  Label,
  StatusBar,
  Notification,  // an outcome told without moving the focus
  Table,
  TreeTable,
  ColumnHeader,
  TableCell,
  Tree,
  TreeItem,
  List,
  ListItem,
  Menu,   // a context menu; its entries are menu items
  Panel,  // a group of controls with a name (a page, a list of pages)
  Count,  // not a role: how many there are
};
inline constexpr size_t kAccessibleRoleCount = static_cast<size_t>(AccessibleRole::Count);

// States beside the role, as bits. Focused and active come from the window
// at the end of the frame, never from a report.
using AccessibleStates = uint32_t;
inline constexpr AccessibleStates kAccessibleEnabled = 1;
inline constexpr AccessibleStates kAccessibleChecked = 2;     // a radio choice chosen, a box or toggle on
inline constexpr AccessibleStates kAccessibleSelected = 4;    // a row, tab or entry that is the current one
inline constexpr AccessibleStates kAccessibleExpandable = 8;  // a tree row with children, a drop-down
inline constexpr AccessibleStates kAccessibleExpanded = 16;
inline constexpr AccessibleStates kAccessibleFocused = 32;
// The frame or the top dialog, while the window has the keyboard.
inline constexpr AccessibleStates kAccessibleActive = 64;
inline constexpr AccessibleStates kAccessibleHidden = 128;    // scrolled out of its area or covered by another window
inline constexpr AccessibleStates kAccessibleEditable = 256;  // a text field that takes typing
inline constexpr AccessibleStates kAccessibleMultiLine = 512;
// The row or cell of a tree, table or list that the keyboard is on, or the
// control inside that row: while its container holds the focus, the focus
// is on it.
inline constexpr AccessibleStates kAccessibleCurrent = 1024;
// The button that Enter or Space presses while no control of its window
// has the focus: the focus is on it then.
inline constexpr AccessibleStates kAccessibleDefault = 2048;
inline constexpr AccessibleStates kAccessibleModal = 4096;       // a dialog that holds the keyboard
inline constexpr AccessibleStates kAccessibleReadOnly = 8192;    // a text field that can be read and selected only
inline constexpr AccessibleStates kAccessibleCheckable = 16384;  // a cell or row that holds a box to tick
// What a frame's report may set; the others are the layer's.
inline constexpr AccessibleStates kAccessibleReported =
    kAccessibleEnabled | kAccessibleChecked | kAccessibleSelected | kAccessibleExpandable | kAccessibleExpanded |
    kAccessibleHidden | kAccessibleEditable | kAccessibleMultiLine | kAccessibleCurrent | kAccessibleDefault |
    kAccessibleModal | kAccessibleReadOnly | kAccessibleCheckable;

// [SECTION] What each role is

// What a client may ask an object of a role beside its name, states, place
// and action: the interfaces it finds on it.
using AccessibleInterfaces = uint8_t;
inline constexpr AccessibleInterfaces kOffersWindow = 1;      // a window of its own: the frame, a dialog, an alert
inline constexpr AccessibleInterfaces kOffersText = 2;        // its readable text, by character, word or line
inline constexpr AccessibleInterfaces kOffersValue = 4;       // a number and its range, which a client may set
inline constexpr AccessibleInterfaces kOffersTable = 8;       // rows and columns; a cell asked for by its place
inline constexpr AccessibleInterfaces kOffersCell = 16;       // its place in its table
inline constexpr AccessibleInterfaces kOffersSelection = 32;  // its selected children; choosing one clicks it

// What an object of a role always is or does, whatever its report says.
using AccessibleTraits = uint32_t;
inline constexpr AccessibleTraits kTraitFocusable = 1;  // can hold the keyboard focus while enabled
// A tree, table or list: holding the focus, it hands it to its current row.
inline constexpr AccessibleTraits kTraitRows = 2;
// Its cells come and go with its scrolling: a client asks for the cells
// it wants instead of being told of each.
inline constexpr AccessibleTraits kTraitManagesCells = 4;
inline constexpr AccessibleTraits kTraitSelectable = 8;
inline constexpr AccessibleTraits kTraitMultiSelectable = 16;
inline constexpr AccessibleTraits kTraitCheckable = 32;
inline constexpr AccessibleTraits kTraitPressedWhenChecked = 64;  // a toggle: on is pressed
inline constexpr AccessibleTraits kTraitSingleLine = 128;         // unless its report says multi-line
// Has a text to read (a field, a label, a cell): its changes are told.
inline constexpr AccessibleTraits kTraitHasText = 256;
// A field: a client reads its content, not its name.
inline constexpr AccessibleTraits kTraitField = 512;
inline constexpr AccessibleTraits kTraitTellsCaret = 1024;   // its caret's moves are told
inline constexpr AccessibleTraits kTraitUnderHeader = 2048;  // a cell whose column header names it
// The application: the root, which shows nothing itself and lists the
// desktop toolkit's windows after its own.
inline constexpr AccessibleTraits kTraitRoot = 4096;
inline constexpr AccessibleTraits kTraitScreenBounds = 8192;  // its bounds are the screen's, not the window's

// How an object of a role points at others through its `related` key.
enum class AccessibleRelation : uint8_t {
  None,
  ChildOfRelated,  // a tree row: child of the row `related` names, else of its container
  MemberOfGroup,   // a radio choice: member of the siblings of its role that share `related`
};

struct AccessibleRoleRow {
  AccessibleRole role;
  AccessibleInterfaces interfaces = 0;
  AccessibleTraits traits = 0;
  const char* action = nullptr;        // the name of its one action to a client; null: it takes none
  const char* action_label = nullptr;  // the same as a reader says it
  AccessibleRelation relation = AccessibleRelation::None;
};

// The rows of a table by role, in the order of AccessibleRole, with one row
// for each role; a row out of place or missing fails the build.
template <class Row, size_t N>
constexpr bool rows_follow_roles(const Row (&rows)[N]) {
  if (N != kAccessibleRoleCount) return false;
  for (size_t i = 0; i < N; ++i)
    if (rows[i].role != static_cast<AccessibleRole>(i)) return false;
  return true;
}

inline constexpr const char* kActionClick = "click";
inline constexpr const char* kActionClickLabel = "clicar";

// Everything the layer and the bridge decide by role (the bridge's own
// role names are in accessibility_atk.cpp, in a table of the same order).
inline constexpr AccessibleRoleRow kAccessibleRoles[] = {
    {.role = AccessibleRole::Application, .traits = kTraitRoot},
    {.role = AccessibleRole::Frame, .interfaces = kOffersWindow, .traits = kTraitScreenBounds},
    {.role = AccessibleRole::Dialog, .interfaces = kOffersWindow},
    {.role = AccessibleRole::Alert, .interfaces = kOffersWindow},
    {.role = AccessibleRole::PushButton,
     .traits = kTraitFocusable,
     .action = kActionClick,
     .action_label = kActionClickLabel},
    {.role = AccessibleRole::ToggleButton,
     .traits = kTraitFocusable | kTraitCheckable | kTraitPressedWhenChecked,
     .action = kActionClick,
     .action_label = kActionClickLabel},
    {.role = AccessibleRole::CheckBox,
     .traits = kTraitFocusable | kTraitCheckable,
     .action = kActionClick,
     .action_label = kActionClickLabel},
    {.role = AccessibleRole::RadioButton,
     .traits = kTraitFocusable | kTraitCheckable,
     .action = kActionClick,
     .action_label = kActionClickLabel,
     .relation = AccessibleRelation::MemberOfGroup},
    {.role = AccessibleRole::ComboBox,
     .interfaces = kOffersSelection,
     .traits = kTraitFocusable,
     .action = kActionClick,
     .action_label = kActionClickLabel},
    {.role = AccessibleRole::MenuItem,
     .traits = kTraitFocusable | kTraitSelectable,
     .action = kActionClick,
     .action_label = kActionClickLabel},
    {.role = AccessibleRole::PageTabList, .interfaces = kOffersSelection},
    {.role = AccessibleRole::PageTab,
     .traits = kTraitFocusable | kTraitSelectable,
     .action = kActionClick,
     .action_label = kActionClickLabel},
    {.role = AccessibleRole::Entry,
     .interfaces = kOffersText,
     .traits = kTraitFocusable | kTraitHasText | kTraitField | kTraitSingleLine | kTraitTellsCaret},
    {.role = AccessibleRole::SpinButton,
     .interfaces = kOffersText | kOffersValue,
     .traits = kTraitFocusable | kTraitHasText | kTraitField},
    {.role = AccessibleRole::Label, .interfaces = kOffersText, .traits = kTraitHasText},
    {.role = AccessibleRole::StatusBar, .interfaces = kOffersText, .traits = kTraitHasText},
    {.role = AccessibleRole::Notification},
    {.role = AccessibleRole::Table,
     .interfaces = kOffersTable | kOffersSelection,
     .traits = kTraitFocusable | kTraitRows | kTraitManagesCells | kTraitMultiSelectable},
    {.role = AccessibleRole::TreeTable,
     .interfaces = kOffersTable | kOffersSelection,
     .traits = kTraitFocusable | kTraitRows | kTraitManagesCells | kTraitMultiSelectable},
    {.role = AccessibleRole::ColumnHeader,
     .interfaces = kOffersCell | kOffersText,
     .traits = kTraitFocusable,
     .action = kActionClick,
     .action_label = kActionClickLabel},
    {.role = AccessibleRole::TableCell,
     .interfaces = kOffersCell | kOffersText,
     .traits = kTraitFocusable | kTraitSelectable | kTraitHasText | kTraitUnderHeader,
     .action = kActionClick,
     .action_label = kActionClickLabel},
    {.role = AccessibleRole::Tree,
     .interfaces = kOffersSelection,
     .traits = kTraitFocusable | kTraitRows | kTraitMultiSelectable},
    {.role = AccessibleRole::TreeItem,
     .traits = kTraitFocusable | kTraitSelectable,
     .action = kActionClick,
     .action_label = kActionClickLabel,
     .relation = AccessibleRelation::ChildOfRelated},
    {.role = AccessibleRole::List,
     .interfaces = kOffersSelection,
     .traits = kTraitFocusable | kTraitRows | kTraitMultiSelectable},
    {.role = AccessibleRole::ListItem,
     .interfaces = kOffersSelection,  // the control it holds, while the row is current
     .traits = kTraitFocusable | kTraitSelectable,
     .action = kActionClick,
     .action_label = kActionClickLabel},
    {.role = AccessibleRole::Menu},
    {.role = AccessibleRole::Panel, .traits = kTraitFocusable},
};
static_assert(rows_follow_roles(kAccessibleRoles));

constexpr const AccessibleRoleRow& role_row(AccessibleRole role) { return kAccessibleRoles[static_cast<size_t>(role)]; }

// Window pixels from the top left of the window's drawing area (for the
// frame: the screen's).
struct AccessibleBounds {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const AccessibleBounds&) const = default;
};

// A widget's identity: its toolkit id. 0 stands for the frame (as a parent).
using AccessibleKey = uint64_t;
// As a parent: the application itself, for the windows over the main one.
inline constexpr AccessibleKey kAccessibleApplication = ~AccessibleKey(0);

// A number field's value and the range it takes.
struct AccessibleValue {
  double current = 0, minimum = 0, maximum = 0, step = 1;
  bool operator==(const AccessibleValue&) const = default;
};

struct AccessibleReport {
  AccessibleKey key = 0;
  AccessibleKey parent = 0;  // a container reported in the same frame; 0: the container entered, else the frame
  AccessibleRole role = AccessibleRole::PushButton;
  std::string_view name = {};  // line breaks become blanks
  AccessibleStates states = kAccessibleEnabled;
  AccessibleBounds bounds = {};
  std::string_view description = {};  // a dialog's text, a control's longer explanation
  // A text field's content, a number field's text as shown, a cell's text.
  std::string_view text = {};
  int32_t caret = -1;  // in characters; -1: at the end
  std::optional<AccessibleValue> value = {};
  // A tree row's parent row (or its tree, at the top level); a radio
  // choice's group (any key the choices of one group share).
  AccessibleKey related = 0;
  int32_t level = -1;  // a tree row's depth, from 0
  // A table's rows and columns (all of them, not only the ones drawn); a
  // cell's or column header's place in it.
  int32_t rows = -1, columns = -1;
  int32_t row = -1, column = -1;
};

// What a widget tells of itself beside its identity and place, which the
// widget functions take from the toolkit (widgets.h, focus.h).
struct Accessible {
  AccessibleRole role = AccessibleRole::PushButton;
  std::string_view name = {};
  AccessibleStates states = 0;  // beside enabled
  bool enabled = true;          // also false inside a disabled scope
  AccessibleKey parent = 0;
  std::string_view description = {};
  std::string_view text = {};
  int32_t caret = -1;
  std::optional<AccessibleValue> value = {};
  AccessibleKey related = 0;
  int32_t level = -1;
  int32_t rows = -1, columns = -1;
  int32_t row = -1, column = -1;
};

// The report of `what` as the widget `key` at `bounds`.
AccessibleReport accessible_report(AccessibleKey key, const AccessibleBounds& bounds, const Accessible& what);

// One object of the kept tree.
struct AccessibleNode {
  AccessibleKey key = 0;
  AccessibleRole role = AccessibleRole::PushButton;
  std::string name;  // always the latest, also while its announcement is held back
  AccessibleStates states = 0;
  AccessibleBounds bounds;
  std::string description;
  std::string text;
  int32_t caret = -1;
  std::optional<AccessibleValue> value;
  AccessibleKey related = 0;
  int32_t level = -1;
  int32_t rows = -1, columns = -1, row = -1, column = -1;
  AccessibleNode* parent = nullptr;
  std::vector<AccessibleNode*> children;
  void* platform = nullptr;  // the bridge's object for it

  const AccessibleRoleRow& role_row() const { return tarnwick::role_row(role); }
  bool has(AccessibleTraits traits) const { return (role_row().traits & traits) == traits; }
  bool offers(AccessibleInterfaces interfaces) const { return (role_row().interfaces & interfaces) == interfaces; }
  // Takes an action (a click) and can hold the keyboard focus.
  bool actionable() const { return role_row().action != nullptr; }
  bool focusable() const { return has(kTraitFocusable); }
  // A window of its own to a screen reader: the frame, a dialog, an alert.
  bool is_window() const { return offers(kOffersWindow); }
  // Its children come and go with its scrolling (a table's cells, the rows
  // of a list that counts its model's): a client asks for the ones it
  // wants instead of being told of each.
  bool manages_descendants() const { return has(kTraitManagesCells) || counts_model(); }
  // A table or list that reports its model's rows: a client counts its
  // children by them (bus_child_count below), drawn or not.
  bool counts_model() const { return has(kTraitRows) && rows >= 0 && (!offers(kOffersTable) || columns > 0); }
  bool has_text() const { return has(kTraitHasText); }
  // The text a client reads from it: a field's content, else its name.
  const std::string& readable_text() const { return has(kTraitField) ? text : name; }

  // The layer's bookkeeping.
  uint64_t seen = 0;                       // the last frame that reported it
  AccessibleNode* listed_under = nullptr;  // its container in that frame
  std::chrono::steady_clock::time_point announced_at{};
  bool rename_held = false;
};

// [SECTION] Children as a client counts them
//
// A client numbers a container's children and reads a row's place from
// that number (a table's row at a child's index, a list item's place among
// its siblings). A table or list that reports its model's rows has a child
// for each place of its model, drawn or not, in the order the user sees
// them: a table its column headers first (row -1), then each row's cells
// in turn, so that a cell's index is (row + 1) * columns + column; a list
// each row, at its row. Children with no place in the model follow them in
// report order. Other containers number their kept children as they are.

// The place of a table's cell or a list's row in its model.
struct AccessiblePlace {
  int32_t row = -1, column = -1;
  bool operator==(const AccessiblePlace&) const = default;
};
// How many children a client finds under `parent`.
int32_t bus_child_count(const AccessibleNode& parent);
// The index a client finds `child` at (a child of a container that counts
// its model need not be one of its kept children: the bridge's object for
// a row not drawn); -1 without a parent.
int32_t bus_index(const AccessibleNode& child);
// The child at `index`: the kept child there, or null, with `place` set to
// the model's place it stands for when that place holds no drawn row (the
// bridge stands in for it), to {-1, -1} when there is no child at all.
const AccessibleNode* bus_child(const AccessibleNode& parent, int32_t index, AccessiblePlace* place = nullptr);
// A table's index of the cell at a row and column (row -1: its column
// header), and the place at an index; -1 and {-1, -1} outside the table.
int32_t table_index(const AccessibleNode& table, int32_t row, int32_t column);
AccessiblePlace table_place(const AccessibleNode& table, int32_t index);

// What the layer tells the bridge at the end of a frame, in this order:
// objects made, children removed, children added, objects gone, name,
// description and state changes, the windows' activation, the focus, then
// text, caret and value changes.
class AccessibleSink {
 public:
  virtual ~AccessibleSink() = default;
  virtual void created(AccessibleNode& node) = 0;
  virtual void added(AccessibleNode& parent, size_t index, AccessibleNode& child) = 0;
  virtual void removed(AccessibleNode& parent, size_t index, AccessibleNode& child) = 0;
  virtual void destroyed(AccessibleNode& node) = 0;  // the node goes after this
  virtual void renamed(AccessibleNode& node) = 0;
  virtual void described(AccessibleNode&) {}
  // Its text became node.text; `before` was the text until now.
  virtual void text_changed(AccessibleNode&, std::string_view /*before*/) {}
  virtual void caret_moved(AccessibleNode&) {}
  virtual void value_changed(AccessibleNode&) {}
  virtual void state_changed(AccessibleNode& node, AccessibleStates state, bool on) = 0;  // one bit
  virtual void focus_moved(AccessibleNode* from, AccessibleNode* to) = 0;
  // Whether what is told now reaches an assistive technology. The bus's
  // bridge passes events on only once a client has made itself known to
  // it, some main-loop turns after the window is up: an outcome of the
  // first frames (an analysis given on the command line) waits for that.
  virtual bool heard() const { return true; }
};

// The window as the shell sees it at the end of a frame.
struct AccessibleWindow {
  std::string_view title;
  bool active = false;      // it has the keyboard
  AccessibleKey focus = 0;  // the id the toolkit's keyboard navigation holds
  AccessibleBounds bounds;  // its drawing area on the screen
};

class AccessibilityLayer {
 public:
  using Clock = std::chrono::steady_clock;
  // A name that keeps changing (sizes counting up during a scan) is
  // announced at most this often; a query always reads the latest.
  static constexpr Clock::duration kRenamePause = std::chrono::seconds(1);
  // Outcomes told stay readable this long (a reader that was busy still
  // finds them), the last few of them.
  static constexpr size_t kKeptAnnouncements = 4;
  // An outcome waits this long at most for the sink to be heard: a reader
  // running as the window comes up hears it within a moment; with none,
  // it is told to whoever asks later, as the kept notices are.
  static constexpr Clock::duration kUnheardWait = std::chrono::seconds(10);

  AccessibilityLayer(std::string_view application_name, std::string_view title);
  AccessibilityLayer(const AccessibilityLayer&) = delete;
  AccessibilityLayer& operator=(const AccessibilityLayer&) = delete;

  AccessibleNode& application() { return application_; }
  AccessibleNode& frame() { return frame_; }
  const AccessibleNode* find(AccessibleKey key) const;
  const AccessibleNode* focused() const { return focused_; }
  // The object that held the focus when it went (scrolled away, or another
  // item in its place): it stays readable under the container it was in
  // until another one goes, so that a reader that moves on from it finds
  // where it was. Not among its container's children.
  AccessibleNode* retired() { return retired_.get(); }
  const AccessibleBounds& window_bounds() const { return frame_.bounds; }
  size_t size() const { return nodes_.size(); }
  // The cell of `table` at a row and column, when that row is drawn.
  const AccessibleNode* cell(const AccessibleNode& table, int32_t row, int32_t column) const;

  // [SECTION] In the frame
  void begin_frame();
  void report(const AccessibleReport& report);
  // Reports with no parent of their own go into `container` (reported in
  // this frame) until the matching leave(); containers nest.
  void enter(AccessibleKey container);
  void leave();
  // Tells a screen reader `text` without moving the focus (an outcome: a
  // search's count, the end of an analysis), at the end of the frame, or
  // once the sink is heard (at most kUnheardWait later).
  void announce(std::string_view text);
  // True once when an action on `key` waits from before the frame began;
  // the widget takes it as a click of its own.
  bool take_click(AccessibleKey key);
  // A value an assistive technology set on the number field `key` since the
  // last frame, once.
  std::optional<double> take_value(AccessibleKey key);
  // Brings the kept tree up to the frame's reports and tells `sink` what
  // changed. Returns when a frame is wanted to announce a name held back.
  std::optional<Clock::time_point> end_frame(const AccessibleWindow& window, Clock::time_point now,
                                             AccessibleSink& sink);

  // [SECTION] Between frames (from the bridge)
  // An assistive technology's click on `node`, for the next frame; false
  // when it takes no action or is disabled.
  bool click(const AccessibleNode& node);
  // A value set on a number field, for the next frame; false when `node`
  // is no enabled number field. The widget clamps it to its range.
  bool set_value(const AccessibleNode& node, double value);

 private:
  struct Entry {
    AccessibleReport report;  // its texts point into the strings below
    std::string name, description, text;
    AccessibleNode* node = nullptr;
  };
  struct ChildList {
    AccessibleNode* parent = nullptr;
    std::vector<AccessibleNode*> children;
  };
  std::vector<AccessibleNode*>& list_of(AccessibleNode* parent);
  void diff_children(AccessibleNode& parent, std::vector<AccessibleNode*>& fresh, AccessibleSink& sink);
  void announce_rename(AccessibleNode& node, Clock::time_point now, AccessibleSink& sink);
  void drop_retired(AccessibleSink& sink);
  void update_node(AccessibleNode& node, Entry& e, Clock::time_point now);
  AccessibleNode* focus_target(const AccessibleWindow& window) const;

  AccessibleNode application_;
  AccessibleNode frame_;
  std::string raw_title_;  // the title as the window has it
  std::string told_title_;  // the frame's name as the sink was last told it
  std::unordered_map<AccessibleKey, std::unique_ptr<AccessibleNode>> nodes_;
  uint64_t frame_number_ = 0;
  bool in_frame_ = false;
  AccessibleNode* focused_ = nullptr;
  AccessibleNode* active_window_ = nullptr;  // the frame or a dialog, while the window has the keyboard
  bool heard_ = false;                       // the sink was heard at the end of the last frame
  // The object that held the focus when it went, kept until the next one
  // goes (see end_frame); not among its container's children.
  std::unique_ptr<AccessibleNode> retired_;
  AccessibleNode* left_ = nullptr;  // the object the focus last left, while it lives

  // Kept from frame to frame for their capacity.
  std::vector<Entry> entries_;
  size_t used_ = 0;
  std::vector<AccessibleKey> containers_;
  std::vector<ChildList> lists_;
  size_t lists_used_ = 0;
  std::vector<AccessibleNode*> dead_;
  std::vector<AccessibleNode*> made_;
  std::vector<std::pair<AccessibleNode*, AccessibleStates>> state_changes_;
  std::vector<AccessibleNode*> renamed_;
  std::vector<AccessibleNode*> redescribed_;
  std::vector<std::pair<AccessibleNode*, std::string>> retexted_;
  std::vector<AccessibleNode*> caret_moved_;
  std::vector<AccessibleNode*> revalued_;
  std::vector<AccessibleNode*> held_;

  // Outcomes to tell: what was asked and not told yet (since the time
  // given, while the sink is not heard), and the notices still kept.
  std::string announcing_;
  std::optional<Clock::time_point> announcing_since_;
  std::vector<std::string> announcements_;
  uint64_t announced_count_ = 0;

  AccessibleKey incoming_click_ = 0;  // asked between frames
  AccessibleKey pending_click_ = 0;   // for this frame
  std::optional<std::pair<AccessibleKey, double>> incoming_value_, pending_value_;
};

// A window that the desktop's toolkit shows in this process (the file
// chooser), as that toolkit's accessible object: the application lists it
// as its child after its own windows from `shown` until `gone`, as the
// toolkit's own programs do. Nothing without a bridge.
void desktop_window_shown(void* accessible);
void desktop_window_gone(void* accessible);

// The desktop's toolkit has just started in this process and made itself
// the process's accessibility root: the bridge's root, toolkit name and key
// listeners are put back. Nothing without a bridge.
void desktop_toolkit_started();

// The layer widgets report to while the shell's bridge runs; null otherwise.
AccessibilityLayer* accessibility_layer();
void set_accessibility_layer(AccessibilityLayer* layer);

// A key as the window system gives it, for the key listeners.
struct AccessibleKeyEvent {
  bool press = true;       // else released
  uint32_t symbol = 0;     // the window system's key symbol (a keysym)
  uint32_t code = 0;       // the hardware key code
  uint32_t modifiers = 0;  // the window system's modifier mask before the key
  std::string text;        // the character it types, else the symbol's name ("Return")
  uint32_t time_ms = 0;
};

// A key typed in a window of the desktop's toolkit (the file chooser),
// offered to the assistive technologies' key listeners as the main window's
// keys are: true when one of them took it, and the window must then not
// see it. False without a bridge.
bool desktop_window_key(const AccessibleKeyEvent& event);

// The bridge to the desktop's accessibility bus, on the GUI thread.
class AccessibilityBridge {
 public:
  using Clock = std::chrono::steady_clock;
  // Puts the application with its window `title` on the bus, and makes its
  // layer the one widgets report to. None when there is no bus (no session
  // bus, NO_AT_BRIDGE=1) or the bridge does not start. `acted` is called
  // when an action waits for the next frame (on the GUI thread, from wait
  // or serve): the window draws the frames that input gets.
  static std::unique_ptr<AccessibilityBridge> start(std::string_view title, std::function<void()> acted);
  virtual ~AccessibilityBridge() = default;

  virtual void begin_frame() = 0;
  // See AccessibilityLayer::end_frame.
  virtual std::optional<Clock::time_point> end_frame(const AccessibleWindow& window) = 0;
  // Sleeps until the window system's connection `fd` has something to read,
  // a request for the bus arrives (it is answered), wake() is called, or
  // `timeout` passes. Uses no processor time while nothing happens.
  virtual void wait(int fd, std::optional<std::chrono::milliseconds> timeout) = 0;
  // Answers what the bus asked meanwhile, without waiting; bounded, since
  // the desktop's toolkit in the process may always have more.
  virtual void serve() = 0;
  // Offers a key of the window to the assistive technologies' key listeners
  // (a screen reader's own commands, its key echo) before the program sees
  // it, as a desktop toolkit does. True when one of them took it: the
  // program must then not act on it.
  virtual bool key(const AccessibleKeyEvent& event) = 0;
  // Ends a wait, from any thread.
  static void wake();
};

}  // namespace tarnwick
