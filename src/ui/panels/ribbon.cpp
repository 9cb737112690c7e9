// Index of this file:
// [SECTION] Colours and text
// [SECTION] Widgets
// [SECTION] Tab row
// [SECTION] Body
#include "ui/panels/ribbon.h"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "settings/profile.h"
#include "ui/frame/shortcuts.h"
#include "ui/panels/ribbon_controls.h"
#include "ui/shell/fonts.h"
#include "ui/state/analysis.h"
#include "ui/state/app_state.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// [SECTION] Colours and text

constexpr float kCaptionSize = 12.0f;
constexpr float kTitleSize = 11.5f;

// Maps 0–255 channels to ImGui's 0–1 floats, always opaque.
ImVec4 rgb(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }
ImVec4 rgb(Rgb c) { return rgb(c.r, c.g, c.b); }

// Caption, icon and arrow share one colour; ImGui::GetColorU32 applies the
// fading of a disabled area on top.
ImU32 control_colour(bool enabled) {
  // A disabled control uses a fixed grey rather than the theme's text colour.
  return enabled ? ImGui::GetColorU32(ImGuiCol_Text) : ImGui::GetColorU32(rgb(125, 125, 125));
}

void hover_text(const char* text) {
  // AllowWhenDisabled lets disabled controls still show their tooltip; a null text shows nothing.
  if (text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

}  // namespace

// [SECTION] Widgets

bool ribbon_large_button(uint8_t icon, const char* caption, std::optional<bool> choice, bool arrow, bool enabled,
                         float z, bool dark) {
  // A missing choice marks a plain push button; a present one makes it a toggle whose value draws
  // the selected fill and outline.
  const bool selected = choice.value_or(false);
  const Palette& p = palette(dark);
  ImFont* font = font_of_size(kCaptionSize);
  const std::string_view text = caption;
  const float width = large_button_width(text, [&](std::string_view s) { return text_width(font, s); }, z);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + width, min.y + kLargeButtonHeight * z);
  // Every large button uses the same local id, so callers push an id per control, as
  // ribbon_body_panel does.
  bool clicked = ImGui::InvisibleButton("##botao", ImVec2(width, kLargeButtonHeight * z));
  // A click counts from the mouse on the invisible button or from what tab_stop reports.
  clicked |= tab_stop({.role = choice ? AccessibleRole::ToggleButton : AccessibleRole::PushButton,
                       .name = caption,
                       .states = (selected ? kAccessibleChecked : AccessibleStates(0)) |
                                 (arrow ? kAccessibleExpandable : AccessibleStates(0)),
                       .enabled = enabled});
  const bool hovered = enabled && ImGui::IsItemHovered();

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float rounding = 3 * z;
  if (selected) {
    draw->AddRectFilled(min, max, ImGui::GetColorU32(rgb(p.fill_open)), rounding);
    draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Separator), rounding);
  } else if (hovered) {
    draw->AddRectFilled(min, max, ImGui::GetColorU32(rgb(p.fill_hovered)), rounding);
  }
  if (keyboard_focus_shown()) draw->AddRect(min, max, ImGui::GetColorU32(rgb(p.accent)), rounding);

  const ImU32 colour = control_colour(enabled);
  const float cx = (min.x + max.x) / 2;
  const float icon_side = 28 * z;
  // The icon is a 28·z square centred 17·z below the top.
  paint_icon(draw, ImVec2(cx - icon_side / 2, min.y + 17 * z - icon_side / 2), icon_side, icon, colour, enabled);

  // The caption splits at its first newline into two lines, drawn from 33·z down; with no newline
  // the second line is empty and skipped.
  const size_t brk = text.find('\n');
  const std::string_view lines[2] = {text.substr(0, brk),
                                     brk == std::string_view::npos ? std::string_view() : text.substr(brk + 1)};
  float y = min.y + 33 * z;
  for (std::string_view line : lines) {
    if (line.empty()) continue;
    draw->AddText(font, font->FontSize, ImVec2(std::floor(cx - text_width(font, line) / 2), y), colour,
                  line.data(), line.data() + line.size());
    y += font->FontSize;
  }

  if (arrow) {
    // The arrow sits 9·z above the bottom under one caption line, or 2·z under two, where the
    // second line takes that room.
    const float ay = max.y - (brk == std::string_view::npos ? 9 : 2) * z;
    const ImVec2 points[3] = {ImVec2(cx - 3 * z, ay - 2 * z), ImVec2(cx, ay + 1 * z), ImVec2(cx + 3 * z, ay - 2 * z)};
    draw->AddPolyline(points, 3, colour, ImDrawFlags_Closed, 1.2f * z);
  }
  return clicked;
}

bool ribbon_small_button(uint8_t icon, const char* caption, bool enabled, float z, bool dark) {
  const Palette& p = palette(dark);
  ImFont* font = font_of_size(kCaptionSize);
  // The width is 24·z before the caption, where the text starts after the 15·z icon centred at
  // 12·z, plus 5·z after it.
  const float width = text_width(font, caption) + 29 * z;
  const float height = kSmallButtonHeight * z;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + width, min.y + height);
  bool clicked = ImGui::InvisibleButton("##botao", ImVec2(width, height));
  clicked |= tab_stop({.role = AccessibleRole::PushButton, .name = caption, .enabled = enabled});

  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (enabled && ImGui::IsItemHovered())
    draw->AddRectFilled(min, max, ImGui::GetColorU32(rgb(p.fill_hovered)), 3 * z);
  if (keyboard_focus_shown()) draw->AddRect(min, max, ImGui::GetColorU32(rgb(p.accent)), 3 * z);

  const ImU32 colour = control_colour(enabled);
  const float cy = (min.y + max.y) / 2;
  const float side = 15 * z;
  paint_icon(draw, ImVec2(min.x + 12 * z - side / 2, cy - side / 2), side, icon, colour, enabled);
  draw->AddText(font, font->FontSize, ImVec2(min.x + 24 * z, std::floor(cy - font->FontSize / 2)), colour, caption);
  return clicked;
}

void ribbon_menu_button(bool enabled, uint8_t icon, const char* caption, float z, bool dark,
                        const std::function<void()>& contents) {
  // Only the button sits in the disabled area, so the popup it opens is not faded or blocked by
  // it.
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ribbon_large_button(icon, caption, std::nullopt, true, enabled, z, dark);
  const ImVec2 button_min = ImGui::GetItemRectMin(), button_max = ImGui::GetItemRectMax();
  if (!enabled) ImGui::EndDisabled();
  if (clicked) ImGui::OpenPopup("##menu");
  // The popup is placed under the button's rectangle, read before EndDisabled.
  place_popup_below(ImGui::GetID("##menu"), button_min, button_max, 260 * z);
  if (ImGui::BeginPopup("##menu")) {
    // Screen readers see the popup as a menu named by the caption flattened to one line, for as
    // long as the container lives.
    const AccessibleContainer menu({.role = AccessibleRole::Menu, .name = one_line_text(caption)});
    contents();
    ImGui::EndPopup();
  }
}

namespace {

void menu_entries(const std::vector<RibbonMenuEntry>& entries, CommandQueue& queue) {
  for (const RibbonMenuEntry& entry : entries) {
    if (entry.separator_before) ImGui::Separator();
    // A width of −FLT_MIN stretches each entry across the popup.
    bool chosen = ImGui::Button(entry.caption.c_str(), ImVec2(-FLT_MIN, 0));
    chosen |= accessible_item({.role = AccessibleRole::PushButton, .name = entry.caption});
    if (chosen) {
      // A chosen entry queues its command and closes the menu in the same frame.
      queue.push_back(entry.command);
      ImGui::CloseCurrentPopup();
    }
  }
}

}  // namespace

void ribbon_expand_menu(CommandQueue& queue) { menu_entries(expand_menu_entries(), queue); }
void ribbon_export_menu(CommandQueue& queue) { menu_entries(export_menu_entries(), queue); }

// [SECTION] Tab row

namespace {

// These three are in points and are multiplied by the zoom where used.
constexpr float kQuickSearchLeast = 150;  // the room the box needs, else it is left out
constexpr float kQuickSearchMargin = 12;
constexpr float kQuickSearchWidest = 230;

// The width a button with caption " ? " and automatic size takes: its text plus frame padding on
// both sides.
float help_button_width() { return ImGui::CalcTextSize(" ? ").x + 2 * ImGui::GetStyle().FramePadding.x; }

std::string padded_caption(const std::string& caption, int blanks) {
  const std::string pad(static_cast<size_t>(blanks), ' ');
  return pad + caption + pad;
}

// The blanks on each side of the tabs' captions: two, or fewer where the
// row would otherwise leave the quick-search box too little room (a narrow
// window showing a "Ferramentas de …" tab). Called where the tabs begin.
int tab_caption_blanks(const std::vector<RibbonTabEntry>& tabs) {
  const float z = ui_zoom();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float avail = ImGui::GetContentRegionAvail().x;
  // Tries two blanks, then one. Each tab counts its item spacing, padded caption and frame
  // padding; the help button and the spacings on both sides of it come off the rest. It returns 0
  // when neither leaves more than 150·z. The item spacing measured is the 2·z that
  // ribbon_tab_strip has pushed.
  for (int blanks = 2; blanks > 0; --blanks) {
    float used = 0;
    for (const RibbonTabEntry& tab : tabs)
      used += style.ItemSpacing.x + ImGui::CalcTextSize(padded_caption(tab.caption, blanks).c_str()).x +
              2 * style.FramePadding.x;
    const float room = avail - used - style.ItemSpacing.x - help_button_width() - style.ItemSpacing.x;
    if (room > kQuickSearchLeast * z) return blanks;
  }
  return 0;
}

// The quick-search box, ending where the help button begins.
void quick_search_box(AppState& state, Toolkit& toolkit, const Tree* tree, CommandQueue& queue, float help_x,
                      float room) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float z = ui_zoom();
  // Example at zoom 1: 400 of room gives min(388, 230) = 230; 200 of room gives 188.
  const float width = std::min(room - kQuickSearchMargin * z, kQuickSearchWidest * z);
  ImGui::SetCursorPosX(help_x - style.ItemSpacing.x - width);
  ImGui::SetNextItemWidth(width);
  const bool open = state.analysis.has_value();
  // With no analysis open the box is drawn disabled and nothing it does is acted on.
  if (!open) ImGui::BeginDisabled();
  bool active = false, left_now = false;
  {
    const FieldOutline outline;
    text_field("##busca-rapida", state.quick_search_text,
               {.name = "Busca rápida", .hint = "Buscar arquivos (Enter)"});
    active = ImGui::IsItemActive();
    // Both are read right after the field, so they describe the box and not a later item.
    left_now = ImGui::IsItemDeactivated();
  }
  if (!open) ImGui::EndDisabled();
  // Enter counts only while the box has focus or in the frame it lost it.
  if (!open || !(active || left_now)) return;

  // The toolkit misses an Enter pressed and released between two frames:
  // the window system's list of presses has it.
  const bool enter = consume_key(toolkit.keys, GLFW_KEY_ENTER, kModNone) |
                     consume_key(toolkit.keys, GLFW_KEY_KP_ENTER, kModNone);
  if (!enter) return;
  if (active) ImGui::ClearActiveID();  // leave the box as a seen Enter does
  const std::string_view text = trim_unicode(state.quick_search_text);
  // Blank or whitespace-only text queues nothing.
  if (text.empty()) return;
  Command command = QuickSearch{std::string(text)};
  // The search is queued only when can_run accepts it for the current state and tree.
  if (can_run(state, tree, command)) queue.push_back(std::move(command));
}

// The quick-search box, then the help button against the row's right end:
// Tab reaches them in the order they are seen.
void help_and_quick_search(AppState& state, Toolkit& toolkit, const Tree* tree, CommandQueue& queue) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float z = ui_zoom();
  ImGui::SameLine();
  const float left = ImGui::GetCursorPosX();
  const float right = left + ImGui::GetContentRegionAvail().x;
  // The help button is pushed against the right end but never starts left of where the row now
  // stands.
  const float help_x = std::max(left, right - help_button_width());
  const float room = help_x - style.ItemSpacing.x - left;
  // The quick-search box is drawn only when more than 150·z are free before the help button.
  if (room > kQuickSearchLeast * z) quick_search_box(state, toolkit, tree, queue, help_x, room);
  ImGui::SameLine();
  ImGui::SetCursorPosX(help_x);
  if (push_button(" ? ", ImVec2(0, 0), "Ajuda")) state.show_help = true;
  hover_text("Ajuda (F1)");
}

}  // namespace

void ribbon_tab_strip(AppState& state, Toolkit& toolkit, const Tree* tree, CommandQueue& queue) {
  const float z = ui_zoom();
  // The narrow 2·z item spacing holds for the whole row and is popped at its end.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2 * z, ImGui::GetStyle().ItemSpacing.y));

  // All three button states of "Arquivo" take the accent colours, so it does not change on hover
  // or press; the four pushes are popped together.
  ImGui::PushStyleColor(ImGuiCol_Button, rgb(255, 176, 46));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(255, 176, 46));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgb(255, 176, 46));
  ImGui::PushStyleColor(ImGuiCol_Text, rgb(30, 42, 74));
  const bool file_clicked = push_button("  Arquivo  ", ImVec2(0, 0), "Arquivo");
  ImGui::PopStyleColor(4);
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  // The button's rectangle is kept in state for code that reads file_button_rect.
  state.file_button_rect = Rect{min.x, min.y, max.x, max.y};
  // Toggles file_menu: 255 becomes 0 and any other value becomes 255.
  if (file_clicked) state.file_menu = state.file_menu == 255 ? 0 : 255;

  const ImVec4 contextual = state.dark ? rgb(140, 156, 255) : rgb(63, 81, 190);
  const std::vector<RibbonTabEntry> tabs = ribbon_tab_list(state.analysis.has_value(), state.view);
  // The tabs start flush against the "Arquivo" button, and the blank count is measured from there.
  ImGui::SameLine(0, 0);
  const int blanks = tab_caption_blanks(tabs);
  // To a screen reader the tabs are a list of page tabs, the current one selected.
  std::optional<AccessibleContainer> list;
  if (accessibility_on()) {
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const ImVec2 end(row.x + ImGui::GetContentRegionAvail().x, row.y + ImGui::GetFrameHeight());
    // The list spans from the row's start to the content's right end, one frame high.
    list.emplace(ImGui::GetID("##abas-faixa"), row, end,
                 Accessible{.role = AccessibleRole::PageTabList, .name = "Guias da faixa de opções"});
  }
  for (const RibbonTabEntry& tab : tabs) {
    ImGui::SameLine();
    const bool selected = tab.tab == state.ribbon_tab;
    ImGui::PushStyleColor(ImGuiCol_Button,
                          selected ? ImGui::GetStyleColorVec4(ImGuiCol_Header) : ImVec4(0, 0, 0, 0));
    if (tab.tab == kContextualTab) ImGui::PushStyleColor(ImGuiCol_Text, contextual);
    ImGui::PushID(tab.tab);
    // The id stays when the blanks change with the window's width.
    const std::string caption = padded_caption(tab.caption, blanks) + "###aba";
    bool chosen = ImGui::Button(caption.c_str());
    chosen |= tab_stop({.role = AccessibleRole::PageTab,
                        .name = tab.caption,
                        .states = selected ? kAccessibleSelected : AccessibleStates(0)});
    if (chosen) state.ribbon_tab = tab.tab;
    ImGui::PopID();
    // The contextual tab pushed a second colour for its text, so two are popped.
    ImGui::PopStyleColor(tab.tab == kContextualTab ? 2 : 1);
  }
  // Closing the list here keeps the quick-search box and help button outside it.
  list.reset();

  help_and_quick_search(state, toolkit, tree, queue);
  ImGui::PopStyleVar();
}

// [SECTION] Body

RibbonFacts ribbon_facts(const AppState& state) {
  RibbonFacts f;
  f.analysis_open = state.analysis.has_value();
  f.scan_running = is_scanning(state);
  // Paused is read only when an analysis is open, so control is reached only through a present
  // analysis.
  f.scan_paused = state.analysis && state.analysis->control->paused.load();
  f.elevated = state.elevated;
  f.dark = state.dark;
  f.metric = state.metric;
  f.unit = state.unit;
  // Row counts and selection are filled only on the contextual tab; elsewhere they keep their
  // defaults.
  if (state.ribbon_tab == kContextualTab) {
    f.listed_rows = state.listed_rows;
    f.selection = RibbonSelection(state.listed_rows, state.selection);
  }
  return f;
}

namespace {

// What a theme or zoom button asks, carried out once the body has restored
// the style values it changed (a theme replaces the whole style; a zoom
// takes hold from the frame its fonts are in force).
struct LateAction {
  std::optional<Theme> theme;
  std::optional<bool> zoom_bigger;
};

void act(const ResolvedControl& c, AppState& state, CommandQueue& queue, LateAction& late) {
  const uint8_t value = c.control->value;
  switch (c.control->action) {
    case Action::SetMetric:
      // Metric and unit take effect at once and are stored as preferences the same frame.
      state.metric = static_cast<SizeMetric>(value);
      set_preference(state.store, kSizeMetricKey, size_metric_word(state.metric));
      break;
    case Action::SetUnit:
      state.unit = static_cast<SizeUnit>(value);
      set_preference(state.store, kSizeUnitKey, size_unit_word(state.unit));
      break;
    case Action::SetTheme:
      late.theme = static_cast<Theme>(value);
      break;
    case Action::ZoomIn:
    case Action::ZoomOut:
      late.zoom_bigger = c.control->action == Action::ZoomIn;
      break;
    case Action::OpenUnreadable:
      state.show_unreadable = true;
      break;
    case Action::OpenHelp:
      state.show_help = true;
      break;
    case Action::OpenFirstSteps:
      state.show_first_steps = true;
      break;
    default:
      // The selection's commands are made now, from this frame's facts.
      if (std::optional<Command> command = ribbon_click_command(c, ribbon_facts(state))) queue.push_back(*command);
      break;
  }
}

// The unit toggles: plain buttons, framed and filled only while selected.
bool unit_toggle(const char* caption, bool selected, ImVec2 size, float z) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kTogglePadding * z, 1 * z));
  // The frame is outlined and filled only while the toggle is selected; pops undo the colour
  // first, then both style values.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, selected ? 1.0f : 0.0f);
  ImGui::PushStyleColor(ImGuiCol_Button, selected ? ImGui::GetStyleColorVec4(ImGuiCol_Header) : ImVec4(0, 0, 0, 0));
  bool clicked = ImGui::Button(caption, size);
  clicked |= tab_stop({.role = AccessibleRole::ToggleButton,
                       .name = caption,
                       .states = selected ? kAccessibleChecked : AccessibleStates(0)});
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  return clicked;
}

}  // namespace

RibbonBodyPlan plan_ribbon_body(const AppState& state, const Toolkit&, const Tree* tree) {
  RibbonBodyPlan plan;
  // Each control's enabled state comes from can_run on its command for this state and tree.
  plan.controls = resolve_ribbon_tab(state.ribbon_tab, ribbon_facts(state),
                                     [&](const Command& c) { return can_run(state, tree, c); });
  ImFont* caption_font = font_of_size(kCaptionSize);
  ImFont* title_font = font_of_size(kTitleSize);
  // Captions, group titles and other text are measured with their own fonts, so the layout matches
  // what is drawn.
  const RibbonMeasures measures{
      [&](std::string_view s) { return text_width(caption_font, s); },
      [&](std::string_view s) { return text_width(title_font, s); },
      [&](std::string_view s) { return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x; },
      ui_zoom(),
  };
  plan.layout = layout_ribbon(plan.controls, measures);
  return plan;
}

void ribbon_body_panel(AppState& state, Toolkit& toolkit, const Tree* tree, CommandQueue& queue) {
  const float z = ui_zoom();
  const uint8_t tab = state.ribbon_tab;
  const RibbonBodyPlan plan = plan_ribbon_body(state, toolkit, tree);
  const std::vector<ResolvedControl>& controls = plan.controls;
  const RibbonLayout& layout = plan.layout;
  ImFont* title_font = font_of_size(kTitleSize);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const bool dark = state.dark;
  LateAction late;

  ImGui::PushID(tab);
  // The control's index in the ribbon_controls() table becomes its id, so it keeps one id
  // whichever controls are resolved this frame.
  const RibbonControl* first = ribbon_controls().data();
  for (size_t i = 0; i < controls.size(); ++i) {
    const ResolvedControl& c = controls[i];
    // controls and layout.controls are matched by index.
    const RibbonBox& box = layout.controls[i];
    ImGui::SetCursorScreenPos(ImVec2(origin.x + box.x, origin.y + box.y));
    ImGui::PushID(static_cast<int>(c.control - first));
    // A disabled control sits in a disabled area of its own; the menu
    // button makes its own, which its menu must stay out of.
    const bool disabled_area = !c.enabled && c.control->kind != ControlKind::Menu;
    if (disabled_area) ImGui::BeginDisabled();
    bool clicked = false;
    switch (c.control->kind) {
      case ControlKind::Large:
        clicked = ribbon_large_button(
            c.icon, c.caption,
            c.control->selected == Selected::Never ? std::nullopt : std::optional<bool>(c.selected), false,
            c.enabled, z, dark);
        break;
      case ControlKind::Small:
        clicked = ribbon_small_button(c.icon, c.caption, c.enabled, z, dark);
        break;
      case ControlKind::Toggle:
        clicked = unit_toggle(c.caption, c.selected, ImVec2(box.w, box.h), z);
        break;
      case ControlKind::Menu: {
        const bool expand = c.control->action == Action::ExpandMenu;
        ribbon_menu_button(c.enabled, c.icon, c.caption, z, dark,
                           [&] { expand ? ribbon_expand_menu(queue) : ribbon_export_menu(queue); });
        break;
      }
    }
    if (c.control->kind != ControlKind::Menu) hover_text(c.control->hover);
    if (disabled_area) ImGui::EndDisabled();
    ImGui::PopID();
    // Actions run only for enabled controls, after the control's id and disabled area are closed.
    if (clicked && c.enabled) act(c, state, queue, late);
  }
  ImGui::PopID();

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 title_colour = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  const ImU32 separator = ImGui::GetColorU32(ImGuiCol_Separator);
  for (const RibbonGroupPlace& g : layout.groups) {
    const float w = text_width(title_font, g.title);
    // Each group's title is centred in its title strip and floored to a whole pixel.
    const ImVec2 title_at(std::floor(origin.x + g.title_strip.x + (g.title_strip.w - w) / 2),
                          origin.y + g.title_strip.y);
    draw->AddText(title_font, title_font->FontSize, title_at, title_colour, g.title.data(),
                  g.title.data() + g.title.size());
    // To a screen reader a group's title is a label under its buttons.
    if (accessibility_on())
      accessible_item(ImGui::GetID(g.title.data(), g.title.data() + g.title.size()), title_at,
                      ImVec2(title_at.x + w, title_at.y + title_font->FontSize),
                      {.role = AccessibleRole::Label, .name = g.title});
    // One whole column of pixels, as the rule under the body is one whole
    // row: a line drawn along a pixel edge blends into two columns at half
    // strength.
    const float x = std::floor(origin.x + g.separator_x + kSeparatorWidth * z / 2);
    draw->AddRectFilled(ImVec2(x, origin.y), ImVec2(x + 1, origin.y + layout.height), separator);
  }
  // The controls were placed absolutely; the dummy item reserves the body's whole area so later
  // layout starts below it.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(layout.width, layout.height));

  // The theme is applied from a copy of the preferences, once the style values this body pushed
  // are popped.
  if (late.theme) {
    Preferences prefs = clone_preferences(state.prefs);
    prefs.tema = *late.theme;
    apply_options(state, toolkit, std::move(prefs));
  }
  // One zoom step in or out, after the body was drawn with the current fonts.
  if (late.zoom_bigger) step_zoom(toolkit, *late.zoom_bigger ? 1 : -1);
}

}  // namespace tarnwick
