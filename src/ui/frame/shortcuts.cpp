#include "ui/frame/shortcuts.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "base/winutil.h"
#include "ui/panels/tree_view.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/widgets/focus.h"

namespace tarnwick {
namespace {

// The modifiers a shortcut compares; the others may be held or not.
constexpr int kComparedMods = GLFW_MOD_CONTROL | GLFW_MOD_ALT;

bool dialog_or_menu_open(const AppState& state) {
  return state.recycle_confirmation || state.notice || state.show_help || state.show_unreadable ||
         state.show_first_steps || state.options_dialog || state.file_menu != 255;
}

// Only the folder's own row selects it, and never the root.
void select_current_row(AppState& state) {
  state.selection.clear();
  if (state.current_mode == 0 && state.current != 0) state.selection.insert(state.current);
  state.anchor.reset();
}

// The arrows Up and Down, Page Up and Down, Home and End: the row `delta`
// rows away (Home and End: the ends), taken as a click on it takes it (a
// file row makes its folder current on the group row, with the file
// selected). The rows were built in an earlier frame; a folder moved to the
// trash since then is not drawn and must not become current: from a row
// whose node is gone the keys go on in their direction, and at the end come
// back to the nearest live row short of it.
void step_row(AppState& state, const Tree& tree, int delta) {
  const auto at = current_tree_row(state.tree_view, state, tree);
  if (!at || delta == 0) return;
  const auto& rows = state.tree_view.rows;
  const auto from = static_cast<int64_t>(*at), last = static_cast<int64_t>(rows.size()) - 1;
  const int64_t want = std::clamp(from + delta, int64_t{0}, last);
  const int64_t way = delta > 0 ? 1 : -1;
  const auto live = [&](int64_t i) { return tree.is_live(rows[static_cast<size_t>(i)].node); };
  std::optional<size_t> target;
  for (int64_t i = want; (i - from) * way > 0 && i >= 0 && i <= last && !target; i += way)
    if (live(i)) target = static_cast<size_t>(i);
  for (int64_t i = want - way; (i - from) * way > 0 && !target; i -= way)
    if (live(i)) target = static_cast<size_t>(i);
  if (!target) return;
  const TreeRow& row = rows[*target];
  apply_tree_move(state, tree, TreeMove{row.node, row.is_group, row.is_group || tree.is_folder(row.node)});
  state.tree_view.scroll_to_current = true;
}

std::unordered_set<NodeId>& expanded_set(AppState& state) {
  return state.current_mode == 0 ? state.tree_view.expanded_folders : state.tree_view.expanded_groups;
}

void expand_current(AppState& state) {
  expanded_set(state).insert(state.current);
  state.tree_view.rows_dirty = true;
}

void collapse_current(AppState& state, const Tree& tree, CommandQueue& queue) {
  // On a file's row: up to the row it hangs from, its folder's group row
  // (or, with files listed one by one, the folder's own row).
  const auto at = current_tree_row(state.tree_view, state, tree);
  if (at && !state.tree_view.rows[*at].is_group && state.tree_view.rows[*at].node != state.current) {
    const bool group_shown = std::ranges::any_of(
        state.tree_view.rows, [&](const TreeRow& r) { return r.is_group && r.node == state.current; });
    state.current_mode = group_shown ? 1 : 0;
    select_current_row(state);
    state.tree_view.scroll_to_current = true;
    return;
  }
  if (tree_state_contains(state.tree_view, state.current, state.current_mode != 0)) {
    expanded_set(state).erase(state.current);
    state.tree_view.rows_dirty = true;
    return;
  }
  if (state.current_mode != 0) {
    state.current_mode = 0;
    select_current_row(state);
  } else {
    queue.emplace_back(Up{});
  }
  state.tree_view.scroll_to_current = true;
}

// Enter or Space on the focused tree: the current row opens or closes, as
// a double click on it does.
void toggle_current(AppState& state) {
  auto& expanded = expanded_set(state);
  if (!expanded.erase(state.current)) expanded.insert(state.current);
  state.tree_view.rows_dirty = true;
}

// Every press of the frame that moves acts, auto-repeats included, in the
// order they came: a held arrow walks the rows however slowly frames are
// drawn. Up, Down, Page Up, Page Down, Home and End move as in the
// statistics tables, a page being the rows the pane showed last. With
// `focused` (the tree holds the keyboard) Enter and Space act too.
void handle_tree_keys(AppState& state, KeyList& keys, CommandQueue& queue, bool focused) {
  if (!state.analysis) return;
  const SharedTree shared = state.analysis->tree;
  std::optional<LockedTree::Read> tree;
  const int rows = static_cast<int>(state.tree_view.rows.size());
  for (auto press = keys.begin(); press != keys.end();) {
    const int key = press->key;
    const bool sideways = key == GLFW_KEY_RIGHT || key == GLFW_KEY_LEFT;
    const std::optional<int> step = sideways ? std::nullopt : row_key_step(key, state.tree_view.page_rows, rows);
    const bool toggle = focused && !press->repeat &&
                        (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER || key == GLFW_KEY_SPACE);
    if (!(sideways || step || toggle) || (press->mods & kComparedMods) != 0) {
      ++press;
      continue;
    }
    press = keys.erase(press);
    if (!tree) tree.emplace(shared->read());
    if (toggle)
      toggle_current(state);
    else if (step)
      step_row(state, **tree, *step);
    else if (key == GLFW_KEY_RIGHT)
      expand_current(state);
    else
      collapse_current(state, **tree, queue);
  }
}

// Delete acts on the selection where the keyboard is on the row it acts
// on: the folder tree or a list of files and folders holding it with its
// row selected, or no control holding it (the selection as the pointer left
// it). A button, a drop-down, a field, a page or a list of other rows (a
// statistics table) takes no Delete. Where it would act on nothing, that is
// said.
void delete_key(AppState& state, KeyList& keys, CommandQueue& queue) {
  const std::optional<StopKind> held = held_stop();
  const bool items = held == StopKind::List && held_list_of_items();
  if (held && held != StopKind::Tree && !items) return;
  if (!consume_key(keys, GLFW_KEY_DELETE, kModNone)) return;
  bool on_row = !held;
  if (items) {
    on_row = state.anchor && state.selection.contains(*state.anchor);
  } else if (held == StopKind::Tree && state.analysis) {
    const auto tree = state.analysis->tree->read();
    const std::optional<size_t> at = current_tree_row(state.tree_view, state, *tree);
    on_row = at && state.selection.contains(state.tree_view.rows[*at].node);
  }
  if (on_row && !state.selection.empty())
    queue.emplace_back(MoveToRecycleBin{std::vector<NodeId>(state.selection.begin(), state.selection.end())});
  else
    ++state.unselected_presses;
}

// Esc while a list or menu is open (or was, as the last frame ended: the
// toolkit may have closed it as this frame began) is that list's: it closes
// and nothing else happens.
bool escape_closes_popup(KeyList& keys) {
  if (!popup_keys() || !consume_key(keys, GLFW_KEY_ESCAPE, kModNone)) return false;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (!g.OpenPopupStack.empty()) ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
  return true;
}

// Ctrl with "=" or "+" (the same key, with or without Shift) or the keypad's
// plus enlarges; Ctrl with "-" or the keypad's minus shrinks. Every press of
// the frame counts, in the order they came: presses that arrive while a
// frame is drawn are not lost, and the fonts are rasterised once for all.
void handle_zoom(Toolkit& toolkit) {
  for (auto press = toolkit.keys.begin(); press != toolkit.keys.end();) {
    const bool ctrl = (press->mods & kComparedMods) == kModCtrl && !press->repeat;
    const bool bigger = press->key == GLFW_KEY_EQUAL || press->key == GLFW_KEY_KP_ADD;
    const bool smaller = press->key == GLFW_KEY_MINUS || press->key == GLFW_KEY_KP_SUBTRACT;
    if (!ctrl || !(bigger || smaller)) {
      ++press;
      continue;
    }
    step_zoom(toolkit, bigger ? 1 : -1);
    press = toolkit.keys.erase(press);
  }
}

// A title bar shows one line: control characters (C0, DEL and C1) become
// spaces.
std::string one_line(std::string_view text) {
  std::string out = display_text(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c < 0x20 || c == 0x7F) {
      out[i] = ' ';
    } else if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) <= 0x9F) {
      out.replace(i, 2, " ");
    }
  }
  return out;
}

}  // namespace

bool consume_key(KeyList& keys, int key, int mods, bool repeats) {
  const auto found = std::find_if(keys.begin(), keys.end(), [&](const KeyPress& press) {
    return press.key == key && (press.mods & kComparedMods) == mods && (repeats || !press.repeat);
  });
  if (found == keys.end()) return false;
  keys.erase(found);
  return true;
}

bool take_menu_key(KeyList& keys) {
  const auto found = std::find_if(keys.begin(), keys.end(), [](const KeyPress& press) {
    const int mods = press.mods & (kComparedMods | GLFW_MOD_SHIFT | GLFW_MOD_SUPER);
    return !press.repeat &&
           ((press.key == GLFW_KEY_F10 && mods == GLFW_MOD_SHIFT) || (press.key == GLFW_KEY_MENU && mods == 0));
  });
  if (found == keys.end()) return false;
  keys.erase(found);
  return true;
}

void handle_shortcuts(AppState& state, Toolkit& toolkit, CommandQueue& queue) {
  // Asked once: the answer lags a frame behind the field that takes or
  // loses the keyboard.
  const bool text_focus = ImGui::GetIO().WantTextInput;
  if (dialog_or_menu_open(state)) return;
  KeyList& keys = toolkit.keys;
  const bool popup = escape_closes_popup(keys) || popup_keys();

  if (consume_key(keys, GLFW_KEY_O, kModCtrl)) queue.emplace_back(ChooseFolder{});
  if (consume_key(keys, GLFW_KEY_R, kModCtrl)) queue.emplace_back(RefreshFolder{state.current});
  if (consume_key(keys, GLFW_KEY_F5, kModNone)) queue.emplace_back(AnalyzeAgain{});
  if (consume_key(keys, GLFW_KEY_F1, kModNone)) state.show_help = true;
  // F3 takes precedence: with both in one frame, Ctrl+F stays for the widgets.
  if (consume_key(keys, GLFW_KEY_F3, kModNone) || consume_key(keys, GLFW_KEY_F, kModCtrl)) {
    queue.emplace_back(SelectView{ViewTab::Buscar});
    // Typing then goes to the name to search for.
    state.find.focus_name = state.analysis.has_value();
  }
  if (consume_key(keys, GLFW_KEY_LEFT, kModAlt)) queue.emplace_back(Back{});
  if (consume_key(keys, GLFW_KEY_RIGHT, kModAlt)) queue.emplace_back(Forward{});
  if (consume_key(keys, GLFW_KEY_UP, kModAlt)) queue.emplace_back(Up{});
  if (!text_focus) {
    if (consume_key(keys, GLFW_KEY_ESCAPE, kModNone)) queue.emplace_back(Stop{});
    if (!popup) delete_key(state, keys, queue);
    // The arrows belong to an open list or menu, to a focused node list
    // (which takes them as it draws), and otherwise to the folder tree,
    // unless another control shows the keyboard focus (or a click gave a
    // list the keyboard).
    const std::optional<StopKind> focused = focused_stop();
    if (!popup && (!focused || focused == StopKind::Tree) && held_stop() != StopKind::List)
      handle_tree_keys(state, keys, queue, focused == StopKind::Tree || held_stop() == StopKind::Tree);
  }
  handle_zoom(toolkit);
}

std::string window_title(const AppState& state) {
  std::string title = state.analysis ? one_line(state.target_text) + " - Tarnwick" : "Tarnwick";
  if (state.elevated) title += " (Administrador)";
  return title;
}

void update_window_title(AppState& state, Toolkit& toolkit) {
  std::string title = window_title(state);
  if (title == state.last_title) return;
  toolkit.window.title = title;
  state.last_title = std::move(title);
}

}  // namespace tarnwick
