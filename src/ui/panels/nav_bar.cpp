// Index of this file:
// [SECTION] Buttons
// [SECTION] Breadcrumbs
// [SECTION] Address frame
// [SECTION] nav_bar
#include "ui/panels/nav_bar.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "ui/panels/panels.h"
#include "ui/state/app_state.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/widget_geometry.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// Passed to font_of_size for button captions and breadcrumb labels; the current folder uses its
// bold face.
constexpr float kCaptionSize = 12.5f;
// Height of the buttons and of the address frame, passed through px.
constexpr float kBarHeight = 30.0f;
// Tooltip added for levels above the analysed folder, both in the bar and in the hidden-levels
// menu.
constexpr const char* kAboveRoot = "Acima da pasta analisada: não faz parte da análise atual";

ImU32 u32(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

// The text passes through BoundedText and the tooltip shows that object's begin–end range, not
// `text` directly.
void tooltip(std::string_view text) {
  const BoundedText shown(text);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(shown.begin(), shown.end());
  ImGui::EndTooltip();
}

// [SECTION] Buttons

void arrow(ImDrawList* draw, ImVec2 c, uint8_t kind, ImU32 colour) {
  // Turns an offset in points from the centre into screen pixels through px.
  const auto at = [&](float dx, float dy) { return ImVec2(c.x + px(dx), c.y + px(dy)); };
  ImVec2 shaft[2], head[3];
  // Kind 0 points left, 1 right, and any other value up; nav_bar_button never sends kind 3 here.
  switch (kind) {
    case 0:
      shaft[0] = at(7, 0), shaft[1] = at(-6.5f, 0);
      head[0] = at(-0.5f, -6), head[1] = at(-7, 0), head[2] = at(-0.5f, 6);
      break;
    case 1:
      shaft[0] = at(-7, 0), shaft[1] = at(6.5f, 0);
      head[0] = at(0.5f, -6), head[1] = at(7, 0), head[2] = at(0.5f, 6);
      break;
    default:
      shaft[0] = at(0, 7), shaft[1] = at(0, -6.5f);
      head[0] = at(-6, -0.5f), head[1] = at(0, -7), head[2] = at(6, -0.5f);
      break;
  }
  draw->AddPolyline(shaft, 2, colour, ImDrawFlags_None, px(2));
  draw->AddPolyline(head, 3, colour, ImDrawFlags_None, px(2));
}

// Kinds: 0 back, 1 forward, 2 up, 3 refresh. Drawn by hand rather than
// through the toolkit's disabled state, which would also grey the refresh
// icon; a disabled button still shows its hover text.
bool nav_bar_button(uint8_t kind, const char* caption, const char* hover, bool enabled, bool show_caption, bool dark) {
  ImFont* font = font_of_size(kCaptionSize);
  // With a caption the width is its text plus 42 for the icon area and padding; without one the
  // button is 36 wide, always 30 high.
  const ImVec2 size(show_caption ? text_width(font, caption) + px(42) : px(36), px(kBarHeight));
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + size.x, min.y + size.y);
  ImGui::PushID(kind);
  bool clicked = false, held = false, focused = false;
  const Accessible button{.role = AccessibleRole::PushButton, .name = caption, .enabled = enabled};
  if (enabled) {
    clicked = ImGui::InvisibleButton(caption, size);
    clicked |= tab_stop(button);
    // Counts as held only while the pointer button is down on the active item, so activation from
    // the keyboard alone does not show pressed colours.
    held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    focused = keyboard_focus_shown();
  } else {
    // Disabled: a Dummy of the same size takes no input, and accessible_item registers it under
    // the ID the button would use, so a screen reader still finds it.
    ImGui::Dummy(size);
    accessible_item(ImGui::GetID(caption), min, max, button);
  }
  // Taken after either branch, so a disabled button is still hovered and shows its hover text.
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();

  const NavButtonColours colours = nav_button_colours(nav_button_state(enabled, held, hovered), dark);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Only the outline is drawn when nav_button_colours gives no fill for this state.
  if (colours.fill) draw->AddRectFilled(min, max, u32(*colours.fill), px(4));
  draw->AddRect(min, max, u32(colours.outline), px(4));
  if (focused)
    draw->AddRect(ImVec2(min.x - 1, min.y - 1), ImVec2(max.x + 1, max.y + 1), u32(palette(dark).accent), px(4));
  const float cy = (min.y + max.y) * 0.5f;
  // The icon centre is 18 from the left when a caption follows, otherwise the button's middle.
  const ImVec2 centre(show_caption ? min.x + px(18) : (min.x + max.x) * 0.5f, cy);
  const ImU32 fg = u32(colours.foreground);
  if (kind == 3) {
    // A disabled refresh keeps the Normal state's foreground for its icon, while the arrows take
    // the disabled colours.
    const ImU32 icon = enabled ? fg : u32(nav_button_colours(NavButtonState::Normal, dark).foreground);
    paint_icon(draw, ImVec2(centre.x - px(8.5f), cy - px(8.5f)), px(17), 4, icon, true);
  } else {
    arrow(draw, centre, kind, fg);
  }
  if (show_caption)
    draw->AddText(font, font->FontSize, ImVec2(min.x + px(32), cy - font->FontSize * 0.5f), fg, caption);
  if (hovered) ImGui::SetTooltip("%s", hover);
  return enabled && clicked;
}

// [SECTION] Breadcrumbs

void paint_segment_highlight(ImDrawList* draw, ImVec2 min, ImVec2 max, const Palette& colours) {
  // Reads the state of the last submitted item: pressed wins over hovered, and the focus ring goes
  // on top of either.
  if (ImGui::IsItemActive())
    draw->AddRectFilled(min, max, u32(colours.fill_open), px(3));
  else if (ImGui::IsItemHovered())
    draw->AddRectFilled(min, max, u32(colours.fill_hovered), px(3));
  if (keyboard_focus_shown()) draw->AddRect(min, max, u32(colours.accent), px(3));
}

void chevron(ImDrawList* draw, float c, float cy, ImU32 colour) {
  // A right-pointing chevron around x = c, 8 high, drawn 1.6 thick.
  const ImVec2 points[] = {{c - px(2), cy - px(4)}, {c + px(2.5f), cy}, {c - px(2), cy + px(4)}};
  draw->AddPolyline(points, 3, colour, ImDrawFlags_None, px(1.6f));
}

// Whether the toolkit's popup `id` was open when the pointer went down on
// the last item: the toolkit closes a popup at a press outside it, so a
// click on the item that opened it must only close it. An accessibility
// click (`acted`) is a press and a release at once.
bool toggle_popup_on_click(bool clicked, bool acted, ImGuiID id) {
  // Two flags live in the state storage beside the popup's ID: id + 1 holds whether it was open,
  // written by the caller after BeginPopupEx, and id + 2 holds that value copied at the press.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID was_open = id + 1, at_press = id + 2;
  // With the menu open, a press copies true into at_press while the toolkit closes the menu, so
  // the click at release does not reopen it; pressed when closed, at_press is false and the popup
  // opens.
  if (ImGui::IsItemActivated() || acted) memory->SetBool(at_press, memory->GetBool(was_open));
  if ((clicked || acted) && !memory->GetBool(at_press)) ImGui::OpenPopup(id);
  // Reports the click or activation whether or not it opened the popup.
  return clicked || acted;
}

void hidden_levels_menu(const AppState& state, const Tree* tree, const std::vector<BreadcrumbSegment>& segments,
                        const std::vector<std::string>& labels, size_t hidden, CommandQueue& queue) {
  ImGuiListClipper clipper;
  // Clips to the first `hidden` segments, so only rows in view are submitted.
  clipper.Begin(static_cast<int>(hidden));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const BreadcrumbSegment& s = segments[static_cast<size_t>(i)];
      const std::string& label = labels[static_cast<size_t>(i)];
      ImGui::PushID(i);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // The Selectable has no visible label; the text is drawn over it from its top-left below. It
      // is disabled for levels above the analysed root.
      bool chosen = ImGui::Selectable("##nivel", false, s.node ? 0 : ImGuiSelectableFlags_Disabled);
      if (accessible_item({.role = AccessibleRole::PushButton, .name = label, .enabled = s.node.has_value()})) {
        chosen = true;
        ImGui::CloseCurrentPopup();  // as the entry's own click does
      }
      // Uses the disabled text colour for levels above the root, matching the Selectable's
      // disabled state.
      ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(s.node ? ImGuiCol_Text : ImGuiCol_TextDisabled),
                                          label.data(), label.data() + label.size());
      // AllowWhenDisabled is needed because a disabled Selectable otherwise reports no hover.
      if (!s.node && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", kAboveRoot);
      // Only a level inside the analysis navigates, and only if can_run allows it.
      if (chosen && s.node) {
        const Command go = Navigate{*s.node, 0};
        if (can_run(state, tree, go)) queue.push_back(go);
      }
      ImGui::PopID();
    }
  }
}

// What the bar leaves right of the last segment, returned so address_contents can draw its ring
// and tooltip and open the full-path field on a click.
struct EmptyArea {
  ImGuiID id = 0;
  ImVec2 min, max;
  bool clicked = false, hovered = false, focused = false;
};

EmptyArea breadcrumb_bar(const AppState& state, const Tree* tree, ImVec2 min, ImVec2 max,
                         const std::vector<BreadcrumbSegment>& segments, CommandQueue& queue) {
  const Palette& colours = palette(state.dark);
  ImFont* regular = font_of_size(kCaptionSize);
  ImFont* bold = font_of_size(kCaptionSize, true);
  const size_t n = segments.size();
  std::vector<std::string> labels;
  std::vector<float> widths;
  labels.reserve(n);
  widths.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    labels.push_back(one_line_text(segments[i].label));
    const float w = text_width(i + 1 == n ? bold : regular, labels.back());
    // Each width adds 12 of padding, and 16 for the chevron gap on all but the last: a 100-wide
    // label becomes 128, the last one 112.
    widths.push_back(w + px(12) + (i + 1 == n ? 0.0f : px(16)));
  }
  const float available = std::max(max.x - min.x - px(56), 0.0f);
  // Reserves 44 for the overflow button (28) and its chevron gap (16) when levels must be hidden.
  const size_t hidden = breadcrumb_hidden_count(widths, available, px(44));
  const float overflow = hidden > 0 ? px(44) : 0.0f;
  // The last label gets what remains after the overflow button and 12 of padding, never less than
  // 24.
  const float limit = std::max(available - overflow - px(12), px(24));
  std::string last = n ? labels.back() : std::string();
  // widths.back() − 12 is the bold text width alone; with 300 available and levels hidden the
  // limit is 300 − 44 − 12 = 244, so a 260-wide name is elided.
  const bool cut = n && widths.back() - px(12) > limit;
  if (cut) last = elide_line(labels.back(), limit, [&](std::string_view t) { return text_width(bold, t); });

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 normal = u32(colours.text), dim = u32(colours.weak_text);
  const float y0 = min.y, y1 = max.y, cy = (y0 + y1) * 0.5f, ty = cy - regular->FontSize * 0.5f;
  draw->PushClipRect(min, max, true);
  float x = min.x;
  if (hidden > 0) {
    ImGui::SetCursorScreenPos(ImVec2(x, y0));
    const ImGuiID menu = ImGui::GetID("##niveis-ocultos");
    const bool clicked = ImGui::InvisibleButton("##ocultos", ImVec2(px(28), y1 - y0));
    const bool acted = tab_stop(
        {.role = AccessibleRole::PushButton, .name = "Níveis ocultos do caminho", .states = kAccessibleExpandable});
    paint_segment_highlight(draw, ImVec2(x, y0), ImVec2(x + px(28), y1), colours);
    ImFont* dots = font_of_size(16.0f);
    const float dw = text_width(dots, "…");
    draw->AddText(dots, dots->FontSize, ImVec2(x + px(14) - dw * 0.5f, cy - dots->FontSize * 0.5f), normal, "…");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Níveis ocultos do caminho");
    toggle_popup_on_click(clicked, acted, menu);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Below the button, as the target bar's drop-down, not wherever the
    // pointer happened to be.
    place_popup_below(menu, ImVec2(x, y0), ImVec2(x + px(28), y1 + px(4)), px(220));
    // At least 220 wide; at most 60% of the viewport high, but that cap never drops below 200.
    ImGui::SetNextWindowSizeConstraints(ImVec2(px(220), 0),
                                        ImVec2(FLT_MAX, std::max(px(200), viewport->Size.y * 0.6f)));
    const bool open = ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                    ImGuiWindowFlags_NoSavedSettings);
    if (open) {
      const AccessibleContainer list({.role = AccessibleRole::List, .name = "Níveis ocultos do caminho"});
      hidden_levels_menu(state, tree, segments, labels, hidden, queue);
      ImGui::EndPopup();
    }
    // Written every frame, false when closed, for toggle_popup_on_click to read at the next press.
    ImGui::GetStateStorage()->SetBool(menu + 1, open);
    chevron(draw, x + px(36), cy, dim);
    // The chevron is centred at 36, in the 16 after the 28-wide button, and segments start 44
    // along.
    x += px(44);
  }
  ImGui::PushID("endereco");
  // Hidden levels are the leading ones, listed in the menu; the bar shows from the first visible
  // one on.
  for (size_t i = hidden; i < n; ++i) {
    const bool is_last = i + 1 == n;
    const BreadcrumbSegment& s = segments[i];
    // Only the last label can be elided; the full label stays the accessible name and the tooltip.
    const std::string& label = is_last ? last : labels[i];
    const float w = text_width(is_last ? bold : regular, label) + px(12);
    const ImVec2 a(x, y0), b(x + w, y1);
    ImGui::SetCursorScreenPos(a);
    ImGui::PushID(static_cast<int>(i));
    bool clicked = false;
    // A level above the analysed root is only a label to a screen reader.
    if (s.node) {
      clicked = ImGui::InvisibleButton("##nivel", ImVec2(w, y1 - y0));
      clicked |= tab_stop({.role = AccessibleRole::PushButton, .name = labels[i]});
    } else {
      ImGui::Dummy(ImVec2(w, y1 - y0));
      accessible_item(ImGui::GetID("##nivel"), a, b, {.role = AccessibleRole::Label, .name = labels[i]});
    }
    ImU32 colour = s.node ? normal : dim;
    // The current folder always has the selection fill; paint_segment_highlight runs for it only
    // while keyboard focus is shown, so hovering alone adds nothing.
    if (is_last) {
      draw->AddRectFilled(a, b, u32(colours.selection), px(3));
      if (keyboard_focus_shown()) paint_segment_highlight(draw, a, b, colours);
      colour = u32(colours.strong_text);
    } else if (s.node) {
      paint_segment_highlight(draw, a, b, colours);
    }
    // Each label is clipped to its own segment as well as to the bar.
    draw->PushClipRect(a, b, true);
    ImFont* font = is_last ? bold : regular;
    draw->AddText(font, font->FontSize, ImVec2(x + px(6), ty), colour, label.data(), label.data() + label.size());
    draw->PopClipRect();
    // Tooltips appear only for an elided current folder or a level above the root.
    if (ImGui::IsItemHovered()) {
      if (is_last && cut)
        tooltip(labels[i]);
      else if (!s.node)
        tooltip(labels[i] + "\n" + kAboveRoot);
    }
    if (clicked && s.node) {
      const Command go = Navigate{*s.node, 0};
      if (can_run(state, tree, go)) queue.push_back(go);
    }
    ImGui::PopID();
    // The next segment starts 16 on, with its chevron centred in that gap at x − 8.
    if (!is_last) {
      x += w + px(16);
      chevron(draw, x - px(8), cy, dim);
    } else {
      x += w;
    }
  }
  ImGui::PopID();
  draw->PopClipRect();

  EmptyArea area;
  // Starts 2 past the last segment but no further than 6 short of the right edge, so the area
  // keeps some width even when segments fill the bar.
  area.min = ImVec2(std::min(x, max.x - px(8)) + px(2), y0);
  area.max = max;
  ImGui::SetCursorScreenPos(area.min);
  area.clicked = ImGui::InvisibleButton("##vazio", ImVec2(std::max(1.0f, area.max.x - area.min.x), y1 - y0));
  area.id = ImGui::GetItemID();
  // Activation from the tab order counts as a click, opening the full-path field.
  area.clicked |= tab_stop({.role = AccessibleRole::PushButton, .name = "Mostrar o caminho completo para copiar"});
  area.hovered = ImGui::IsItemHovered();
  area.focused = keyboard_focus_shown();
  return area;
}

// [SECTION] Address frame

// The current folder's full path in a read-only field, selected, to copy.
// Focus is asked for in its first frame and the field takes it one frame
// later, so the text is dropped only when the field is left (Tab leaves it
// for the next control).
void address_field(AppState& state, ImVec2 min, ImVec2 max) {
  // Called only while state.address_edit holds a value; `edit` refers into it until the reset at
  // the end.
  AddressEdit& edit = *state.address_edit;
  ImGui::SetCursorScreenPos(min);
  bool leave = false;
  if (ImGui::BeginChild("##endereco-campo", ImVec2(max.x - min.x, max.y - min.y), false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground)) {
    // Centres a frame-height field vertically in the bar, never above its top.
    ImGui::SetCursorPosY(std::max(0.0f, (max.y - min.y - ImGui::GetFrameHeight()) * 0.5f));
    ImGui::SetNextItemWidth(max.x - min.x);
    // The flag lives in the edit, so focus is asked for once per edit; asking every frame would
    // keep pulling focus back to the field.
    if (!edit.focus_requested) {
      ImGui::SetKeyboardFocusHere();
      edit.focus_requested = true;
    }
    // In the Tab order in the place of the area that opened it: Tab ends
    // the edit and goes on from here.
    text_field("##caminho", edit.text,
               {.name = "Caminho completo", .flags = ImGuiInputTextFlags_ReadOnly | ImGuiInputTextFlags_AutoSelectAll});
    // True in the frame the field stops being active.
    leave = ImGui::IsItemDeactivated();
  }
  ImGui::EndChild();
  // The reset waits until after EndChild, as `edit` is used inside the child; the breadcrumbs
  // return next frame.
  if (leave) state.address_edit.reset();
}

void address_contents(AppState& state, const Tree& tree, ImVec2 min, ImVec2 max, CommandQueue& queue) {
  // Runs first, so the check below only sees an edit that drop_stale_address_edit kept.
  drop_stale_address_edit(state);
  if (state.address_edit) {
    address_field(state, min, max);
    return;
  }
  // Segments are rebuilt from the tree and state.current every frame.
  EmptyArea area = breadcrumb_bar(state, &tree, min, max, build_breadcrumb_segments(tree, state.current), queue);
  // The path is empty only for the root of several roots; it is built when
  // the area is used, not every frame.
  if (tree.root_path().empty() && state.current == 0) return;
  // The empty area's focus ring spans it up to the bar's right edge.
  if (area.focused) ImGui::GetWindowDrawList()->AddRect(area.min, area.max, u32(palette(state.dark).accent), px(4));
  if (area.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    ImGui::SetTooltip("Mostrar o caminho completo para copiar");
  }
  if (area.clicked) {
    // Built only on a click, with a trailing separator and flattened to one line.
    std::string text = one_line_text(path_text_with_trailing_separator(node_path(tree, state.current)));
    // Records view_generation and the current node with the text; the last field false makes
    // address_field ask for focus in its first frame.
    state.address_edit = AddressEdit{std::move(text), state.view_generation, state.current, false};
  }
}

void address_frame(AppState& state, const Tree* tree, float width, CommandQueue& queue) {
  const Palette& colours = palette(state.dark);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + width, min.y + px(kBarHeight));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(min, max, u32(colours.extreme_bg), px(4));
  draw->AddRect(min, max, u32(colours.border), px(4));
  const float cy = (min.y + max.y) * 0.5f;
  // A folder glyph from two rectangles, a tab and a body, in a colour chosen by theme.
  const ImU32 folder = state.dark ? IM_COL32(140, 156, 255, 255) : IM_COL32(63, 81, 190, 255);
  draw->AddRectFilled(ImVec2(min.x + px(7.5f), cy - px(8)), ImVec2(min.x + px(14.5f), cy - px(4)), folder, px(1));
  draw->AddRectFilled(ImVec2(min.x + px(7.5f), cy - px(5.5f)), ImVec2(min.x + px(22.5f), cy + px(5.5f)), folder, px(2));

  // Contents start 30 in, past the glyph, and keep 4 from the right and 3 from top and bottom.
  const ImVec2 cmin(min.x + px(30), min.y + px(3)), cmax(max.x - px(4), max.y - px(3));
  if (current_folder_displayable(tree, state.current)) {
    address_contents(state, *tree, cmin, cmax, queue);
  } else {
    paint_elided_text(draw, cmin, cmax, "Nenhuma pasta aberta", u32(colours.weak_text), kCaptionSize);
    // The placeholder is registered as a label only when accessibility is on.
    if (accessibility_on())
      accessible_item(ImGui::GetID("##nenhuma-pasta"), cmin, cmax,
                      {.role = AccessibleRole::Label, .name = "Nenhuma pasta aberta"});
    // No folder can be shown, so any open edit is dropped rather than kept for a later folder.
    state.address_edit.reset();
  }
  // The contents placed items by screen position; resetting the cursor and reserving the whole bar
  // as one item lets SameLine after the frame continue from its right edge.
  ImGui::SetCursorScreenPos(min);
  ImGui::Dummy(ImVec2(width, px(kBarHeight)));
}

}  // namespace

// [SECTION] nav_bar

void nav_bar(AppState& state, std::optional<NodeId> parent, bool wide, CommandQueue& queue, const Tree* tree) {
  const float spacing = px(4);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing, ImGui::GetStyle().ItemSpacing.y));
  // Up needs both a tree and a parent; nav_bar_buttons gives each button's base flag.
  const NavBarButtons can = nav_bar_buttons(state, tree && parent.has_value(), tree);
  const bool dark = state.dark;
  auto button = [&](uint8_t kind, const char* caption, const char* hover, bool enabled, Command command) {
    // A button is enabled only if its flag and can_run on its command both allow it; a click
    // queues the command.
    enabled = enabled && can_run(state, tree, command);
    if (nav_bar_button(kind, caption, hover, enabled, wide, dark)) queue.push_back(std::move(command));
  };
  button(0, "Voltar", "Voltar (Alt+←)", can.back, Back{});
  ImGui::SameLine();
  button(1, "Avançar", "Avançar (Alt+→)", can.forward, Forward{});
  ImGui::SameLine();
  button(2, "Subir um nível", "Subir um nível (Alt+↑)", can.up, Up{});
  // Six more points separate the address frame than the buttons.
  ImGui::SameLine(0, spacing + px(6));
  // Sized by address_frame_width from the width still free after the three buttons.
  address_frame(state, tree, address_frame_width(ImGui::GetContentRegionAvail().x, wide, spacing, ui_zoom()), queue);
  ImGui::SameLine();
  // Refresh targets state.current, the folder the bar shows.
  button(3, "Atualizar pasta", "Reler do disco só a pasta aberta (Ctrl+R)", can.refresh, RefreshFolder{state.current});
  ImGui::PopStyleVar();
}

}  // namespace tarnwick
