// Index of this file:
// [SECTION] Frames and sizes
// [SECTION] Panel bodies
// [SECTION] Page scrolling
// [SECTION] The seven panels
#include "ui/frame/layout.h"

#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/invariant.h"
#include "ui/panels/panels.h"
#include "ui/panels/ribbon.h"
#include "ui/panels/status_bar.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/views/views.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// [SECTION] Frames and sizes

struct Margins {
  float left, right, top, bottom;
};
constexpr Margins kTabRowMargins{3, 3, 2, 2};
constexpr Margins kRibbonMargins{8, 8, 3, 3};
constexpr Margins kTargetMargins{8, 8, 5, 5};
constexpr Margins kNavMargins{8, 8, 6, 6};
constexpr Margins kStatusMargins{8, 8, 4, 4};
constexpr Margins kLeftMargins{8, 4, 4, 2};
constexpr Margins kCentralMargins{4, 8, 4, 2};
constexpr float kTreeBottomMargin = 6;  // also the grip above the drives strip
constexpr float kTreeKeeps = 100;       // of the left panel's height, beside the drives strip
constexpr float kLeftPanelShare = 0.6f;  // of the window's width, at most
constexpr float kLeftPanelFirstShare = 0.4f;  // of a narrow window's width, until dragged
constexpr float kSplitterHalf = 4;      // the left panel's grip straddles its edge
constexpr float kBoxGap = 2;            // between the view tabs and the page

constexpr ImGuiWindowFlags kHostFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoScrollWithMouse;
constexpr ImGuiWindowFlags kRowFlags =
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground;
constexpr ImGuiWindowFlags kAreaFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground;

ImU32 u32(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }
ImU32 u32(uint8_t v) { return IM_COL32(v, v, v, 255); }

struct Fills {
  ImU32 tab_row, band, panel, border;
};
Fills fills(bool dark) {
  const Palette& p = palette(dark);
  return dark ? Fills{u32(10), u32(37), u32(p.panel_fill), u32(p.border)}
              : Fills{u32(232), u32(248), u32(p.panel_fill), u32(p.border)};
}

// Sizes kept between frames in the current window's memory, under keys of
// their own (never the id of a widget or a child area).
ImGuiID size_key(const char* id) {
  ImGui::PushID(id);
  const ImGuiID key = ImGui::GetID("tamanho");
  ImGui::PopID();
  return key;
}
float remembered(const char* id, float fallback) { return ImGui::GetStateStorage()->GetFloat(size_key(id), fallback); }
void remember(const char* id, float value) { ImGui::GetStateStorage()->SetFloat(size_key(id), value); }

// How tall the content drawn so far in the current window is.
float content_height() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  float height = std::max(0.0f, window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y);
  if (window->ScrollbarX) height += ImGui::GetStyle().ScrollbarSize;
  return height;
}

// A grip over the rectangle (screen coordinates); true while it is dragged.
bool splitter(const char* id, ImVec2 min, ImVec2 max, ImGuiMouseCursor cursor) {
  const ImVec2 back = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(min);
  ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, max.x - min.x), std::max(1.0f, max.y - min.y)));
  const bool dragged = ImGui::IsItemActive();
  if (dragged || ImGui::IsItemHovered()) ImGui::SetMouseCursor(cursor);
  ImGui::SetCursorScreenPos(back);
  return dragged;
}

Margins scaled(const Margins& m) { return {px(m.left), px(m.right), px(m.top), px(m.bottom)}; }

// A band whose height follows its content (measured in the previous frame,
// kept in points so that a new zoom starts near its height), at least
// kPanelMinHeight including its margins.
float band_height(const char* id, const Margins& points) {
  const Margins m = scaled(points);
  return std::max(px(kPanelMinHeight), px(remembered(id, 0)) + m.top + m.bottom);
}

template <class Body>
void band(const char* id, float top, float height, const Margins& points, ImU32 fill, ImGuiWindowFlags flags,
          Body&& body) {
  const Margins m = scaled(points);
  const ImVec2 origin = ImGui::GetWindowPos();
  const float width = ImGui::GetWindowWidth();
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(origin.x, origin.y + top),
                                            ImVec2(origin.x + width, origin.y + top + height), fill);
  ImGui::SetCursorPos(ImVec2(m.left, top + m.top));
  float measured = 0;
  if (ImGui::BeginChild(id, ImVec2(std::max(1.0f, width - m.left - m.right), std::max(1.0f, height - m.top - m.bottom)),
                        false, flags)) {
    body();
    measured = content_height();
  }
  ImGui::EndChild();
  remember(id, measured / ui_zoom());
}

// [SECTION] Panel bodies

bool shows_contextual_tab(const AppState& state) {
  return state.analysis &&
         (state.view == ViewTab::Detalhes || state.view == ViewTab::Maiores || state.view == ViewTab::Buscar);
}

void ribbon_tab_strip_panel(AppState& state, Toolkit& toolkit, const Tree* tree, CommandQueue& queue) {
  if (state.ribbon_tab == 5 && !shows_contextual_tab(state)) state.ribbon_tab = 0;
  ribbon_tab_strip(state, toolkit, tree, queue);
}

void nav_bar_panel(AppState& state, const Tree* tree, CommandQueue& queue) {
  std::optional<NodeId> parent;
  if (tree && state.current != 0) {
    invariant(tree->contains(state.current), "the current folder is a node of the tree");
    parent = tree->parent(state.current);
  }
  const bool wide = ImGui::GetContentRegionAvail().x >= px(kWideNavBar);
  nav_bar(state, parent, wide, queue, tree);
}

void left_panel_body(const BoxFrame& box, AppState& state, CommandQueue& queue, const Tree* tree) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // A zoomed window holds fewer points: the tree keeps some rows, or at
  // least half the height, whatever the strip asks.
  const float strip_room = std::max(avail.y - px(kTreeKeeps), avail.y * 0.5f);
  const float strip =
      std::min(px(std::clamp(remembered("##unidades", kDrivesHeight), kDrivesMin, kDrivesMax)), strip_room);
  const float tree_height = std::max(0.0f, avail.y - strip - px(kTreeBottomMargin));
  const float strip_top = start.y + tree_height + px(kTreeBottomMargin);

  if (splitter("##divisa-unidades", ImVec2(start.x, start.y + tree_height), ImVec2(start.x + avail.x, strip_top),
               ImGuiMouseCursor_ResizeNS))
    remember("##unidades",
             std::clamp((start.y + avail.y - ImGui::GetIO().MousePos.y) / ui_zoom(), kDrivesMin, kDrivesMax));

  ImGui::SetCursorScreenPos(start);
  set_tab_order(TabOrder::Tree);
  if (ImGui::BeginChild("##arvore-area", ImVec2(std::max(1.0f, avail.x), std::max(1.0f, tree_height)), false,
                        kAreaFlags))
    folder_tree_host(box, tree, state, queue);
  ImGui::EndChild();

  ImGui::SetCursorScreenPos(ImVec2(start.x, strip_top));
  begin_box("##unidades-caixa", box, ImVec2(avail.x, strip));
  set_tab_order(TabOrder::Drives);
  drives_table(state, queue);
  end_box();
}

// [SECTION] Page scrolling

// Where the keys of the frame scroll the page `page` (as it was last drawn)
// to: the arrows (by three lines), Page Up and Down (by its height less a
// line), Home and End, with or without Ctrl. `focused`: the page shows the
// keyboard focus; otherwise the arrows stay the folder tree's. None when no
// key moved it.
std::optional<float> page_scroll_from_keys(const ImGuiWindow& page, KeyList& keys, bool focused) {
  const float line = ImGui::GetTextLineHeightWithSpacing();
  const float most = page.ScrollMax.y;
  std::optional<float> to;
  for (auto press = keys.begin(); press != keys.end();) {
    const float at = to.value_or(page.Scroll.y);
    std::optional<float> next;
    switch (press->key) {
      case GLFW_KEY_UP:
        if (focused) next = at - 3 * line;
        break;
      case GLFW_KEY_DOWN:
        if (focused) next = at + 3 * line;
        break;
      case GLFW_KEY_PAGE_UP:
        next = at - std::max(line, page.InnerRect.GetHeight() - line);
        break;
      case GLFW_KEY_PAGE_DOWN:
        next = at + std::max(line, page.InnerRect.GetHeight() - line);
        break;
      case GLFW_KEY_HOME:
        next = 0.0f;
        break;
      case GLFW_KEY_END:
        next = most;
        break;
      default:
        break;
    }
    if (!next || (press->mods & (GLFW_MOD_ALT | GLFW_MOD_SUPER)) != 0) {
      ++press;
      continue;
    }
    to = std::clamp(*next, 0.0f, most);
    press = keys.erase(press);
  }
  return to;
}

// The windows of the page as it was last drawn (itself, and the tables on
// it) whose content is wider than they are, and that hold no control of the
// Tab order: a folder list's headers bring its columns into view
// themselves, and Left and Right are its own.
void sideways_windows(ImGuiWindow* window, std::vector<ImGuiWindow*>& out, bool page = true) {
  if (!page && window->ScrollMax.x > 0 && holds_stops(window)) return;
  if (window->ScrollMax.x > 0) out.push_back(window);
  for (ImGuiWindow* child : window->DC.ChildWindows)
    if (child->WasActive) sideways_windows(child, out, false);
}

// How far Left and Right, taken from the frame's keys, move the page's
// columns sideways (three lines a press, as the arrows move it down); 0
// when no such key came.
float page_sideways_from_keys(KeyList& keys) {
  const float line = ImGui::GetTextLineHeightWithSpacing();
  float by = 0;
  std::erase_if(keys, [&](const KeyPress& press) {
    if ((press.mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER | GLFW_MOD_SHIFT)) != 0) return false;
    const float step = press.key == GLFW_KEY_RIGHT ? 3 * line : press.key == GLFW_KEY_LEFT ? -3 * line : 0;
    by += step;
    return step != 0;
  });
  return by;
}

// The page box: a page taller than its area is one control of the Tab
// order (before the page's own controls), outlined while it shows the
// focus. Then the keys a user tries scroll it, and so do Page Up and Down,
// Home and End while no control shows the focus or a button does; the tree
// and a list or field keep their own keys.
void page_box(AppState& state, const BoxFrame& box, const Tree* tree, CommandQueue& queue) {
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID page_key = size_key("##pagina-janela");
  const ImGuiID stop = ImGui::GetID("##pagina-foco");
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* last = ImGui::FindWindowByID(static_cast<ImGuiID>(memory->GetInt(page_key)));
  const bool focused = g.NavId == stop && !g.NavDisableHighlight;
  // A page whose columns do not fit (a wide table at the smallest window)
  // is a stop too, and Left and Right move them into view.
  std::vector<ImGuiWindow*> sideways;
  if (last) sideways_windows(last, sideways);
  const bool scrolls = last && (last->ScrollMax.y > 0 || !sideways.empty());
  const std::optional<StopKind> other = focused_stop();
  const bool keys_free =
      (!other || other == StopKind::Button || other == StopKind::Page) && held_stop() != StopKind::List;
  if (scrolls && state.panel_keys && !popup_keys() && !ImGui::GetIO().WantTextInput && keys_free)
    if (const std::optional<float> to = page_scroll_from_keys(*last, *state.panel_keys, focused))
      ImGui::SetNextWindowScroll(ImVec2(-1.0f, *to));
  if (focused && !sideways.empty() && state.panel_keys && !popup_keys() && !ImGui::GetIO().WantTextInput)
    if (const float by = page_sideways_from_keys(*state.panel_keys); by != 0)
      for (ImGuiWindow* window : sideways)
        ImGui::SetScrollX(window, std::clamp(window->Scroll.x + by, 0.0f, window->ScrollMax.x));
  const ImVec2 box_min = ImGui::GetCursorScreenPos(), box_size = ImGui::GetContentRegionAvail();
  begin_box("##pagina", box, box_size);
  ImGuiWindow* page = ImGui::GetCurrentWindow();
  memory->SetInt(page_key, static_cast<int>(page->ID));
  if (scrolls) {
    ImGui::ItemAdd(page->InnerRect, stop);
    // To a screen reader the page is a panel named as its view.
    tab_stop(StopKind::Page, {.role = AccessibleRole::Panel, .name = view_tab_info(state.view).title});
  }
  central_panel_body(tree, state, queue);
  end_box();
  // On the box's own edge, round the page: the tables on the page are
  // windows of their own, drawn over anything the page draws.
  if (scrolls && focused)
    paint_focus_frame(box_min, ImVec2(box_min.x + box_size.x, box_min.y + box_size.y), state.dark);
}

void central_area_panel(AppState& state, const BoxFrame& box, const Tree* tree, CommandQueue& queue) {
  set_tab_order(TabOrder::ViewTabs);
  view_tab_strip(state);
  set_tab_order(TabOrder::Page);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + px(kBoxGap));
  page_box(state, box, tree, queue);
}

}  // namespace

// [SECTION] The seven panels

BoxFrame box_frame(bool dark) { return {u32(static_cast<uint8_t>(dark ? 30 : 255)), u32(palette(dark).border)}; }

void begin_box(const char* id, const BoxFrame& frame, ImVec2 size) {
  const float margin = px(frame.margin), rounding = px(frame.rounding);
  size = ImVec2(std::max(size.x, 2 * margin + 1), std::max(size.y, 2 * margin + 1));
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + size.x, min.y + size.y);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(min, max, frame.fill, rounding);
  draw->AddRect(min, max, frame.border, rounding);
  ImGui::SetCursorScreenPos(ImVec2(min.x + margin, min.y + margin));
  ImGui::BeginChild(id, ImVec2(size.x - 2 * margin, size.y - 2 * margin), false, ImGuiWindowFlags_NoBackground);
}

void end_box() { ImGui::EndChild(); }

void draw_panels(AppState& state, Toolkit& toolkit, const Tree* tree, CommandQueue& queue) {
  const ImGuiIO& io = ImGui::GetIO();
  const float width = io.DisplaySize.x, height = io.DisplaySize.y;
  const Fills fill = fills(state.dark);
  const BoxFrame box = box_frame(state.dark);

  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.panel);
  ImGui::Begin("##janela", nullptr, kHostFlags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetWindowPos();

  // Drawn band by band; Tab reads them in the order of the user's eye.
  float y = 0;
  set_tab_order(TabOrder::TabRow);
  float h = band_height("##abas", kTabRowMargins);
  band("##abas", y, h, kTabRowMargins, fill.tab_row, kRowFlags, [&] { ribbon_tab_strip_panel(state, toolkit, tree, queue); });
  y += h;

  set_tab_order(TabOrder::Ribbon);
  h = band_height("##faixa", kRibbonMargins);
  band("##faixa", y, h, kRibbonMargins, fill.band, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground,
       [&] { ribbon_body_panel(state, toolkit, tree, queue); });
  y += h;
  // The separator lies outside the ribbon body's frame, never over its
  // content: one whole row of pixels (a line would straddle two rows and
  // blend into both at half strength).
  draw->AddRectFilled(ImVec2(origin.x, origin.y + y), ImVec2(origin.x + width, origin.y + y + 1), fill.border);
  y += 1;

  set_tab_order(TabOrder::TargetBar);
  h = band_height("##alvo", kTargetMargins);
  band("##alvo", y, h, kTargetMargins, fill.panel, kRowFlags, [&] { target_bar_panel(state, tree, queue); });
  y += h;

  set_tab_order(TabOrder::NavBar);
  h = band_height("##navegacao", kNavMargins);
  band("##navegacao", y, h, kNavMargins, fill.band, kRowFlags, [&] { nav_bar_panel(state, tree, queue); });
  draw->AddRect(ImVec2(origin.x, origin.y + y), ImVec2(origin.x + width, origin.y + y + h), fill.border);
  y += h;
  const float top = y;

  set_tab_order(TabOrder::StatusBar);
  h = band_height("##status", kStatusMargins);
  const float bottom = std::max(top, height - h);
  band("##status", bottom, h, kStatusMargins, fill.panel, kRowFlags, [&] { status_bar(state, tree); });

  // The left panel's width is kept in points, so that it keeps its share
  // of the window at every zoom.
  // ... and the central area keeps a share of the width.
  // A narrow window starts with a narrower panel, 40 % of its width
  // (the pages beside it wrap their rows less), until the user drags it.
  const float first_width = std::clamp(width / ui_zoom() * kLeftPanelFirstShare, kLeftPanelMin, kLeftPanelWidth);
  const float left = std::min(px(std::clamp(remembered("##esquerdo", first_width), kLeftPanelMin, kLeftPanelMax)),
                              std::floor(width * kLeftPanelShare));
  const float grip = px(kSplitterHalf);
  if (splitter("##divisa-esquerda", ImVec2(origin.x + left - grip, origin.y + top),
               ImVec2(origin.x + left + grip, origin.y + bottom), ImGuiMouseCursor_ResizeEW))
    remember("##esquerdo", std::clamp((io.MousePos.x - origin.x) / ui_zoom(), kLeftPanelMin, kLeftPanelMax));
  const float middle = bottom - top;

  const Margins lm = scaled(kLeftMargins), cm = scaled(kCentralMargins);
  ImGui::SetCursorPos(ImVec2(lm.left, top + lm.top));
  if (ImGui::BeginChild("##esquerdo",
                        ImVec2(std::max(1.0f, left - lm.left - lm.right), std::max(1.0f, middle - lm.top - lm.bottom)),
                        false, kAreaFlags))
    left_panel_body(box, state, queue, tree);
  ImGui::EndChild();

  ImGui::SetCursorPos(ImVec2(left + cm.left, top + cm.top));
  if (ImGui::BeginChild(
          "##central",
          ImVec2(std::max(1.0f, width - left - cm.left - cm.right), std::max(1.0f, middle - cm.top - cm.bottom)), false,
          kAreaFlags))
    central_area_panel(state, box, tree, queue);
  ImGui::EndChild();

  ImGui::End();
}

}  // namespace tarnwick
