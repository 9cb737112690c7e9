// Index of this file:
// [SECTION] Keys
// [SECTION] The modal frame
// [SECTION] The windows, in host order
// [SECTION] show_dialogs
//
// Our own modal layer rather than the toolkit's popup modal, which closes on
// neither an outside click nor Esc: each open window gets a full-screen
// backdrop that catches clicks and drags, then the window centred on the
// main viewport, both brought to the front every frame in host order, each
// followed by the drop-down lists and menus it opened.
//
// The toolkit sizes a window that fits its content from the content of the
// frame before, and the window draws frames only when asked: a window that
// appears, reappears or shows another notice is hidden for the frame that
// measures it, and the host asks for frames until its size holds. Keys and
// backdrop clicks count only for a window that was on screen, showing what
// it shows now, in the frame before: nobody dismisses what they never saw.
#include "ui/dialogs/dialogs.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "ui/dialogs/dialog_windows.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/shell/fonts.h"
#include "ui/shell/version.h"
#include "ui/state/app_state.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widget_geometry.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// [SECTION] Keys

// Takes the first press of one of `codes` (without Ctrl, Alt or Super) out
// of the frame's key list.
bool take_key(KeyList& keys, std::initializer_list<int> codes) {
  const auto it = std::find_if(keys.begin(), keys.end(), [&](const KeyPress& k) {
    return std::find(codes.begin(), codes.end(), k.key) != codes.end() &&
           (k.mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER)) == 0;
  });
  if (it == keys.end()) return false;
  keys.erase(it);
  return true;
}

// No text field is being edited and keyboard navigation shows no highlight:
// Enter and Space then belong to the window's default button.
bool nothing_focused() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return !ImGui::IsAnyItemActive() && (g.NavDisableHighlight || g.NavId == 0);
}

// [SECTION] The modal frame

// The toolkit's name of a window of the host.
std::string window_name(DialogWindow w) {
  switch (w) {
    case DialogWindow::FirstSteps:
      return "##janela-primeiros-passos";
    case DialogWindow::Options:
      return "##janela-opcoes";
    case DialogWindow::FileMenu:
      return "##pagina-arquivo";
    case DialogWindow::RecycleConfirmation:
      return "##janela-lixeira";
    case DialogWindow::MessageBox:
      return "##janela-mensagem";
    case DialogWindow::Unreadable:
      return "##janela-nao-lidos";
    case DialogWindow::Help:
      return "##janela-ajuda";
  }
  return {};
}

// What a window shows, as far as a change must be measured before it is
// drawn: the notice of the message box; nothing for the others.
ImGuiID shown_content(const AppState& state, DialogWindow w) {
  if (w != DialogWindow::MessageBox || !state.notice) return 0;
  const ImGuiID title = ImHashStr(state.notice->title.data(), state.notice->title.size());
  return ImHashStr(state.notice->text.data(), state.notice->text.size(), title);
}

// Kept in the window's own storage: what it showed, and how many frames in
// a row it asked for to settle its size.
const ImGuiID kShownKey = ImHashStr("##mostrado");
const ImGuiID kSettlingKey = ImHashStr("##acertando");

// The window was on screen in the last frame, showing `content`.
bool seen_before(const ImGuiWindow* w, ImGuiID content) {
  return w && w->WasActive && !w->Hidden && static_cast<ImGuiID>(w->StateStorage.GetInt(kShownKey)) == content;
}

// A window the toolkit would draw at the size of what it showed before
// (reopened, or showing something else) is hidden in this frame, which
// measures it. A window new to the toolkit is hidden by the toolkit itself.
void hide_while_measured(ImGuiWindow* w, ImGuiID content) {
  if (w && (!w->WasActive || static_cast<ImGuiID>(w->StateStorage.GetInt(kShownKey)) != content))
    w->HiddenFramesCannotSkipItems = 2;  // Begin counts one off before it looks
}

// After the window's End: whether the next frame draws it otherwise than
// this one (it was hidden, or its content no longer fits the size it was
// given). The host then asks for that frame; a window that never settles
// stops asking after a few.
bool needs_another_frame(ImGuiWindow* w, ImGuiID content) {
  w->StateStorage.SetInt(kShownKey, static_cast<int>(content));
  const float x = std::floor(std::max(w->DC.CursorMaxPos.x, w->DC.IdealMaxPos.x) - w->DC.CursorStartPos.x);
  const float y = std::floor(std::max(w->DC.CursorMaxPos.y, w->DC.IdealMaxPos.y) - w->DC.CursorStartPos.y);
  const bool moving =
      w->Hidden || std::abs(x - w->ContentSizeIdeal.x) > 0.5f || std::abs(y - w->ContentSizeIdeal.y) > 0.5f;
  const int settling = moving ? w->StateStorage.GetInt(kSettlingKey) + 1 : 0;
  w->StateStorage.SetInt(kSettlingKey, settling);
  return moving && settling <= 8;
}

// Drop-down lists and menus opened from `window` (or from its lists), moved
// above it in the order they opened: a window brought to the front every
// frame would otherwise cover its own lists, which then neither show nor
// take the pointer.
void raise_own_popups(ImGuiWindow* window) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiPopupData& popup : g.OpenPopupStack)
    if (popup.Window && popup.Window->Active && popup.Window->RootWindowPopupTree->RootWindow == window)
      ImGui::BringWindowToDisplayFront(popup.Window);
}

enum class FrameStyle { Popup, Window };

constexpr uint8_t kBackdropAlpha = 100;
constexpr uint8_t kFirstStepsBackdropAlpha = 90;
// What the trash confirmation spends per frame making the paths of a long
// list; its body spends as much measuring their rows.
constexpr std::chrono::milliseconds kConfirmationSliceTime{4};

// The toolkit has no window shadows; a few widening translucent rings under
// the window stand in for one.
void paint_shadow(ImDrawList* draw, ImVec2 min, ImVec2 max, float rounding) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  draw->PushClipRect(viewport->Pos, ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y));
  for (int i = 1; i <= 8; ++i) {
    const float grow = px(static_cast<float>(i));
    draw->AddRectFilled(ImVec2(min.x - grow, min.y - grow + px(4)), ImVec2(max.x + grow, max.y + grow + px(4)),
                        IM_COL32(0, 0, 0, 14), rounding + grow);
  }
  draw->PopClipRect();
}

// This frame's part of the host: the windows open, the topmost one and the
// keys taken for it.
struct Frame {
  AppState& state;
  Toolkit& toolkit;
  CommandQueue& queue;
  std::optional<DialogWindow> top;
  bool escape = false;          // Esc was taken for the topmost window
  bool default_button = false;  // Enter or Space was taken for its default button
  ImVec2 screen;

  bool escape_for(DialogWindow w) const { return escape && top == w; }
  bool default_for(DialogWindow w) const { return default_button && top == w; }
};

struct Modal {
  DialogWindow which;
  float content_width;
  uint8_t backdrop_alpha = kBackdropAlpha;
  FrameStyle style = FrameStyle::Popup;
  // To a screen reader: a dialog (an alert for the message box) with its
  // title and, where its labels do not say it, its text.
  std::string_view title = {};
  std::string_view description = {};
};

// A window over the main window, to a screen reader: a window of the
// application's own beside the main one, holding what its body reports.
Accessible dialog_object(const Modal& m) {
  return {.role = m.which == DialogWindow::MessageBox ? AccessibleRole::Alert : AccessibleRole::Dialog,
          .name = m.title,
          .states = kAccessibleModal,
          .parent = kAccessibleApplication,
          .description = m.description};
}

// Draws one modal window: its backdrop, then the window with `body` inside,
// `content_width` wide. Returns the close request: the backdrop was clicked
// while the window was on screen, or Esc was taken for this window.
template <class Body>
bool modal_window(Frame& f, const Modal& m, Body&& body) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const std::string name = window_name(m.which);
  const ImGuiID content = shown_content(f.state, m.which);
  ImGuiWindow* before = ImGui::FindWindowByName(name.c_str());
  const bool seen = seen_before(before, content);
  hide_while_measured(before, content);

  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, m.backdrop_alpha));
  ImGui::Begin(("##fundo-" + name.substr(std::strlen("##janela-"))).c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  ImGuiWindow* backdrop = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(backdrop);
  const bool pressed =
      ImGui::InvisibleButton("##fundo", ImVec2(std::max(viewport->Size.x, 1.0f), std::max(viewport->Size.y, 1.0f)));
  ImGui::End();

  const ImGuiStyle& theme = ImGui::GetStyle();
  const ImVec2 padding = m.style == FrameStyle::Window ? px(20, 16) : theme.WindowPadding;
  const float rounding = m.style == FrameStyle::Window ? theme.WindowRounding : theme.PopupRounding;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, rounding);
  if (m.style == FrameStyle::Popup) ImGui::PushStyleColor(ImGuiCol_WindowBg, theme.Colors[ImGuiCol_PopupBg]);
  const float outer = m.content_width + 2 * padding.x;
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(outer, 0), ImVec2(outer, FLT_MAX));
  ImGui::Begin(name.c_str(), nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  if (m.style == FrameStyle::Popup) ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(window);
  const bool request = (pressed && seen) || f.escape_for(m.which);
  {
    const FocusScope scope(focus_scope(m.which));
    const AccessibleContainer described(dialog_object(m));
    // A body that takes the close request decides itself whether it holds.
    if constexpr (std::is_invocable_v<Body, bool>) {
      body(request);
    } else {
      body();
    }
  }
  const ImVec2 min = window->Pos;
  const ImVec2 max(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
  ImGui::End();
  raise_own_popups(window);
  if (needs_another_frame(window, content)) {
    f.toolkit.window.request_repaint(std::chrono::milliseconds(0));
    // Not yet on screen: it shows once its size holds.
    if (!seen) window->Hidden = true;
  }
  if (!window->Hidden) paint_shadow(backdrop->DrawList, min, max, rounding);
  return request;
}

// [SECTION] The windows, in host order

void first_steps_frame(Frame& f) {
  bool close = false;
  const bool request = modal_window(f,
                                    {DialogWindow::FirstSteps, fixed_dialog_width(560, f.screen.x, ui_zoom()),
                                     kFirstStepsBackdropAlpha, FrameStyle::Popup, kFirstStepsTitle},
                                    [&] { first_steps_body(f.state, f.queue, close); });
  if (close || request) f.state.show_first_steps = false;
}

void options_window_frame(Frame& f) {
  OptionsDialogState dialog = std::move(*f.state.options_dialog);
  f.state.options_dialog.reset();
  // The same width the dialog lays itself out in.
  const float width = std::clamp(f.screen.x - px(60), px(400), px(780));
  bool close = false;
  modal_window(f, {DialogWindow::Options, width, kBackdropAlpha, FrameStyle::Popup, "Opções"}, [&](bool request) {
    close = request;
    options_window(dialog, f.state, f.toolkit, f.queue, close);
  });
  if (!close) f.state.options_dialog = std::move(dialog);
}

bool rect_is_empty(const Rect& r) { return !(r.left <= r.right && r.top <= r.bottom); }

bool inside(ImVec2 p, float left, float top, float right, float bottom) {
  return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

void file_menu_page_frame(Frame& f) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const Rect& button = f.state.file_button_rect;
  // Before the tab row has stored the button, the page hangs under its left end.
  const bool known = !rect_is_empty(button);
  const float left = known ? button.left : viewport->Pos.x;
  const float bottom = known ? button.bottom : viewport->Pos.y + ImGui::GetFrameHeight() + px(4);
  const float width = std::max(std::min(f.screen.x - px(20), px(760)), px(200));
  const float height = std::min(std::max(f.screen.y - (bottom - viewport->Pos.y) - px(14), px(240)), px(500));

  bool close = false;
  uint8_t page = f.state.file_menu;
  ImGui::SetNextWindowPos(ImVec2(left, bottom + px(2)));
  ImGui::SetNextWindowSize(ImVec2(width + px(8), height + px(8)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, px(4, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, px(3));
  ImGui::Begin("##pagina-arquivo", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar(2);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(window);
  {
    const FocusScope scope(focus_scope(DialogWindow::FileMenu));
    const AccessibleContainer described(
        {.role = AccessibleRole::Dialog, .name = "Arquivo", .parent = kAccessibleApplication});
    file_menu_panel(f.state, f.queue, close, page);
  }
  const ImVec2 min = window->Pos;
  const ImVec2 max(min.x + window->Size.x, min.y + window->Size.y);
  ImGui::End();
  raise_own_popups(window);

  // A press on a window above the page is that window's.
  bool pressed_outside = false;
  const ImGuiIO& io = ImGui::GetIO();
  for (int b = 0; f.top == DialogWindow::FileMenu && b < IM_ARRAYSIZE(io.MouseClicked); ++b) {
    if (!io.MouseClicked[b]) continue;
    const ImVec2 at = io.MouseClickedPos[b];
    // A press on the button itself is the tab row's toggle.
    const bool on_button = known && inside(at, button.left, button.top, button.right, button.bottom);
    if (!inside(at, min.x, min.y, max.x, max.y) && !on_button) pressed_outside = true;
  }
  if (close || pressed_outside || f.escape_for(DialogWindow::FileMenu))
    f.state.file_menu = 255;
  else
    f.state.file_menu = page;
}

void recycle_confirmation_frame(Frame& f) {
  if (!f.state.recycle_confirmation_memo) f.state.recycle_confirmation_memo = std::make_shared<RecycleConfirmationMemo>();
  RecycleConfirmationMemo& memo = *f.state.recycle_confirmation_memo;
  if (f.state.analysis) {
    // The paths of a long list are made a few milliseconds' worth per frame.
    const auto tree = f.state.analysis->tree->read();
    const auto until = std::chrono::steady_clock::now() + kConfirmationSliceTime;
    do {
      memo_recycle_confirmation_view(memo, &*tree, *f.state.recycle_confirmation, f.state.recycling_ids, 512);
    } while (memo.view.paths.size() < memo.view.ids.size() && std::chrono::steady_clock::now() < until);
  } else {
    memo_recycle_confirmation_view(memo, nullptr, *f.state.recycle_confirmation, f.state.recycling_ids);
  }
  bool cancel = f.default_for(DialogWindow::RecycleConfirmation);
  bool confirm = false;
  // A reader hears what is about to move when the window comes up: its
  // caption and the first paths.
  const std::string description = accessibility_on() ? recycle_confirmation_description(memo.view) : std::string();
  const bool request = modal_window(f,
                                    {DialogWindow::RecycleConfirmation, fixed_dialog_width(560, f.screen.x, ui_zoom()),
                                     kBackdropAlpha, FrameStyle::Popup, kRecycleQuestion, description},
                                    [&] { recycle_confirmation_body(memo, cancel, confirm); });
  if (confirm && !cancel)
    confirm_recycle(f.state, f.toolkit);
  else if (cancel || request)
    f.state.recycle_confirmation.reset();
  if (!f.state.recycle_confirmation)
    release_recycle_confirmation_memo(f.state.recycle_confirmation_memo);
  else if (!memo.complete())
    f.toolkit.window.request_repaint(std::chrono::milliseconds(0));
}

// The next waiting notice, if any, takes the closed one's place.
void close_notice(AppState& state) {
  state.notice.reset();
  if (!state.notice_queue.empty()) {
    state.notice = std::move(state.notice_queue.front());
    state.notice_queue.pop_front();
  }
}

void message_box_frame(Frame& f) {
  const std::string title = f.state.notice->title;
  const std::string text = f.state.notice->text;
  const float width = message_box_width(f.screen.x, ui_zoom());
  const float scroll = scroll_height_limit(300, f.screen.y, 150, ui_zoom());
  bool ok = f.default_for(DialogWindow::MessageBox);
  const bool request = modal_window(f, {DialogWindow::MessageBox, width, kBackdropAlpha, FrameStyle::Window, title},
                                    [&] { message_box_body(width, scroll, title, text, ok); });
  if (ok || request) close_notice(f.state);
}

void unreadable_places_frame(Frame& f) {
  std::optional<UnreadableList> list;
  if (f.state.analysis) {
    const auto tree = f.state.analysis->tree->read();
    list.emplace();
    list->messages.reserve(tree->errors().size());
    for (const std::string& message : tree->errors()) list->messages.push_back(one_line_text(message));
    list->error_count = tree->error_count();
  }
  const float width = fixed_dialog_width(680, f.screen.x, ui_zoom());
  const float scroll = scroll_height_limit(320, f.screen.y, 170, ui_zoom());
  bool close = false;
  const bool request =
      modal_window(f, {DialogWindow::Unreadable, width, kBackdropAlpha, FrameStyle::Popup, kUnreadableTitle},
                   [&] { unreadable_places_body(width, scroll, list, close); });
  if (close || request) f.state.show_unreadable = false;
}

void help_about_frame(Frame& f) {
  bool close = false;
  const std::string title = std::string("Tarnwick ") + kProgramVersion;
  const bool request = modal_window(
      f, {DialogWindow::Help, fixed_dialog_width(520, f.screen.x, ui_zoom()), kBackdropAlpha, FrameStyle::Popup, title},
      [&] { help_about_body(close); });
  if (close || request) f.state.show_help = false;
}

}  // namespace

// [SECTION] show_dialogs

void show_dialogs(AppState& state, Toolkit& toolkit, CommandQueue& queue) {
  const auto open = open_dialog_windows(state);
  Frame f{state, toolkit, queue, open.empty() ? std::nullopt : std::optional(open.back()), false, false,
          ImGui::GetMainViewport()->Size};
  // Keys go to the topmost window once it has been on screen as it is now.
  if (f.top && seen_before(ImGui::FindWindowByName(window_name(*f.top).c_str()), shown_content(state, *f.top))) {
    // A combo or menu list that is open takes Esc itself. A field being
    // typed into does not keep it: one Esc closes the window from there, as
    // in the desktop's dialogs (the toolkit's field would take the first to
    // undo the typing, and closing drops the typing anyway).
    if (!popup_keys()) f.escape = take_key(toolkit.keys, {GLFW_KEY_ESCAPE});
    if ((f.top == DialogWindow::RecycleConfirmation || f.top == DialogWindow::MessageBox) && nothing_focused())
      f.default_button = take_key(toolkit.keys, {GLFW_KEY_ENTER, GLFW_KEY_KP_ENTER, GLFW_KEY_SPACE});
  }

  for (DialogWindow w : open) {
    switch (w) {
      case DialogWindow::FirstSteps: first_steps_frame(f); break;
      case DialogWindow::Options: options_window_frame(f); break;
      case DialogWindow::FileMenu: file_menu_page_frame(f); break;
      case DialogWindow::RecycleConfirmation: recycle_confirmation_frame(f); break;
      case DialogWindow::MessageBox: message_box_frame(f); break;
      case DialogWindow::Unreadable: unreadable_places_frame(f); break;
      case DialogWindow::Help: help_about_frame(f); break;
    }
  }
}

}  // namespace tarnwick
