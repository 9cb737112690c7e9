// Index of this file:
// [SECTION] The objects
// [SECTION] Text, value, table, selection, window
// [SECTION] The desktop toolkit's windows
// [SECTION] The bridge
//
// The accessibility layer on the desktop's bus: an ATK object of our own for
// each object of the kept tree, an application object as ATK's root, and
// ATK's AT-SPI adaptor (atk-bridge), which puts them on the bus and turns
// their signals into events. Every ATK and GLib type of the interface lives
// here.
//
// A client finds what an object offers from the interfaces its type has, so
// each set of interfaces that a role offers (its row in kAccessibleRoles,
// accessibility.h) has a type of its own: text fields and labels carry the
// text interface, number fields the value interface too, tables the table
// and selection interfaces, their cells the cell interface, windows the
// window interface.
//
// The adaptor's connection is served by GLib's default main context, the one
// the desktop's file chooser (GTK) also runs: the shell's wait for events
// iterates it (AccessibilityBridge::wait), so a query is answered while the
// window is idle. ATK asks for the root once, when the adaptor starts: the
// override comes first. GTK, started in the process for the file chooser,
// installs its own root, name and key listeners over ours; ours are put
// back (desktop_toolkit_started), and its windows are listed as our
// application's children after ours.
#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/access/accessibility.h"
#include "ui/shell/version.h"

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;

// [SECTION] The objects

struct TarnwickAccessible {
  AtkObject parent;
  AccessibleNode* node;  // null once its widget is gone
};
struct TarnwickAccessibleClass {
  AtkObjectClass parent;
};

class AtkBridge;
AtkBridge* live_bridge = nullptr;  // the GUI thread's only bridge
std::atomic<bool> waking{false};   // wake() has a context to wake

AccessibleNode* node_of(gpointer object) { return reinterpret_cast<TarnwickAccessible*>(object)->node; }
AtkObject* object_of(const AccessibleNode* node) { return node ? static_cast<AtkObject*>(node->platform) : nullptr; }

// The object that shows the focus state while `node` has the focus: the
// node itself, but for a control that a list's row holds (a box to tick):
// the row, which offers the control as its one selected child. A reader
// then takes the control as the point of focus, presents its changes, and
// says the row's place in the list where the user asks where they are.
const AccessibleNode* focus_holder(const AccessibleNode& node) {
  const AccessibleNode* row = node.parent;
  if (node.actionable() && row && row->role == AccessibleRole::ListItem && row->parent && row->parent->has(kTraitRows))
    return row;
  return &node;
}

// ATK's name for each role; what else a role is comes from its row in
// kAccessibleRoles (accessibility.h).
struct AtkRoleRow {
  AccessibleRole role;
  AtkRole atk;
};
constexpr AtkRoleRow kAtkRoles[] = {
    {AccessibleRole::Application, ATK_ROLE_APPLICATION},
    {AccessibleRole::Frame, ATK_ROLE_FRAME},
    {AccessibleRole::Dialog, ATK_ROLE_DIALOG},
    {AccessibleRole::Alert, ATK_ROLE_ALERT},
    {AccessibleRole::PushButton, ATK_ROLE_PUSH_BUTTON},
    {AccessibleRole::ToggleButton, ATK_ROLE_TOGGLE_BUTTON},
    {AccessibleRole::CheckBox, ATK_ROLE_CHECK_BOX},
    {AccessibleRole::RadioButton, ATK_ROLE_RADIO_BUTTON},
    {AccessibleRole::ComboBox, ATK_ROLE_COMBO_BOX},
    {AccessibleRole::MenuItem, ATK_ROLE_MENU_ITEM},
    {AccessibleRole::PageTabList, ATK_ROLE_PAGE_TAB_LIST},
    {AccessibleRole::PageTab, ATK_ROLE_PAGE_TAB},
    {AccessibleRole::Entry, ATK_ROLE_ENTRY},
    {AccessibleRole::SpinButton, ATK_ROLE_SPIN_BUTTON},
    {AccessibleRole::Label, ATK_ROLE_LABEL},
    {AccessibleRole::StatusBar, ATK_ROLE_STATUSBAR},
    {AccessibleRole::Notification, ATK_ROLE_NOTIFICATION},
    {AccessibleRole::Table, ATK_ROLE_TABLE},
    {AccessibleRole::TreeTable, ATK_ROLE_TREE_TABLE},
    {AccessibleRole::ColumnHeader, ATK_ROLE_COLUMN_HEADER},
    {AccessibleRole::TableCell, ATK_ROLE_TABLE_CELL},
    {AccessibleRole::Tree, ATK_ROLE_TREE},
    {AccessibleRole::TreeItem, ATK_ROLE_TREE_ITEM},
    {AccessibleRole::List, ATK_ROLE_LIST},
    {AccessibleRole::ListItem, ATK_ROLE_LIST_ITEM},
    {AccessibleRole::Menu, ATK_ROLE_POPUP_MENU},
    {AccessibleRole::Panel, ATK_ROLE_PANEL},
};
static_assert(rows_follow_roles(kAtkRoles));

// The layer's states as ATK's: an enabled object is also sensitive (it
// takes input); a hidden one is not showing.
struct StateMap {
  AccessibleStates bit;
  AtkStateType atk;
  bool inverted = false;
};
constexpr StateMap kStates[] = {
    {kAccessibleEnabled, ATK_STATE_ENABLED},       {kAccessibleEnabled, ATK_STATE_SENSITIVE},
    {kAccessibleChecked, ATK_STATE_CHECKED},       {kAccessibleSelected, ATK_STATE_SELECTED},
    {kAccessibleExpandable, ATK_STATE_EXPANDABLE}, {kAccessibleExpanded, ATK_STATE_EXPANDED},
    {kAccessibleActive, ATK_STATE_ACTIVE},         {kAccessibleHidden, ATK_STATE_SHOWING, true},
    {kAccessibleEditable, ATK_STATE_EDITABLE},     {kAccessibleMultiLine, ATK_STATE_MULTI_LINE},
    {kAccessibleDefault, ATK_STATE_DEFAULT},       {kAccessibleModal, ATK_STATE_MODAL},
    {kAccessibleReadOnly, ATK_STATE_READ_ONLY},
};

// Characters and their byte offsets in UTF-8 text (valid: the layer makes it so).
glong char_count(const std::string& s) { return g_utf8_strlen(s.data(), static_cast<gssize>(s.size())); }
size_t byte_at(const std::string& s, glong chars) {
  const glong n = char_count(s);
  chars = std::clamp<glong>(chars, 0, n);
  return static_cast<size_t>(g_utf8_offset_to_pointer(s.data(), chars) - s.data());
}
gchar* substring(const std::string& s, glong start, glong end) {
  const glong n = char_count(s);
  if (end < 0 || end > n) end = n;
  start = std::clamp<glong>(start, 0, end);
  const size_t a = byte_at(s, start), b = byte_at(s, end);
  return g_strndup(s.data() + a, b - a);
}

const gchar* get_name(AtkObject* object) {
  const AccessibleNode* node = node_of(object);
  return node ? node->name.c_str() : nullptr;
}

const gchar* get_description(AtkObject* object) {
  const AccessibleNode* node = node_of(object);
  return node && !node->description.empty() ? node->description.c_str() : nullptr;
}

gint application_extra_children();
AtkObject* application_extra_child(gint i);

// Children are numbered as a client counts them (bus_child_count in
// accessibility.h): a table's or list's rows that are not drawn are objects
// that stand for their place.
AtkObject* ref_stand_in(const AccessibleNode& container, gint index, const AccessiblePlace& place);

gint get_n_children(AtkObject* object) {
  const AccessibleNode* node = node_of(object);
  if (!node) return 0;
  const gint own = bus_child_count(*node);
  return node->has(kTraitRoot) ? own + application_extra_children() : own;
}

AtkObject* ref_child(AtkObject* object, gint i) {
  const AccessibleNode* node = node_of(object);
  if (!node || i < 0) return nullptr;
  const gint own = bus_child_count(*node);
  if (i >= own) return node->has(kTraitRoot) ? application_extra_child(i - own) : nullptr;
  AccessiblePlace place;
  if (const AccessibleNode* child = bus_child(*node, i, &place)) return ATK_OBJECT(g_object_ref(object_of(child)));
  return place.row >= 0 || place.column >= 0 ? ref_stand_in(*node, i, place) : nullptr;
}

AtkObject* get_parent(AtkObject* object) {
  const AccessibleNode* node = node_of(object);
  return node ? object_of(node->parent) : nullptr;
}

gint get_index_in_parent(AtkObject* object) {
  const AccessibleNode* node = node_of(object);
  return node ? bus_index(*node) : -1;
}

AtkStateSet* ref_state_set(AtkObject* object);
AtkRelationSet* ref_relation_set(AtkObject* object);

AtkAttributeSet* get_attributes(AtkObject* object) {
  const AccessibleNode* node = node_of(object);
  if (!node || node->level < 0) return nullptr;
  auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
  attribute->name = g_strdup("level");
  attribute->value = g_strdup_printf("%d", node->level + 1);
  return g_slist_prepend(nullptr, attribute);
}

gboolean do_action(AtkAction* action, gint i);

gint get_n_actions(AtkAction* action) {
  const AccessibleNode* node = node_of(action);
  return node && node->actionable() ? 1 : 0;
}

const gchar* action_name(AtkAction* action, gint i) {
  const AccessibleNode* node = node_of(action);
  return i == 0 && node ? node->role_row().action : nullptr;
}
const gchar* action_localized_name(AtkAction* action, gint i) {
  const AccessibleNode* node = node_of(action);
  return i == 0 && node ? node->role_row().action_label : nullptr;
}

void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type);

void class_init(gpointer klass, gpointer) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = get_name;
  atk->get_description = get_description;
  atk->get_n_children = get_n_children;
  atk->ref_child = ref_child;
  atk->get_parent = get_parent;
  atk->get_index_in_parent = get_index_in_parent;
  atk->ref_state_set = ref_state_set;
  atk->ref_relation_set = ref_relation_set;
  atk->get_attributes = get_attributes;
}

void action_init(gpointer iface, gpointer) {
  auto* action = static_cast<AtkActionIface*>(iface);
  action->do_action = do_action;
  action->get_n_actions = get_n_actions;
  action->get_name = action_name;
  action->get_localized_name = action_localized_name;
}

void component_init(gpointer iface, gpointer) { static_cast<AtkComponentIface*>(iface)->get_extents = get_extents; }

// [SECTION] Text, value, table, selection, window

// Text: what a field holds, a label or a status bar says; the caret is the
// field's, at the end elsewhere.
const std::string& text_of(gpointer object) {
  static const std::string none;
  const AccessibleNode* node = node_of(object);
  return node ? node->readable_text() : none;
}

gchar* text_get_text(AtkText* text, gint start, gint end) { return substring(text_of(text), start, end); }

gint text_character_count(AtkText* text) { return static_cast<gint>(char_count(text_of(text))); }

gint text_caret_offset(AtkText* text) {
  const AccessibleNode* node = node_of(text);
  const gint count = text_character_count(text);
  return node && node->caret >= 0 ? std::min<gint>(node->caret, count) : count;
}

gunichar text_character_at(AtkText* text, gint offset) {
  const std::string& s = text_of(text);
  if (offset < 0 || offset >= char_count(s)) return 0;
  return g_utf8_get_char(s.data() + byte_at(s, offset));
}

// The piece of the text around `offset` at `granularity`: a character, a
// word (to the next word's start), a line or sentence (one line: the whole
// text up to a line break), or the paragraph.
gchar* text_string_at(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
  const std::string& s = text_of(text);
  const glong n = char_count(s);
  glong a = std::clamp<glong>(offset, 0, n), b = a;
  std::vector<gunichar> chars;
  chars.reserve(static_cast<size_t>(n));
  for (const gchar* p = s.data(); p < s.data() + s.size(); p = g_utf8_next_char(p)) chars.push_back(g_utf8_get_char(p));
  switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR:
      b = std::min<glong>(a + 1, n);
      break;
    case ATK_TEXT_GRANULARITY_WORD: {
      auto space = [&](glong i) { return g_unichar_isspace(chars[static_cast<size_t>(i)]); };
      if (a == n && a > 0) --a;
      while (a > 0 && !space(a - 1)) --a;
      b = a;
      while (b < n && !space(b)) ++b;
      while (b < n && space(b)) ++b;
      break;
    }
    default: {  // a line, a sentence, a paragraph: the line the offset is on
      auto line_break = [&](glong i) { return chars[static_cast<size_t>(i)] == '\n'; };
      while (a > 0 && !line_break(a - 1)) --a;
      b = std::max(a, std::min<glong>(offset, n));
      while (b < n && !line_break(b)) ++b;
      if (b < n) ++b;
      break;
    }
  }
  if (start) *start = static_cast<gint>(a);
  if (end) *end = static_cast<gint>(b);
  return substring(s, a, b);
}

gchar* text_at_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  AtkTextGranularity granularity = ATK_TEXT_GRANULARITY_LINE;
  if (boundary == ATK_TEXT_BOUNDARY_CHAR) granularity = ATK_TEXT_GRANULARITY_CHAR;
  if (boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END)
    granularity = ATK_TEXT_GRANULARITY_WORD;
  return text_string_at(text, offset, granularity, start, end);
}

gint text_n_selections(AtkText*) { return 0; }
gchar* text_selection(AtkText*, gint, gint* start, gint* end) {
  if (start) *start = 0;
  if (end) *end = 0;
  return nullptr;
}
AtkAttributeSet* text_no_attributes(AtkText*) { return nullptr; }
AtkAttributeSet* text_run_attributes(AtkText* text, gint, gint* start, gint* end) {
  if (start) *start = 0;
  if (end) *end = text_character_count(text);
  return nullptr;
}

// Characters have no place of their own: each one gets the object's.
void text_character_extents(AtkText* text, gint, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  get_extents(ATK_COMPONENT(text), x, y, width, height, type);
}
gint text_offset_at_point(AtkText*, gint, gint, AtkCoordType) { return 0; }

void text_init(gpointer iface, gpointer) {
  auto* text = static_cast<AtkTextIface*>(iface);
  text->get_text = text_get_text;
  text->get_character_count = text_character_count;
  text->get_caret_offset = text_caret_offset;
  text->get_character_at_offset = text_character_at;
  text->get_string_at_offset = text_string_at;
  text->get_text_at_offset = text_at_offset;
  text->get_n_selections = text_n_selections;
  text->get_selection = text_selection;
  text->get_run_attributes = text_run_attributes;
  text->get_default_attributes = text_no_attributes;
  text->get_character_extents = text_character_extents;
  text->get_offset_at_point = text_offset_at_point;
}

// Value: a number field's value and range; a value set goes to the field
// in the next frame, as a click does.
AccessibleValue value_of(gpointer object) {
  const AccessibleNode* node = node_of(object);
  return node && node->value ? *node->value : AccessibleValue{};
}

void value_and_text(AtkValue* value, gdouble* current, gchar** text) {
  if (current) *current = value_of(value).current;
  if (text) {
    const AccessibleNode* node = node_of(value);
    *text = node ? g_strdup(node->text.c_str()) : nullptr;
  }
}
AtkRange* value_range(AtkValue* value) {
  const AccessibleValue v = value_of(value);
  return atk_range_new(v.minimum, v.maximum, nullptr);
}
gdouble value_increment(AtkValue* value) { return value_of(value).step; }
void value_set(AtkValue* value, gdouble to);

// The deprecated form, which some clients still read.
void value_old(AtkValue* value, GValue* out, double AccessibleValue::*field) {
  memset(out, 0, sizeof(GValue));
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, value_of(value).*field);
}
void value_current(AtkValue* value, GValue* out) { value_old(value, out, &AccessibleValue::current); }
void value_minimum(AtkValue* value, GValue* out) { value_old(value, out, &AccessibleValue::minimum); }
void value_maximum(AtkValue* value, GValue* out) { value_old(value, out, &AccessibleValue::maximum); }
void value_step(AtkValue* value, GValue* out) { value_old(value, out, &AccessibleValue::step); }
gboolean value_set_old(AtkValue* value, const GValue* to) {
  if (!G_VALUE_HOLDS_DOUBLE(to) && !G_VALUE_HOLDS_INT(to)) return FALSE;
  value_set(value, G_VALUE_HOLDS_DOUBLE(to) ? g_value_get_double(to) : g_value_get_int(to));
  return TRUE;
}

void value_init(gpointer iface, gpointer) {
  auto* v = static_cast<AtkValueIface*>(iface);
  v->get_value_and_text = value_and_text;
  v->get_range = value_range;
  v->get_increment = value_increment;
  v->set_value = value_set;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  v->get_current_value = value_current;
  v->get_minimum_value = value_minimum;
  v->get_maximum_value = value_maximum;
  v->get_minimum_increment = value_step;
  v->set_current_value = value_set_old;
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// Table: rows and columns of the whole model, numbered as its children
// are: the column headers first (row -1), then each row's cells; a cell of
// a row not drawn is an object that stands for its place.
const AccessibleNode* table_node(gpointer object) {
  const AccessibleNode* node = node_of(object);
  return node && node->offers(kOffersTable) && node->counts_model() ? node : nullptr;
}
gint table_rows(AtkTable* table) {
  const AccessibleNode* node = table_node(table);
  return node ? node->rows : 0;
}
gint table_columns(AtkTable* table) {
  const AccessibleNode* node = table_node(table);
  return node ? node->columns : 0;
}
AtkObject* table_ref_at(AtkTable* table, gint row, gint column);
gint table_index_at(AtkTable* table, gint row, gint column) {
  const AccessibleNode* node = table_node(table);
  return node ? table_index(*node, row, column) : -1;
}
gint table_row_at(AtkTable* table, gint index) {
  const AccessibleNode* node = table_node(table);
  return node ? table_place(*node, index).row : -1;
}
gint table_column_at(AtkTable* table, gint index) {
  const AccessibleNode* node = table_node(table);
  return node ? table_place(*node, index).column : -1;
}
gint table_extent(AtkTable*, gint, gint) { return 1; }
AtkObject* table_column_header(AtkTable* table, gint column) { return table_ref_at(table, -1, column); }
const gchar* table_column_description(AtkTable* table, gint column) {
  AtkObject* header = table_column_header(table, column);
  if (!header) return nullptr;
  const gchar* name = get_name(header);
  g_object_unref(header);
  return name;
}
gint table_selected_rows(AtkTable* table, gint** selected) {
  if (selected) *selected = nullptr;
  const AccessibleNode* node = table_node(table);
  if (!node) return 0;
  std::vector<gint> rows;
  for (const AccessibleNode* child : node->children)
    if ((child->states & kAccessibleSelected) && child->row >= 0 &&
        std::find(rows.begin(), rows.end(), child->row) == rows.end())
      rows.push_back(child->row);
  if (selected && !rows.empty()) {
    *selected = static_cast<gint*>(g_malloc(rows.size() * sizeof(gint)));
    std::copy(rows.begin(), rows.end(), *selected);
  }
  return static_cast<gint>(rows.size());
}
gboolean table_row_selected(AtkTable* table, gint row) {
  const AccessibleNode* node = table_node(table);
  if (!node) return FALSE;
  for (const AccessibleNode* child : node->children)
    if (child->row == row && (child->states & kAccessibleSelected)) return TRUE;
  return FALSE;
}
gboolean table_cell_selected(AtkTable* table, gint row, gint) { return table_row_selected(table, row); }

void table_init(gpointer iface, gpointer) {
  auto* t = static_cast<AtkTableIface*>(iface);
  t->ref_at = table_ref_at;
  t->get_index_at = table_index_at;
  t->get_row_at_index = table_row_at;
  t->get_column_at_index = table_column_at;
  t->get_n_rows = table_rows;
  t->get_n_columns = table_columns;
  t->get_row_extent_at = table_extent;
  t->get_column_extent_at = table_extent;
  t->get_column_header = table_column_header;
  t->get_column_description = table_column_description;
  t->get_selected_rows = table_selected_rows;
  t->is_row_selected = table_row_selected;
  t->is_selected = table_cell_selected;
}

gint cell_span(AtkTableCell*) { return 1; }
// A column header is at row -1, as its table numbers it.
gboolean cell_position(AtkTableCell* cell, gint* row, gint* column) {
  const AccessibleNode* node = node_of(cell);
  if (!node || node->row < -1 || node->column < 0) return FALSE;
  if (row) *row = node->row;
  if (column) *column = node->column;
  return TRUE;
}
gboolean cell_row_column_span(AtkTableCell* cell, gint* row, gint* column, gint* rows, gint* columns) {
  if (rows) *rows = 1;
  if (columns) *columns = 1;
  return cell_position(cell, row, column);
}
AtkObject* cell_table(AtkTableCell* cell) {
  const AccessibleNode* node = node_of(cell);
  AtkObject* table = node && node->parent && node->parent->manages_descendants() ? object_of(node->parent) : nullptr;
  return table ? ATK_OBJECT(g_object_ref(table)) : nullptr;
}
GPtrArray* cell_column_headers(AtkTableCell* cell) {
  GPtrArray* headers = g_ptr_array_new_with_free_func(g_object_unref);
  const AccessibleNode* node = node_of(cell);
  if (node && node->parent && node->parent->manages_descendants() && node->has(kTraitUnderHeader))
    if (AtkObject* header = table_ref_at(ATK_TABLE(object_of(node->parent)), -1, node->column))
      g_ptr_array_add(headers, header);
  return headers;
}
GPtrArray* cell_no_headers(AtkTableCell*) { return g_ptr_array_new_with_free_func(g_object_unref); }

void cell_init(gpointer iface, gpointer) {
  auto* c = static_cast<AtkTableCellIface*>(iface);
  c->get_column_span = cell_span;
  c->get_row_span = cell_span;
  c->get_position = cell_position;
  c->get_row_column_span = cell_row_column_span;
  c->get_table = cell_table;
  c->get_column_header_cells = cell_column_headers;
  c->get_row_header_cells = cell_no_headers;
}

// Selection: the children that hold the selected state (the current tree
// row, the chosen tab, the list's selected rows).
std::vector<const AccessibleNode*> selected_children(gpointer object) {
  std::vector<const AccessibleNode*> out;
  if (const AccessibleNode* node = node_of(object))
    for (const AccessibleNode* child : node->children)
      if (child->states & kAccessibleSelected) out.push_back(child);
  return out;
}
AtkObject* selection_ref(AtkSelection* selection, gint i) {
  const std::vector<const AccessibleNode*> chosen = selected_children(selection);
  if (i < 0 || static_cast<size_t>(i) >= chosen.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(object_of(chosen[static_cast<size_t>(i)])));
}
gint selection_count(AtkSelection* selection) { return static_cast<gint>(selected_children(selection).size()); }
gboolean selection_has(AtkSelection* selection, gint i) {
  const AccessibleNode* node = node_of(selection);
  const AccessibleNode* child = node ? bus_child(*node, i) : nullptr;
  return child && (child->states & kAccessibleSelected);
}
gboolean selection_add(AtkSelection* selection, gint i);

void selection_init(gpointer iface, gpointer) {
  auto* s = static_cast<AtkSelectionIface*>(iface);
  s->ref_selection = selection_ref;
  s->get_selection_count = selection_count;
  s->is_child_selected = selection_has;
  s->add_selection = selection_add;
}

// Every object; each kind with the interfaces it offers.
GType accessible_type() {
  static const GType type = [] {
    const GTypeInfo info{sizeof(TarnwickAccessibleClass), nullptr, nullptr, class_init, nullptr, nullptr,
                         sizeof(TarnwickAccessible),      0,       nullptr, nullptr};
    const GType t = g_type_register_static(ATK_TYPE_OBJECT, "TarnwickAccessible", &info, GTypeFlags(0));
    const GInterfaceInfo action{action_init, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
    const GInterfaceInfo component{component_init, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
    return t;
  }();
  return type;
}

// The interfaces a role's row offers, each set a type of its own (the base
// type gives every object its action and its place).
struct InterfaceType {
  AccessibleInterfaces bit;
  GType (*iface)();
  GInterfaceInitFunc init;
  const char* name;
};
const InterfaceType kInterfaceTypes[] = {
    {kOffersWindow, atk_window_get_type, nullptr, "Window"},
    {kOffersText, atk_text_get_type, text_init, "Text"},
    {kOffersValue, atk_value_get_type, value_init, "Value"},
    {kOffersTable, atk_table_get_type, table_init, "Table"},
    {kOffersCell, atk_table_cell_get_type, cell_init, "Cell"},
    {kOffersSelection, atk_selection_get_type, selection_init, "Selection"},
};

GType type_for(AccessibleInterfaces interfaces) {
  if (interfaces == 0) return accessible_type();
  static GType types[size_t{std::numeric_limits<AccessibleInterfaces>::max()} + 1] = {};  // on the GUI thread only
  GType& type = types[interfaces];
  if (type != 0) return type;
  std::string name = "TarnwickAccessible";
  for (const InterfaceType& i : kInterfaceTypes)
    if (interfaces & i.bit) name += i.name;
  const GTypeInfo info{sizeof(TarnwickAccessibleClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                       sizeof(TarnwickAccessible),      0,       nullptr, nullptr};
  type = g_type_register_static(accessible_type(), name.c_str(), &info, GTypeFlags(0));
  for (const InterfaceType& i : kInterfaceTypes) {
    if (!(interfaces & i.bit)) continue;
    const GInterfaceInfo given{i.init, nullptr, nullptr};
    g_type_add_interface_static(type, i.iface(), &given);
  }
  return type;
}

// A new object for `node`. Its role is set as a field: setting it through
// ATK would announce a change of an object nobody knows yet.
AtkObject* make_object(AccessibleNode& node) {
  auto* object = static_cast<TarnwickAccessible*>(g_object_new(type_for(node.role_row().interfaces), nullptr));
  object->node = &node;
  ATK_OBJECT(object)->role = kAtkRoles[static_cast<size_t>(node.role)].atk;
  node.platform = object;
  return ATK_OBJECT(object);
}

void forget_object(AccessibleNode& node) {
  if (!node.platform) return;
  auto* object = static_cast<TarnwickAccessible*>(node.platform);
  object->node = nullptr;
  node.platform = nullptr;
  g_object_unref(object);
}

// [SECTION] The desktop toolkit's windows

// GTK's windows while they show (the file chooser), listed after ours. GTK
// starts its accessibility as it starts, and installs its own root, toolkit
// name and key listeners: ours are put back at once, and stay the
// process's (a reader would otherwise take the whole window for a GTK
// one). GTK's own list of key listeners stays empty, so it offers its
// windows' keys to nobody: the dialog hands them to ours
// (desktop_window_key), and the adaptor's listener, which comes and goes
// with the bus's clients, is always the one registered now.
std::vector<AtkObject*> desktop_windows;
AtkObject* util_get_root();
const gchar* util_toolkit_name();
const gchar* util_toolkit_version();
guint util_add_key_listener(AtkKeySnoopFunc listener, gpointer data);
void util_remove_key_listener(guint id);
struct KeyListener {
  guint id;
  AtkKeySnoopFunc listener;
  gpointer data;
};
std::vector<KeyListener> key_listeners;

void install_our_util(AtkUtilClass* util) {
  util->get_root = util_get_root;
  util->get_toolkit_name = util_toolkit_name;
  util->get_toolkit_version = util_toolkit_version;
  util->add_key_event_listener = util_add_key_listener;
  util->remove_key_event_listener = util_remove_key_listener;
}

void keep_our_util() {
  AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_peek(ATK_TYPE_UTIL));
  if (util && util->get_root != util_get_root) install_our_util(util);
}

// [SECTION] The bridge

// Whether a session bus (or the accessibility bus itself) can be reached
// without starting one: without either, asking for the bus would launch a
// daemon of its own.
bool bus_available() {
  if (const char* off = std::getenv("NO_AT_BRIDGE"); off && std::string_view(off) == "1") return false;
  for (const char* variable : {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"})
    if (const char* address = std::getenv(variable); address && *address) return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    struct stat st {};
    const std::string bus = std::string(runtime) + "/bus";
    if (::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
  }
  return false;
}

const gchar* util_toolkit_name() { return "Tarnwick"; }
const gchar* util_toolkit_version() { return kProgramVersion; }

// The assistive technologies' key listeners, as the adaptor registers them.
guint last_key_listener = 0;
void now_heard();

guint util_add_key_listener(AtkKeySnoopFunc listener, gpointer data) {
  key_listeners.push_back({++last_key_listener, listener, data});
  now_heard();
  return last_key_listener;
}
void util_remove_key_listener(guint id) {
  std::erase_if(key_listeners, [id](const KeyListener& k) { return k.id == id; });
}

class AtkBridge : public AccessibilityBridge, private AccessibleSink {
 public:
  AtkBridge(std::string_view title, std::function<void()> acted) : layer_("Tarnwick", title), acted_(std::move(acted)) {
    make_object(layer_.application());
    make_object(layer_.frame());
  }

  ~AtkBridge() override {
    for (AtkObject* window : desktop_windows) g_object_unref(window);
    desktop_windows.clear();
    for (const StandInKey& key : stand_in_order_) drop_stand_in(key);
    stand_in_order_.clear();
    if (started_) atk_bridge_adaptor_cleanup();
    set_accessibility_layer(nullptr);
    waking = false;
    live_bridge = nullptr;
    if (AccessibleNode* retired = layer_.retired()) forget_object(*retired);
    for (size_t i = layer_.application().children.size(); i-- > 1;) forget_all(*layer_.application().children[i]);
    forget_all(layer_.frame());
    forget_object(layer_.application());
  }

  bool connect() {
    live_bridge = this;
    AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));  // kept for good
    install_our_util(util);
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) return false;
    started_ = true;
    set_accessibility_layer(&layer_);
    waking = true;
    return true;
  }

  AccessibilityLayer& layer() { return layer_; }

  // The adaptor passes events on from now: an outcome that waited for a
  // client is told in the next frame.
  void heard_now() { acted_(); }

  bool click(const AccessibleNode& node) {
    if (!layer_.click(node)) return false;
    acted_();
    return true;
  }

  bool set_value(const AccessibleNode& node, double value) {
    if (!layer_.set_value(node, value)) return false;
    acted_();
    return true;
  }

  // A window of the desktop's toolkit comes or goes: the application's
  // child after its own.
  void desktop_window(AtkObject* window, bool shown) {
    if (!window) return;
    keep_our_util();
    AtkObject* application = object_of(&layer_.application());
    const auto own = static_cast<guint>(layer_.application().children.size());
    const auto at = std::find(desktop_windows.begin(), desktop_windows.end(), window);
    if (shown && at == desktop_windows.end()) {
      g_object_ref(window);
      desktop_windows.push_back(window);
      atk_object_set_parent(window, application);
      g_signal_emit_by_name(application, "children-changed::add", own + static_cast<guint>(desktop_windows.size() - 1),
                            window);
    } else if (!shown && at != desktop_windows.end()) {
      const auto index = static_cast<guint>(at - desktop_windows.begin());
      desktop_windows.erase(at);
      g_signal_emit_by_name(application, "children-changed::remove", own + index, window);
      g_object_unref(window);
    }
  }

  // The object standing for the place `index` of `container`'s model, which
  // holds no drawn row: made when first asked for, the same one while the
  // place stays undrawn. A reader counting a list's items asks for each.
  AtkObject* stand_in(const AccessibleNode& container, gint index, const AccessiblePlace& place) {
    const StandInKey key{&container, index};
    if (const auto it = stand_ins_.find(key); it != stand_ins_.end())
      return ATK_OBJECT(g_object_ref(object_of(it->second.get())));
    if (stand_in_order_.size() >= kMostStandIns) {
      drop_stand_in(stand_in_order_.front());
      stand_in_order_.pop_front();
    }
    auto node = std::make_unique<AccessibleNode>();
    node->role = !container.offers(kOffersTable) ? AccessibleRole::ListItem
                 : place.row < 0                 ? AccessibleRole::ColumnHeader
                                                 : AccessibleRole::TableCell;
    node->states = kAccessibleEnabled | kAccessibleHidden;
    node->row = place.row;
    node->column = place.column;
    node->parent = const_cast<AccessibleNode*>(&container);
    AtkObject* object = make_object(*node);
    stand_ins_.emplace(key, std::move(node));
    stand_in_order_.push_back(key);
    return ATK_OBJECT(g_object_ref(object));
  }

  void begin_frame() override { layer_.begin_frame(); }

  std::optional<Clock::time_point> end_frame(const AccessibleWindow& window) override {
    const std::optional<Clock::time_point> due = layer_.end_frame(window, Clock::now(), *this);
    // A place whose row is drawn now has its own object; a place gone from
    // the model has none.
    std::erase_if(stand_in_order_, [&](const StandInKey& key) {
      const AccessibleNode& node = *stand_ins_.at(key);
      AccessiblePlace place;
      const bool stands =
          !bus_child(*key.container, key.index, &place) && place == AccessiblePlace{node.row, node.column};
      if (!stands) drop_stand_in(key);
      return !stands;
    });
    return due;
  }

  void wait(int fd, std::optional<std::chrono::milliseconds> timeout) override {
    GMainContext* context = g_main_context_default();
    GPollFD window{fd, G_IO_IN, 0};
    if (!g_main_context_acquire(context)) {  // another thread runs it: only the window
      g_poll(&window, 1, timeout ? static_cast<gint>(timeout->count()) : -1);
      return;
    }
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    gint glib_timeout = -1;
    gint count = 0;
    while ((count = g_main_context_query(context, priority, &glib_timeout, fds_.data(),
                                         static_cast<gint>(fds_.size()))) > static_cast<gint>(fds_.size()))
      fds_.resize(static_cast<size_t>(count));
    std::vector<GPollFD> polled(fds_.begin(), fds_.begin() + count);
    polled.push_back(window);
    gint wait_ms = glib_timeout;
    if (timeout) {
      const auto ours = static_cast<gint>(std::max<std::chrono::milliseconds::rep>(timeout->count(), 0));
      wait_ms = wait_ms < 0 ? ours : std::min(wait_ms, ours);
    }
    g_poll(polled.data(), static_cast<guint>(polled.size()), wait_ms);
    polled.pop_back();
    if (g_main_context_check(context, priority, polled.data(), count)) g_main_context_dispatch(context);
    g_main_context_release(context);
  }

  void serve() override {
    for (int i = 0; i < kServeLimit && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

  bool key(const AccessibleKeyEvent& event) override {
    if (key_listeners.empty()) return false;
    std::string text = event.text;
    AtkKeyEventStruct atk{event.press ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE,
                          event.modifiers,
                          event.symbol,
                          static_cast<gint>(text.size()),
                          text.data(),
                          static_cast<guint16>(event.code),
                          event.time_ms};
    // A listener may answer the bus meanwhile, which may unregister one:
    // the list is copied first.
    const std::vector<KeyListener> listeners = key_listeners;
    bool taken = false;
    for (const KeyListener& k : listeners) taken |= k.listener(&atk, k.data) != 0;
    return taken;
  }

 private:
  // At most this many dispatches between two frames while frames are due:
  // enough for a client's burst of queries, and an end with GTK's sources.
  static constexpr int kServeLimit = 32;
  // At most this many objects stand for rows not drawn; the oldest goes
  // first (a client that still holds it finds it defunct). A reader asks
  // for each item of a list it counts, and is done with it at once.
  static constexpr size_t kMostStandIns = 1024;

  struct StandInKey {
    const AccessibleNode* container;
    gint index;
    bool operator==(const StandInKey&) const = default;
  };
  struct StandInHash {
    size_t operator()(const StandInKey& key) const {
      return std::hash<const void*>()(key.container) * 31 + std::hash<gint>()(key.index);
    }
  };

  void drop_stand_in(const StandInKey& key) {
    const auto it = stand_ins_.find(key);
    if (it == stand_ins_.end()) return;
    forget_object(*it->second);
    stand_ins_.erase(it);
  }
  void drop_stand_ins_of(const AccessibleNode& container) {
    std::erase_if(stand_in_order_, [&](const StandInKey& key) {
      if (key.container != &container) return false;
      drop_stand_in(key);
      return true;
    });
  }

  void forget_all(AccessibleNode& node) {
    for (AccessibleNode* child : node.children) forget_all(*child);
    forget_object(node);
  }

  // [SECTION] What changed, as ATK signals
  void created(AccessibleNode& node) override { make_object(node); }
  void added(AccessibleNode& parent, size_t index, AccessibleNode& child) override {
    g_signal_emit_by_name(object_of(&parent), "children-changed::add", static_cast<guint>(index), object_of(&child));
  }
  void removed(AccessibleNode& parent, size_t index, AccessibleNode& child) override {
    g_signal_emit_by_name(object_of(&parent), "children-changed::remove", static_cast<guint>(index), object_of(&child));
  }
  void destroyed(AccessibleNode& node) override {
    if (!stand_ins_.empty() && node.has(kTraitRows)) drop_stand_ins_of(node);
    forget_object(node);
  }
  void renamed(AccessibleNode& node) override { g_object_notify(G_OBJECT(object_of(&node)), "accessible-name"); }
  void described(AccessibleNode& node) override {
    g_object_notify(G_OBJECT(object_of(&node)), "accessible-description");
  }
  // The part that changed, as a removal and an insertion: typing one
  // character tells of that character.
  void text_changed(AccessibleNode& node, std::string_view before) override {
    if (!node.has_text()) return;
    AtkObject* object = object_of(&node);
    const std::string old(before);
    const std::string& now = node.readable_text();
    size_t head = 0;
    while (head < old.size() && head < now.size() && old[head] == now[head]) ++head;
    while (head > 0 && (static_cast<unsigned char>(old[head]) & 0xC0) == 0x80) --head;  // a character's start
    size_t tail = 0;
    while (tail < old.size() - head && tail < now.size() - head &&
           old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
      ++tail;
    while (tail > 0 && (static_cast<unsigned char>(now[now.size() - tail]) & 0xC0) == 0x80) --tail;
    const auto at = static_cast<gint>(g_utf8_strlen(old.data(), static_cast<gssize>(head)));
    const std::string gone = old.substr(head, old.size() - head - tail);
    const std::string come = now.substr(head, now.size() - head - tail);
    if (!gone.empty())
      g_signal_emit_by_name(object, "text-remove", at, static_cast<gint>(g_utf8_strlen(gone.data(), -1)), gone.c_str());
    if (!come.empty())
      g_signal_emit_by_name(object, "text-insert", at, static_cast<gint>(g_utf8_strlen(come.data(), -1)), come.c_str());
  }
  void caret_moved(AccessibleNode& node) override {
    if (!node.has(kTraitTellsCaret)) return;
    g_signal_emit_by_name(object_of(&node), "text-caret-moved", text_caret_offset(ATK_TEXT(object_of(&node))));
  }
  void value_changed(AccessibleNode& node) override {
    if (!node.value) return;
    AtkObject* object = object_of(&node);
    g_signal_emit_by_name(object, "value-changed", node.value->current, node.text.c_str());
    g_object_notify(G_OBJECT(object), "accessible-value");
  }
  void state_changed(AccessibleNode& node, AccessibleStates state, bool on) override {
    AtkObject* object = object_of(&node);
    for (const StateMap& s : kStates)
      if (s.bit == state) atk_object_notify_state_change(object, s.atk, s.inverted ? !on : on);
    if (state == kAccessibleActive && node.is_window()) g_signal_emit_by_name(object, on ? "activate" : "deactivate");
  }
  // The adaptor turns ATK's signals into the bus's events only while it
  // knows of a client, and registers its key listener (ours) exactly then.
  bool heard() const override { return !key_listeners.empty(); }
  void focus_moved(AccessibleNode* from, AccessibleNode* to) override {
    const AccessibleNode* holder = to ? focus_holder(*to) : nullptr;
    if (from && focus_holder(*from) != holder)
      atk_object_notify_state_change(object_of(focus_holder(*from)), ATK_STATE_FOCUSED, FALSE);
    if (!to) return;
    atk_object_notify_state_change(object_of(holder), ATK_STATE_FOCUSED, TRUE);
    // A row of a tree, table or list (or the control a row holds) is its
    // container's active descendant.
    AccessibleNode* container = to->parent;
    if (container && container->actionable() && container->parent && container->parent->has(kTraitRows))
      container = container->parent;
    if (container && container->focusable() && !container->actionable())
      g_signal_emit_by_name(object_of(container), "active-descendant-changed", object_of(to));
    // The focus event of clients that still listen for it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_focus_tracker_notify(object_of(to));
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  AccessibilityLayer layer_;
  std::function<void()> acted_;
  bool started_ = false;
  std::unordered_map<StandInKey, std::unique_ptr<AccessibleNode>, StandInHash> stand_ins_;
  std::deque<StandInKey> stand_in_order_;  // oldest first
  std::vector<GPollFD> fds_ = std::vector<GPollFD>(16);
};

AtkObject* util_get_root() { return live_bridge ? object_of(&live_bridge->layer().application()) : nullptr; }

void now_heard() {
  if (live_bridge) live_bridge->heard_now();
}

gint application_extra_children() { return live_bridge ? static_cast<gint>(desktop_windows.size()) : 0; }

AtkObject* application_extra_child(gint i) {
  if (!live_bridge || i < 0 || static_cast<size_t>(i) >= desktop_windows.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(desktop_windows[static_cast<size_t>(i)]));
}

AtkStateSet* ref_state_set(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  const AccessibleNode* node = node_of(object);
  if (!node || !live_bridge) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  for (const StateMap& s : kStates)
    if (((node->states & s.bit) != 0) != s.inverted) atk_state_set_add_state(set, s.atk);
  if (node->has(kTraitRoot)) {
    atk_state_set_remove_state(set, ATK_STATE_SHOWING);
  } else {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
  }
  if ((node->states & kAccessibleEnabled) && node->focusable()) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  if (const AccessibleNode* focused = live_bridge->layer().focused(); focused && focus_holder(*focused) == node)
    atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  if (node->has(kTraitSelectable)) atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
  if (node->has(kTraitCheckable) || (node->states & kAccessibleCheckable))
    atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
  if (node->has(kTraitPressedWhenChecked) && (node->states & kAccessibleChecked))
    atk_state_set_add_state(set, ATK_STATE_PRESSED);
  if (node->has(kTraitSingleLine) && !(node->states & kAccessibleMultiLine))
    atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
  if (node->manages_descendants()) atk_state_set_add_state(set, ATK_STATE_MANAGES_DESCENDANTS);
  if (node->has(kTraitMultiSelectable)) atk_state_set_add_state(set, ATK_STATE_MULTISELECTABLE);
  return set;
}

// A tree row is the child node of the row above it at one level less (or
// of its tree, at the top); radio choices of one group are members of it.
AtkRelationSet* ref_relation_set(AtkObject* object) {
  AtkRelationSet* set = atk_relation_set_new();
  const AccessibleNode* node = node_of(object);
  if (!node || !live_bridge) return set;
  if (node->role_row().relation == AccessibleRelation::ChildOfRelated) {
    const AccessibleNode* above = node->related ? live_bridge->layer().find(node->related) : nullptr;
    if (!above) above = node->parent;
    if (AtkObject* target = object_of(above))
      atk_relation_set_add_relation_by_type(set, ATK_RELATION_NODE_CHILD_OF, target);
  } else if (node->role_row().relation == AccessibleRelation::MemberOfGroup && node->related && node->parent) {
    std::vector<AtkObject*> members;
    for (const AccessibleNode* sibling : node->parent->children)
      if (sibling->role == node->role && sibling->related == node->related) members.push_back(object_of(sibling));
    if (!members.empty()) {
      AtkRelation* relation =
          atk_relation_new(members.data(), static_cast<gint>(members.size()), ATK_RELATION_MEMBER_OF);
      atk_relation_set_add(set, relation);
      g_object_unref(relation);
    }
  }
  return set;
}

gboolean do_action(AtkAction* action, gint i) {
  const AccessibleNode* node = node_of(action);
  return i == 0 && node && live_bridge && live_bridge->click(*node);
}

void value_set(AtkValue* value, gdouble to) {
  const AccessibleNode* node = node_of(value);
  if (node && live_bridge) live_bridge->set_value(*node, to);
}

AtkObject* table_ref_at(AtkTable* table, gint row, gint column) {
  const AccessibleNode* node = table_node(table);
  if (!node || !live_bridge) return nullptr;
  if (const AccessibleNode* cell = live_bridge->layer().cell(*node, row, column))
    return ATK_OBJECT(g_object_ref(object_of(cell)));
  const gint index = table_index(*node, row, column);
  return index >= 0 ? ref_stand_in(*node, index, {row, column}) : nullptr;
}

AtkObject* ref_stand_in(const AccessibleNode& container, gint index, const AccessiblePlace& place) {
  return live_bridge ? live_bridge->stand_in(container, index, place) : nullptr;
}

gboolean selection_add(AtkSelection* selection, gint i) {
  const AccessibleNode* node = node_of(selection);
  const AccessibleNode* child = node && live_bridge ? bus_child(*node, i) : nullptr;
  return child && live_bridge->click(*child);
}

// Window pixels, made screen pixels with the window's place; the frame's
// bounds are on the screen already.
void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  const AccessibleNode* node = node_of(component);
  AccessibleBounds b;
  if (node && live_bridge && !node->has(kTraitRoot)) {
    const AccessibleBounds& window = live_bridge->layer().window_bounds();
    b = node->bounds;
    if (node->has(kTraitScreenBounds)) {
      if (type != ATK_XY_SCREEN) b.x = b.y = 0;
    } else if (type == ATK_XY_SCREEN) {
      b.x += window.x;
      b.y += window.y;
    } else if (type == ATK_XY_PARENT && node->parent && !node->parent->has(kTraitScreenBounds)) {
      b.x -= node->parent->bounds.x;
      b.y -= node->parent->bounds.y;
    }
  }
  if (x) *x = static_cast<gint>(b.x);
  if (y) *y = static_cast<gint>(b.y);
  if (width) *width = static_cast<gint>(b.width);
  if (height) *height = static_cast<gint>(b.height);
}

}  // namespace

std::unique_ptr<AccessibilityBridge> AccessibilityBridge::start(std::string_view title, std::function<void()> acted) {
  if (live_bridge || !bus_available()) return nullptr;
  auto bridge = std::make_unique<AtkBridge>(title, std::move(acted));
  if (!bridge->connect()) return nullptr;
  return bridge;
}

void desktop_window_shown(void* window) {
  if (live_bridge && window) live_bridge->desktop_window(ATK_OBJECT(window), true);
}

void desktop_toolkit_started() {
  if (live_bridge) keep_our_util();
}

void desktop_window_gone(void* window) {
  if (live_bridge && window) live_bridge->desktop_window(ATK_OBJECT(window), false);
}

bool desktop_window_key(const AccessibleKeyEvent& event) { return live_bridge && live_bridge->key(event); }

void AccessibilityBridge::wake() {
  if (waking.load(std::memory_order_relaxed)) g_main_context_wakeup(nullptr);
}

}  // namespace tarnwick
