#include "ui/widgets/focus.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/frame/shortcuts.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

struct TabStop {
  ImGuiID id = 0;
  ImGuiWindow* window = nullptr;
  ImRect rect;
  StopKind kind = StopKind::Button;
  TabOrder order = TabOrder::TabRow;
  int scope = 0;
  bool is_default = false;  // the window's default button
  AccessibleRole role = AccessibleRole::PushButton;
  AccessibleKey parent = 0;  // a column header's table
  bool items = false;        // a list whose rows are files and folders
  // Drawn disabled: Tab passes it by, but a control disabled while it held
  // the keyboard (by what it started) keeps it.
  bool disabled = false;
};

// A control that takes what the user types or chooses: the keyboard goes
// there only when the user takes it there.
bool editable(const TabStop& stop) { return stop.kind == StopKind::Field || stop.role == AccessibleRole::ComboBox; }

// A window's sideways scroll as it was before the focus moved it to bring a
// control into view.
struct SidewaysScroll {
  ImGuiID window = 0;
  float x = 0;
};

// The control that held the keyboard in a scope as the last frame that
// drew it left it, with the stops beside it in its band: where the keyboard
// goes when that control is drawn no more, or no longer takes it.
struct HeldStop {
  ImGuiID id = 0;
  int scope = 0;
  TabOrder order = TabOrder::TabRow;
  ImGuiID before = 0, after = 0;  // of its band and scope, in Tab order
  bool shown = false;
};

// The main window's focus while a window over it is up.
struct SavedFocus {
  ImGuiID id = 0;
  ImGuiWindow* window = nullptr;
  bool shown = false;
};

// What the focus keeps from frame to frame, for one toolkit context (a test
// may make several, one after another).
struct Memory {
  ImGuiContext* context = nullptr;
  int frame_seen = 0;              // the context's latest frame count seen
  std::vector<TabStop> now, last;  // marked this frame, and in the last one
  int now_frame = -1;              // the toolkit's frame count of `now`
  TabOrder order = TabOrder::TabRow;
  int scope = 0;      // of the stops being marked
  int top = 0;        // the topmost scope this frame
  bool entered = false;  // `top` changed this frame
  bool popup_was_open = false;
  SavedFocus main;
  // The main window's focus as the keys of the last frame left it: a window
  // that comes up takes the toolkit's focus in the frame it is first drawn.
  SavedFocus main_before;
  ImGuiID shown = 0;  // the control whose focus the keyboard showed
  bool keyboard = false;        // the last input was a key, not a click
  bool wants_frame = false;     // a field reopens for typing in the next frame
  bool place_on_entry = false;  // a window came up: its focus is placed once its stops are known
  std::vector<SidewaysScroll> sideways;
  HeldStop held_main;  // in the main window
  HeldStop held_over;  // in the topmost window over it
  // Where the main window's keyboard goes once it is drawn there, asked in
  // the frame `goal_frame`.
  std::optional<FocusGoal> goal;
  bool goal_shown = false;
  int goal_frame = -1;
  ImGuiID goal_before = 0;  // a page's control that went: taken again if it comes back first
  bool goal_after_disabled = false;  // asked by a control that is disabled while its work runs
  KeyList* keys = nullptr;  // the frame's, between begin_focus_frame and end_focus_frame
  int keys_frame = -1;      // the toolkit's frame count of `keys`
};

Memory& memory() {
  static Memory m;
  // A context made after another one ended may have its address; its frames
  // count from 0 again.
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (m.context != context || (context && context->FrameCount < m.frame_seen)) {
    m = Memory{};
    m.context = context;
  }
  if (context) m.frame_seen = context->FrameCount;
  return m;
}

bool is_modifier(int key) {
  return key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT || key == GLFW_KEY_LEFT_CONTROL ||
         key == GLFW_KEY_RIGHT_CONTROL || key == GLFW_KEY_LEFT_ALT || key == GLFW_KEY_RIGHT_ALT;
}

bool text_field_active() {
  const ImGuiContext& g = *GImGui;
  return g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId;
}

bool popup_open_now() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); }

// The stops of `scope` in `marked`, in Tab order; the disabled ones only
// with `disabled`.
std::vector<const TabStop*> stops_in(const std::vector<TabStop>& marked, int scope, bool disabled = false) {
  std::vector<const TabStop*> out;
  for (const TabStop& s : marked)
    if (s.scope == scope && (disabled || !s.disabled)) out.push_back(&s);
  std::stable_sort(out.begin(), out.end(), [](const TabStop* a, const TabStop* b) { return a->order < b->order; });
  return out;
}

// The stops of `scope` from the last frame, in Tab order.
std::vector<const TabStop*> stops_of(const Memory& m, int scope) { return stops_in(m.last, scope); }

// The stop `id` of the last frame, disabled or not.
const TabStop* find_stop(const Memory& m, ImGuiID id, int scope) {
  for (const TabStop& s : m.last)
    if (s.id == id && s.scope == scope) return &s;
  return nullptr;
}

// Takes the first press of Tab without Ctrl, Alt or Super: +1, or -1 with
// Shift; 0 when there is none.
int take_tab(KeyList& keys) {
  const auto it = std::find_if(keys.begin(), keys.end(), [](const KeyPress& k) {
    return k.key == GLFW_KEY_TAB && (k.mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER)) == 0;
  });
  if (it == keys.end()) return 0;
  const int step = (it->mods & GLFW_MOD_SHIFT) ? -1 : 1;
  keys.erase(it);
  return step;
}

bool take_enter(KeyList& keys) {
  return consume_key(keys, GLFW_KEY_ENTER, kModNone) || consume_key(keys, GLFW_KEY_KP_ENTER, kModNone);
}

bool inside_window(const ImGuiWindow* window, ImGuiID outer) {
  for (; window; window = window->ParentWindow)
    if (window->ID == outer) return true;
  return false;
}

// The windows the focus scrolled sideways get their scroll back once it
// goes to a control outside them: Tab through a table's headers leaves the
// table as the user had it.
void restore_sideways(Memory& m, const ImGuiWindow* focused) {
  std::erase_if(m.sideways, [&](const SidewaysScroll& saved) {
    if (inside_window(focused, saved.window)) return false;
    if (ImGuiWindow* window = ImGui::FindWindowByID(saved.window)) ImGui::SetScrollX(window, saved.x);
    return true;
  });
}

void show_focus_on(Memory& m, const TabStop& stop) {
  ImGuiContext& g = *GImGui;
  restore_sideways(m, stop.window);
  m.shown = stop.id;
  ImGui::SetFocusID(stop.id, stop.window);
  g.NavDisableHighlight = false;
  g.NavDisableMouseHover = g.NavMousePosDirty = true;
  std::vector<SidewaysScroll> before;
  for (ImGuiWindow* w = stop.window; w; w = (w->Flags & ImGuiWindowFlags_ChildWindow) ? w->ParentWindow : nullptr)
    before.push_back({w->ID, w->Scroll.x});
  ImGui::ScrollToBringRectIntoView(stop.window, stop.rect);
  for (const SidewaysScroll& was : before) {
    const ImGuiWindow* w = ImGui::FindWindowByID(was.window);
    const bool moved = w && w->ScrollTarget.x != FLT_MAX;
    const bool kept = std::ranges::any_of(m.sideways, [&](const SidewaysScroll& s) { return s.window == was.window; });
    if (moved && !kept) m.sideways.push_back(was);
  }
}

// Tab from the focused stop of the topmost scope, round the ends; from
// none, to the first (Shift+Tab: the last).
void step(Memory& m, int direction) {
  // A disabled control that holds the keyboard is passed from, never to.
  const std::vector<const TabStop*> stops = stops_in(m.last, m.top, true);
  if (std::ranges::all_of(stops, [](const TabStop* s) { return s->disabled; })) return;
  ImGuiContext& g = *GImGui;
  // An edit ends as a click elsewhere ends it, keeping what was typed.
  const bool editing = text_field_active();
  if (editing) ImGui::ClearActiveID();
  const int n = static_cast<int>(stops.size());
  // In the main window a click focuses a control (unseen) and Tab goes on
  // from there; a window over it may have been handed a control by the
  // toolkit itself, so there only a focus that shows counts.
  const bool counts = m.top == 0 || !g.NavDisableHighlight || editing;
  int at = -1;
  for (int i = 0; i < n && counts; ++i)
    if (stops[i]->id == g.NavId) at = i;
  int next = at < 0 ? (direction > 0 ? 0 : n - 1) : ((at + direction) % n + n) % n;
  while (stops[next]->disabled) next = ((next + direction) % n + n) % n;
  const TabStop& stop = *stops[next];
  show_focus_on(m, stop);
  // A field reached by Tab takes the typing at once.
  if (stop.kind == StopKind::Field) {
    g.NavActivateInputId = stop.id;
    g.NavActivateFlags = ImGuiActivateFlags_PreferInput;
  }
}

// Presses the focused item this frame, as the toolkit does for Space while
// its keyboard navigation is on.
void press_focused() {
  ImGuiContext& g = *GImGui;
  g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = g.NavId;
  g.NavActivateFlags = ImGuiActivateFlags_None;
}

// [SECTION] Where the keyboard goes when its control goes

const TabStop* find_in(const std::vector<const TabStop*>& stops, ImGuiID id) {
  if (id == 0) return nullptr;
  for (const TabStop* s : stops)
    if (s->id == id) return s;
  return nullptr;
}

template <class Pred>
const TabStop* first_in(const std::vector<const TabStop*>& stops, Pred pred) {
  const auto it = std::ranges::find_if(stops, pred);
  return it == stops.end() ? nullptr : *it;
}

// What is kept of `stop`, one of `stops` (in Tab order), while it holds the
// keyboard: with the nearest controls of its band on either side that are
// not editable.
HeldStop held_record(const std::vector<const TabStop*>& stops, const TabStop& stop, bool shown) {
  HeldStop held{stop.id, stop.scope, stop.order, 0, 0, shown};
  const auto at = std::ranges::find(stops, &stop);
  if (at == stops.end()) return held;
  for (auto it = at; it != stops.begin() && (*(it - 1))->order == stop.order && !held.before; --it)
    if (!editable(**(it - 1))) held.before = (*(it - 1))->id;
  for (auto it = at + 1; it != stops.end() && (*it)->order == stop.order && !held.after; ++it)
    if (!editable(**it)) held.after = (*it)->id;
  return held;
}

// Gives the keyboard to `stop`: shown as the keyboard shows it, or held
// unseen as a click leaves it.
void give_focus(Memory& m, const TabStop& stop, bool shown) {
  ImGuiContext& g = *GImGui;
  // The toolkit's own choice for a window that just came up (its first
  // item) would otherwise land on it in the next frame.
  g.NavInitRequest = g.NavInitRequestFromMove = false;
  g.NavInitResultId = 0;
  if (shown) {
    show_focus_on(m, stop);
    return;
  }
  ImGui::SetFocusID(stop.id, stop.window);
  g.NavDisableHighlight = true;
  m.shown = 0;
}

// Where the keyboard goes from `held`, which `stops` (in Tab order) no
// longer hold: the control after it in its band, else the one before it,
// passing by the editable ones (a field or a drop-down takes the keyboard
// only from the user).
// A page of the central area replaced whole (a view that an action opened)
// gives it to the new page's first list, and asks for that list while the
// page has none yet (or for the control itself, should the page come back
// with it); meanwhile its first control takes it. Then the first control
// of the band, the folder tree, the window's first control. Null only when
// the window has no control.
const TabStop* replacement_for(Memory& m, const HeldStop& held, const std::vector<const TabStop*>& stops) {
  if (const TabStop* s = find_in(stops, held.after)) return s;
  if (const TabStop* s = find_in(stops, held.before)) return s;
  const auto in_band = [&](const TabStop* s) { return s->order == held.order && !editable(*s); };
  if (held.scope == 0 && held.order == TabOrder::Page) {
    if (const TabStop* list =
            first_in(stops, [&](const TabStop* s) { return in_band(s) && s->kind == StopKind::List; }))
      return list;
    m.goal = FocusGoal::PageList;
    m.goal_after_disabled = false;
    m.goal_shown = held.shown;
    m.goal_frame = GImGui->FrameCount;
    m.goal_before = held.id;
  }
  if (const TabStop* s = first_in(stops, in_band)) return s;
  if (held.scope == 0)
    if (const TabStop* tree = first_in(stops, [](const TabStop* s) { return s->kind == StopKind::Tree; })) return tree;
  return stops.empty() ? nullptr : stops.front();
}

// The stop of the main window's goal among `stops`, when it is drawn; a
// goal that no longer applies is dropped.
const TabStop* goal_stop(Memory& m, const std::vector<const TabStop*>& stops) {
  switch (*m.goal) {
    case FocusGoal::Tree:
      // Only a keyboard that no control of the window holds (a disabled
      // one holds it too).
      if (find_in(stops_in(m.now, 0, true), GImGui->NavId)) {
        m.goal.reset();
        return nullptr;
      }
      return first_in(stops, [](const TabStop* s) { return s->kind == StopKind::Tree; });
    case FocusGoal::PageList:
      // The same page back after a moment without its controls (a list
      // sorted anew): the control that had the keyboard takes it again.
      if (const TabStop* back = find_in(stops, m.goal_before)) return back;
      return first_in(stops, [](const TabStop* s) { return s->order == TabOrder::Page && s->kind == StopKind::List; });
  }
  return nullptr;
}

// At the end of the frame, with its stops: the keyboard of the topmost
// window is always on one of its controls once it was on one. The control
// that holds it is kept; when it is not drawn any more, or no longer takes
// the keyboard (disabled), the keyboard goes to the nearest one, and a
// screen reader is told where it went. A goal of the main window is served
// once its control is drawn.
void keep_keyboard_on_a_control(Memory& m) {
  const ImGuiContext& g = *GImGui;
  const std::vector<const TabStop*> stops = stops_in(m.now, m.top);
  if (stops.empty()) return;  // nothing drawn: nothing to go to yet
  HeldStop& held = m.top == 0 ? m.held_main : m.held_over;
  if (m.top == 0 && m.goal)
    if (const TabStop* target = goal_stop(m, stops)) {
      give_focus(m, *target, m.goal_shown);
      m.goal.reset();
      held = held_record(stops, *target, !g.NavDisableHighlight);
      return;
    }
  // A control disabled while it holds the keyboard (a button whose work
  // runs) keeps it; on a page, the list that the work brings takes it when
  // it comes, unless the user moved first.
  if (const TabStop* off = find_in(stops_in(m.now, m.top, true), g.NavId);
      off && off->disabled && off->id == held.id && held.scope == m.top) {
    if (m.top == 0 && off->order == TabOrder::Page && !m.goal) {
      m.goal = FocusGoal::PageList;
      m.goal_shown = held.shown;
      m.goal_frame = GImGui->FrameCount;
      m.goal_before = 0;
      m.goal_after_disabled = true;
    }
    return;
  }
  if (const TabStop* at = find_in(stops, g.NavId)) {
    // Its work over with no list to show: the control stays as it is.
    if (m.goal && m.goal_after_disabled && at->id == held.id) m.goal.reset();
    held = held_record(stops, *at, !g.NavDisableHighlight);
    return;
  }
  // Another item took the keyboard (a click on something that is no
  // control), or none had it: that stands.
  if (g.NavId == 0 || g.NavId != held.id || held.scope != m.top) return;
  if (const TabStop* to = replacement_for(m, held, stops)) {
    give_focus(m, *to, held.shown);
    held = held_record(stops, *to, held.shown);
  }
}

void on_scope_change(Memory& m, int top) {
  ImGuiContext& g = *GImGui;
  if (m.top == 0) m.main = m.main_before;
  if (top == 0) {
    // The main window gets its focus back where the window over it took it,
    // shown when it was, or when the keys closed that window.
    // A control that went meanwhile hands it on as it would have.
    const TabStop* stop = m.main.id ? find_stop(m, m.main.id, 0) : nullptr;
    if (!stop && m.main.id != 0 && m.main.id == m.held_main.id) stop = replacement_for(m, m.held_main, stops_of(m, 0));
    if (stop) {
      const bool shown = m.main.shown || m.keyboard;
      ImGui::SetFocusID(stop->id, stop->window);
      g.NavDisableHighlight = !shown;
      m.shown = shown ? stop->id : 0;
    } else {
      g.NavId = 0;
    }
    m.main = {};
  }
  m.top = top;
  m.entered = true;
  m.place_on_entry = top != 0;
  m.held_over = {};
}

// A window over the main one, once its stops are known: its default button
// takes the focus, shown, since Enter presses it; without one, a window the
// keys brought up shows the focus on its first control that is not a text
// field (one would take the typing, and Esc would only leave it).
void place_focus_on_entry(Memory& m) {
  const std::vector<const TabStop*> stops = stops_of(m, m.top);
  if (stops.empty()) return;
  m.place_on_entry = false;
  const auto default_stop = std::ranges::find_if(stops, [](const TabStop* s) { return s->is_default; });
  const auto first = std::ranges::find_if(stops, [](const TabStop* s) { return s->kind != StopKind::Field; });
  if (default_stop != stops.end())
    show_focus_on(m, **default_stop);
  else if (m.keyboard && first != stops.end())
    show_focus_on(m, **first);
  else if (m.keyboard)
    step(m, 1);
}

// A key other than a modifier, or a click, came in this frame.
bool input_given(const KeyList& keys) {
  for (bool c : ImGui::GetIO().MouseClicked)
    if (c) return true;
  return std::ranges::any_of(keys, [](const KeyPress& k) { return !is_modifier(k.key); });
}

// Whether the frame's input was the keyboard's (a key other than a
// modifier) or the pointer's (a click); unchanged when neither.
void note_input(Memory& m, const KeyList& keys) {
  const ImGuiIO& io = ImGui::GetIO();
  for (bool c : io.MouseClicked)
    if (c) m.keyboard = false;
  for (const KeyPress& k : keys)
    if (!is_modifier(k.key)) m.keyboard = true;
}

// The toolkit's navigation takes a key as pressed in the first frame it
// reads it down. Switched on while a key is down, it reads the key as
// pressed in the next frame: the Space that pressed a button, opening its
// menu, would press the menu's first entry too while the hand still holds
// it. A key already down counts as held from the frame it is switched on.
void keys_down_are_not_new(ImGuiIO& io) {
  static constexpr std::pair<ImGuiKey, ImGuiNavInput> kMapped[] = {
      {ImGuiKey_Space, ImGuiNavInput_Activate},       {ImGuiKey_Enter, ImGuiNavInput_Input},
      {ImGuiKey_Escape, ImGuiNavInput_Cancel},        {ImGuiKey_LeftArrow, ImGuiNavInput_KeyLeft_},
      {ImGuiKey_RightArrow, ImGuiNavInput_KeyRight_}, {ImGuiKey_UpArrow, ImGuiNavInput_KeyUp_},
      {ImGuiKey_DownArrow, ImGuiNavInput_KeyDown_}};
  for (const auto& [key, input] : kMapped) {
    const int native = io.KeyMap[key];
    if (native >= 0 && native < IM_ARRAYSIZE(io.KeysDown) && io.KeysDown[native]) io.NavInputsDownDuration[input] = 0;
  }
}

// Tab, and Enter and Space on the focused control; in a list or menu that
// is open, Enter on its focused entry.
void take_focus_keys(Memory& m, KeyList& keys) {
  ImGuiContext& g = *GImGui;
  if (popup_keys()) {
    const bool entry = g.NavWindow && (g.NavWindow->Flags & ImGuiWindowFlags_Popup) && g.NavId != 0 &&
                       !g.NavDisableHighlight && !ImGui::IsAnyItemActive();
    if (entry && take_enter(keys)) press_focused();
    return;
  }
  if (const int direction = take_tab(keys)) step(m, direction);
  if (ImGui::IsAnyItemActive() || g.NavId == 0 || g.NavDisableHighlight) return;
  const TabStop* stop = find_stop(m, g.NavId, m.top);
  if (!stop) return;
  // A disabled button does nothing with the keys that would press it.
  if (stop->disabled) {
    if (stop->kind == StopKind::Button) {
      take_enter(keys);
      consume_key(keys, GLFW_KEY_SPACE, kModNone);
    }
    return;
  }
  // Down from a column header goes into its table's rows.
  if (stop->role == AccessibleRole::ColumnHeader && stop->parent != 0)
    if (const TabStop* rows = find_stop(m, static_cast<ImGuiID>(stop->parent), m.top);
        rows && consume_key(keys, GLFW_KEY_DOWN, kModNone)) {
      show_focus_on(m, *rows);
      return;
    }
  if (stop->kind == StopKind::Button && (take_enter(keys) || consume_key(keys, GLFW_KEY_SPACE, kModNone))) {
    press_focused();
  } else if (stop->kind == StopKind::Field && take_enter(keys)) {
    g.NavActivateInputId = g.NavId;
    g.NavActivateFlags = ImGuiActivateFlags_PreferInput;
  }
}

}  // namespace

bool tab_stop(StopKind kind, const Accessible& what) {
  const bool clicked = accessible_item(what);
  const ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  const ImGuiID id = g.LastItemData.ID;
  if (!window || window->SkipItems || id == 0) return clicked;
  Memory& m = memory();
  // Stops of another frame (a frame drawn without begin_focus_frame, as a
  // test draws a panel alone) do not pile up.
  if (m.now_frame != g.FrameCount) {
    m.now.clear();
    m.now_frame = g.FrameCount;
  }
  if (!m.now.empty() && m.now.back().id == id) return clicked;
  const bool disabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0;
  m.now.push_back({id, window, g.LastItemData.Rect, kind, m.order, m.scope, false, what.role, what.parent, false, disabled});
  // A list's rows come before its headers, drawn before them.
  if (kind == StopKind::List) {
    auto first = m.now.end() - 1;
    while (first != m.now.begin() && (first - 1)->role == AccessibleRole::ColumnHeader && (first - 1)->parent == id)
      --first;
    std::rotate(first, m.now.end() - 1, m.now.end());
  }
  return clicked;
}

bool holds_stops(const ImGuiWindow* window) {
  for (const TabStop& s : memory().last)
    for (const ImGuiWindow* w = s.window; w; w = w->ParentWindow)
      if (w == window) return true;
  return false;
}

void default_stop() {
  Memory& m = memory();
  const ImGuiContext& g = *GImGui;
  if (m.now_frame == g.FrameCount && !m.now.empty() && m.now.back().id == g.LastItemData.ID)
    m.now.back().is_default = true;
}

void list_of_items() {
  Memory& m = memory();
  const ImGuiContext& g = *GImGui;
  if (m.now_frame != g.FrameCount) return;
  // A list's stop goes before its headers, which may have been marked first.
  const auto stop =
      std::find_if(m.now.rbegin(), m.now.rend(), [&](const TabStop& s) { return s.id == g.LastItemData.ID; });
  if (stop != m.now.rend() && stop->kind == StopKind::List) stop->items = true;
}

bool held_list_of_items() {
  const ImGuiContext& g = *GImGui;
  if (g.NavId == 0) return false;
  const Memory& m = memory();
  const TabStop* stop = find_stop(m, g.NavId, m.top);
  return stop && stop->kind == StopKind::List && stop->items;
}

void keep_typing_in_last_item() {
  ImGuiContext& g = *GImGui;
  const ImGuiID id = g.LastItemData.ID;
  if (id == 0) return;
  ImGui::SetFocusID(id, g.CurrentWindow);
  g.NavDisableHighlight = false;
  memory().shown = id;
  g.NavNextActivateId = id;
  g.NavNextActivateFlags = ImGuiActivateFlags_PreferInput | ImGuiActivateFlags_TryToPreserveState;
  // Drawn at once, not with the next key: a field takes no key in the frame
  // it opens.
  memory().wants_frame = true;
}

void set_tab_order(TabOrder order) { memory().order = order; }

FocusScope::FocusScope(int scope) : outer_(memory().scope) {
  memory().scope = scope;
  memory().order = TabOrder::TabRow;
}
FocusScope::~FocusScope() { memory().scope = outer_; }

void begin_focus_frame(KeyList& keys, int top) {
  Memory& m = memory();
  ImGuiContext& g = *GImGui;
  // Only the frame just before counts: the windows of older stops may be gone.
  if (m.now_frame == g.FrameCount - 1)
    m.last = std::move(m.now);
  else
    m.last.clear();
  m.now.clear();
  m.now_frame = g.FrameCount;
  m.order = TabOrder::TabRow;
  m.scope = 0;
  m.entered = false;
  ImGuiIO& io = ImGui::GetIO();
  // Tab is ours: the toolkit's would only cycle through the text fields.
  io.KeyMap[ImGuiKey_Tab] = -1;
  if (top != m.top) on_scope_change(m, top);
  // A goal the user did not wait for (a key, a click in the main window
  // after it was asked) is dropped: the user's own move stands.
  if (m.goal && m.top == 0 && m.goal_frame < g.FrameCount && input_given(keys)) m.goal.reset();
  note_input(m, keys);
  if (m.place_on_entry && !m.entered) place_focus_on_entry(m);

  // The toolkit hides the focus again when its own keyboard navigation is
  // off: the focus the keyboard showed stays shown until a click.
  bool clicked = false;
  for (bool c : io.MouseClicked) clicked |= c;
  if (clicked || (g.NavId != m.shown && g.NavDisableHighlight))
    m.shown = 0;
  else if (g.NavId != m.shown)
    m.shown = g.NavId;
  else if (m.shown != 0)
    g.NavDisableHighlight = false;
  // A key after a click: the control the click gave the keyboard to shows
  // it from now on, as the keys act on it.
  if (!clicked && m.shown == 0 && g.NavId != 0 && !ImGui::IsAnyItemActive() && find_stop(m, g.NavId, m.top) &&
      std::ranges::any_of(keys, [](const KeyPress& k) { return !is_modifier(k.key); })) {
    m.shown = g.NavId;
    g.NavDisableHighlight = false;
  }

  take_focus_keys(m, keys);
  m.keys = &keys;
  m.keys_frame = g.FrameCount;
  if (m.top == 0) m.main_before = {g.NavId, g.NavWindow, !g.NavDisableHighlight};
}

bool end_focus_frame(bool over_main) {
  Memory& m = memory();
  ImGuiContext& g = *GImGui;
  m.keys = nullptr;
  const bool popup = popup_open_now();
  m.popup_was_open = popup;
  if (!(m.entered && m.top != 0)) {
    const ImGuiID before = g.NavId;
    keep_keyboard_on_a_control(m);
    // The outline, and a list's current row, are drawn with the next frame.
    if (g.NavId != before) m.wants_frame = true;
  }
  // A window that came up this frame may have been handed the focus it had
  // when it was last shown: it starts with none.
  if (m.entered && m.top != 0) {
    if (g.NavWindow) g.NavWindow->NavLastIds[0] = 0;
    g.NavId = g.NavFocusScopeId = 0;
    g.NavDisableHighlight = true;
    g.NavInitRequest = g.NavInitRequestFromMove = false;
    g.NavInitResultId = 0;
  }
  // A context without the window system's key map cannot navigate, and the
  // toolkit refuses to try.
  ImGuiIO& io = g.IO;
  if ((over_main || popup) && io.KeyMap[ImGuiKey_Space] >= 0) {
    if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard)) keys_down_are_not_new(io);
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  } else
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
  return std::exchange(m.wants_frame, false);
}

void focus_tree_if_free() {
  Memory& m = memory();
  m.goal = FocusGoal::Tree;
  m.goal_before = 0;
  m.goal_after_disabled = false;
  // Shown when the last input was a key; held unseen otherwise (none yet:
  // an analysis named on the command line), as after a click.
  m.goal_shown = m.keyboard;
  m.goal_frame = GImGui->FrameCount;
}

void focus_page_list_when_it_comes() {
  Memory& m = memory();
  const ImGuiContext& g = *GImGui;
  if (m.top != 0 || g.NavId == 0) return;
  const TabStop* holder = find_in(stops_in(m.now, 0, true), g.NavId);
  if (!holder || holder->order != TabOrder::Page) return;
  m.goal = FocusGoal::PageList;
  m.goal_shown = !g.NavDisableHighlight;
  m.goal_frame = g.FrameCount;
  m.goal_before = 0;
  m.goal_after_disabled = false;
}

std::optional<StopKind> focused_stop() {
  const ImGuiContext& g = *GImGui;
  if (g.NavId == 0 || g.NavDisableHighlight) return std::nullopt;
  const Memory& m = memory();
  if (const TabStop* stop = find_stop(m, g.NavId, m.top)) return stop->kind;
  return std::nullopt;
}

std::optional<StopKind> held_stop() {
  const ImGuiContext& g = *GImGui;
  if (g.NavId == 0) return std::nullopt;
  const Memory& m = memory();
  if (const TabStop* stop = find_stop(m, g.NavId, m.top)) return stop->kind;
  return std::nullopt;
}

void hold_focus_after_click(ImGuiID id) {
  ImGuiContext& g = *GImGui;
  if (id == 0 || !g.CurrentWindow) return;
  ImGui::SetFocusID(id, g.CurrentWindow);
  g.NavDisableHighlight = true;
  memory().shown = 0;
}

bool focus_headers_of(ImGuiID list) {
  Memory& m = memory();
  for (const TabStop* stop : stops_of(m, m.top))
    if (stop->role == AccessibleRole::ColumnHeader && stop->parent == list) {
      show_focus_on(m, *stop);
      return true;
    }
  return false;
}

std::optional<int> row_key_step(int key, int page, int rows) {
  switch (key) {
    case GLFW_KEY_UP:
      return -1;
    case GLFW_KEY_DOWN:
      return 1;
    case GLFW_KEY_PAGE_UP:
      return -page;
    case GLFW_KEY_PAGE_DOWN:
      return page;
    case GLFW_KEY_HOME:
      return -rows - 1;
    case GLFW_KEY_END:
      return rows + 1;
    default:
      return std::nullopt;
  }
}

// The stop's id is not the table's own: a table that scrolls is a child
// window, which the toolkit adds as an item under the table's id.
void RowStop::forget_current(const char* id) {
  ImGui::GetStateStorage()->SetInt(ImHashStr("##atual", 0, ImHashStr("##linhas-foco", 0, ImGui::GetID(id))), -1);
}

RowStop::RowStop(const char* id, int rows, KeyList* keys, float header, float row_height)
    : id_(ImHashStr("##linhas-foco", 0, ImGui::GetID(id))), storage_(ImGui::GetStateStorage()) {
  const ImGuiContext& g = *GImGui;
  ImGuiStorage* storage = storage_;
  const ImGuiID slot = ImHashStr("##atual", 0, id_);
  current_ = std::min(storage->GetInt(slot, -1), rows - 1);
  held_ = g.NavId == id_;
  shown_ = held_ && !g.NavDisableHighlight;
  // The keys that reach a table with no current row start on its first.
  if (shown_ && current_ < 0 && rows > 0) storage->SetInt(slot, current_ = 0);
  if (!held_ || !keys) return;
  const ImGuiTable* last = ImGui::TableFindByID(ImGui::GetID(id));
  const float shown_height = last && last->InnerWindow ? last->InnerWindow->InnerRect.GetHeight() - header : 0;
  const int page = row_height > 0 ? std::max(1, static_cast<int>(shown_height / row_height)) : 10;
  bool moved = false;
  for (auto press = keys->begin(); press != keys->end();) {
    const std::optional<int> step = row_key_step(press->key, page, rows);
    const bool acts = press->key == GLFW_KEY_SPACE || press->key == GLFW_KEY_ENTER || press->key == GLFW_KEY_KP_ENTER;
    if (!step && !acts) {
      ++press;
      continue;
    }
    const int delta = step.value_or(0);
    if ((press->mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SHIFT)) != 0 || (delta == 0 && press->repeat)) {
      ++press;
      continue;
    }
    press = keys->erase(press);
    if (rows == 0) continue;
    if (delta == 0) {
      activated_ |= current_ >= 0;
      continue;
    }
    const int from = current_ < 0 ? (delta > 0 ? -1 : 0) : current_;
    current_ = std::clamp(from + delta, 0, rows - 1);
    moved = true;
  }
  storage->SetInt(slot, current_);
  if (!moved || row_height <= 0 || !last || !last->InnerWindow) return;
  const float top = static_cast<float>(current_) * row_height, scroll = last->InnerWindow->Scroll.y;
  const float room = std::max(row_height, shown_height);
  if (top < scroll)
    ImGui::SetNextWindowScroll(ImVec2(-1.0f, top));
  else if (top + row_height > scroll + room)
    ImGui::SetNextWindowScroll(ImVec2(-1.0f, top + row_height - room));
}

AccessibleStates RowStop::cell_states(int row, int column) const {
  return row == current_ ? kAccessibleSelected | (column == 0 ? kAccessibleCurrent : 0) : 0;
}

void RowStop::clicked(int row) {
  current_ = row;
  clicked_ = true;
  // Kept where the table's keys read it: the rows are drawn in the table's
  // own scrolling window, whose storage is not the one the table is kept in.
  storage_->SetInt(ImHashStr("##atual", 0, id_), row);
}

int RowStop::kept_current(const ImGuiTable& table) {
  const ImGuiWindow* window = table.OuterWindow;
  if (!window) return -1;
  return window->StateStorage.GetInt(ImHashStr("##atual", 0, ImHashStr("##linhas-foco", 0, table.ID)), -1);
}

void RowStop::end(ImVec2 min, ImVec2 max, const Accessible& what, bool dark) {
  ImGui::ItemAdd(ImRect(min, max), id_);
  tab_stop(StopKind::List, what);
  if (clicked_) hold_focus_after_click(id_);
  if (shown_) paint_focus_frame(min, max, dark);
}

bool popup_keys() { return memory().popup_was_open || popup_open_now(); }

bool activated_from_keyboard() {
  const ImGuiContext& g = *GImGui;
  return g.NavActivateId != 0 && g.NavActivateId == g.LastItemData.ID;
}

int take_field_steps(uint32_t item) {
  Memory& m = memory();
  const ImGuiContext& g = *GImGui;
  const bool holds = g.ActiveId == item || (g.NavId == item && !g.NavDisableHighlight);
  // A frame drawn without begin_focus_frame (a test's panel alone) has no keys.
  if (!m.keys || m.keys_frame != g.FrameCount || item == 0 || !holds || popup_open_now()) return 0;
  int steps = 0;
  std::erase_if(*m.keys, [&](const KeyPress& k) {
    if ((k.mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER | GLFW_MOD_SHIFT)) != 0) return false;
    const int step = k.key == GLFW_KEY_UP ? 1 : k.key == GLFW_KEY_DOWN ? -1 : 0;
    steps += step;
    return step != 0;
  });
  return steps;
}

}  // namespace tarnwick
