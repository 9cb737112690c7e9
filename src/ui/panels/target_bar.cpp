// The analysis-target bar, drawn in its band's left-to-right row.
#include "ui/panels/target_bar.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <vector>

#include "ui/panels/panels.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widget_geometry.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

constexpr ImU32 kDisc = IM_COL32(255, 176, 46, 255);
constexpr ImU32 kTriangle = IM_COL32(30, 42, 74, 255);
constexpr float kTotalsSize = 12.0f;

ImU32 u32(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

void queue_if_runnable(const AppState& state, const Tree* tree, CommandQueue& queue, Command command) {
  if (can_run(state, tree, command)) queue.push_back(std::move(command));
}

// A menu entry showing `text` as it is ("##" and "%" included); true when
// chosen. It reacts across the menu's width; the menu grows to its text.
bool menu_text_entry(std::string_view text) {
  ImFont* font = ImGui::GetFont();
  const float width = font->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool chosen = ImGui::Selectable("##entrada", false, ImGuiSelectableFlags_SpanAvailWidth, ImVec2(width, 0));
  const bool acted = accessible_item({.role = AccessibleRole::MenuItem, .name = text});
  if (acted) ImGui::CloseCurrentPopup();  // as the entry's own click does
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
  return chosen || acted;
}

void target_bar_drives_menu(AppState& state, const Tree* tree, CommandQueue& queue) {
  int n = 0;
  for (const DriveInfo& drive : state.drives) {
    ImGui::PushID(n++);
    if (menu_text_entry(one_line_text(drive_menu_label(drive)))) queue_if_runnable(state, tree, queue, Analyze{drive.root});
    ImGui::PopID();
  }
  if (state.store.recent.empty()) return;
  ImGui::Separator();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  text_label("Analisados recentemente");
  ImGui::PopStyleColor();
  for (const std::string& path : state.store.recent) {
    ImGui::PushID(n++);
    if (menu_text_entry(one_line_text(path))) queue_if_runnable(state, tree, queue, Analyze{path});
    ImGui::PopID();
  }
}

// The 18 × 22 drop-down cell. A press while its menu is open only closes the
// menu: the toolkit closes it at the press, so whether it was open is taken
// from the frame before.
void drives_drop_down(AppState& state, const Tree* tree, CommandQueue& queue) {
  const Palette& colours = palette(state.dark);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + px(18), min.y + px(22));
  const bool clicked = ImGui::InvisibleButton("Unidades e recentes", px(18, 22));
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID was_open = ImGui::GetID("##menu-aberto");
  const bool acted = tab_stop(
      {.role = AccessibleRole::PushButton,
       .name = "Unidades e recentes",
       .states = kAccessibleExpandable | (memory->GetBool(was_open) ? kAccessibleExpanded : AccessibleStates(0))});
  const bool hovered = ImGui::IsItemHovered();
  const bool focused = keyboard_focus_shown();
  const ImGuiID menu = ImGui::GetID("##menu-unidades");
  const ImGuiID open_at_press = ImGui::GetID("##aberto-no-clique");
  // An accessibility click is a press and a release at once.
  if (ImGui::IsItemActivated() || acted) memory->SetBool(open_at_press, memory->GetBool(was_open));
  if ((clicked || acted) && !memory->GetBool(open_at_press)) ImGui::OpenPopup(menu);

  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (hovered) draw->AddRectFilled(min, max, u32(colours.fill_hovered), px(3));
  if (focused) draw->AddRect(min, max, u32(colours.accent), px(3));
  paint_expand_triangle(draw, min, max, true, ImGui::GetColorU32(ImGuiCol_Text));
  if (hovered && !ImGui::IsPopupOpen(menu, ImGuiPopupFlags_None)) ImGui::SetTooltip("Unidades e recentes");

  place_popup_below(menu, min, max, px(260));
  const bool open = ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                  ImGuiWindowFlags_NoSavedSettings);
  if (open) {
    // To a screen reader the list is a menu of its own entries.
    const AccessibleContainer list({.role = AccessibleRole::Menu, .name = "Unidades e recentes"});
    target_bar_drives_menu(state, tree, queue);
    ImGui::EndPopup();
  }
  memory->SetBool(was_open, open);
}

void play_button(AppState& state, const Tree* tree, CommandQueue& queue) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  bool clicked = ImGui::InvisibleButton("Analisar", px(22, 22));
  clicked |= tab_stop({.role = AccessibleRole::PushButton, .name = "Analisar"});
  const bool hovered = ImGui::IsItemHovered();
  const bool focused = keyboard_focus_shown();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 c(min.x + px(11), min.y + px(11));
  draw->AddCircleFilled(c, px(10), kDisc, 24);
  draw->AddTriangleFilled(ImVec2(c.x - px(3), c.y - px(5)), ImVec2(c.x + px(5), c.y), ImVec2(c.x - px(3), c.y + px(5)),
                          kTriangle);
  // The ring of the theme's accent all but vanishes on the amber disc: the
  // focus takes the toolkit's own outline, round the whole cell, and the
  // ring in the outline's colour.
  const Palette& colours = palette(state.dark);
  if (focused) {
    ImGui::RenderNavHighlight(ImRect(min, ImVec2(min.x + px(22), min.y + px(22))), ImGui::GetItemID());
    draw->AddCircle(c, px(11), u32(colours.selection_outline), 24, px(1.5f));
  } else if (hovered) {
    draw->AddCircle(c, px(11), u32(colours.accent), 24, 1.0f);
  }
  if (hovered) ImGui::SetTooltip("Analisar");
  if (clicked) queue_if_runnable(state, tree, queue, target_play_command(state.target_text, state.target_path));
}

// The totals row at 12 points: caption, 5, value, 16, ... cut with "…"
// where the row ends, the whole line then as hover text.
void totals(const AppState& state, const Tree& tree) {
  if (!tree.is_live(state.current)) return;
  const auto pieces = target_totals(tree, state.current, state.unit, date_format_pattern(state.prefs.formato_data));
  ImFont* font = font_of_size(kTotalsSize);
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  const float height = ImGui::GetFrameHeight();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float right = min.x + std::max(0.0f, ImGui::GetContentRegionAvail().x);
  const float size = font->FontSize;
  const float y = min.y + (height - size) * 0.5f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  auto width = [&](std::string_view t) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
  };
  // Where each text goes, up to the first that does not fit. When too little
  // is left there for "…", the text before is the one cut.
  std::vector<std::pair<const std::string*, float>> placed;
  float x = min.x;
  bool cut = false;
  for (const TotalsPiece& piece : pieces) {
    for (const auto& [text, gap] :
         {std::pair<const std::string&, float>{piece.caption, px(5)}, {piece.value, px(16)}}) {
      placed.emplace_back(&text, x);
      const float w = width(text);
      if (x + w > right) {
        cut = true;
        break;
      }
      x += w + gap;
    }
    if (cut) break;
  }
  float cut_at = right;
  if (cut && placed.size() > 1 && right - placed.back().second < width("…")) {
    placed.pop_back();
    // That text fits whole: a pixel less makes it end in "…".
    cut_at = std::min(right, placed.back().second + width(*placed.back().first) - 1);
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    const std::string& text = *placed[i].first;
    const float at = placed[i].second;
    if (cut && i + 1 == placed.size())
      paint_elided_text(draw, ImVec2(at, min.y), ImVec2(cut_at, min.y + height), text, colour, font);
    else
      draw->AddText(font, size, ImVec2(at, y), colour, text.data(), text.data() + text.size());
  }
  ImGui::Dummy(ImVec2(std::max(1.0f, (cut ? right : x) - min.x), height));
  // To a screen reader the totals are one label, whole.
  if (accessibility_on()) {
    const std::string whole = target_totals_text(pieces);
    accessible_item(ImGui::GetID("##totais"), min, ImGui::GetItemRectMax(),
                    {.role = AccessibleRole::Label, .name = whole});
  }
  if (cut && ImGui::IsItemHovered()) {
    const std::string whole = target_totals_text(pieces);
    const BoundedText shown(whole);
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(shown.begin(), shown.end());
    ImGui::EndTooltip();
  }
}

}  // namespace

void target_bar(AppState& state, CommandQueue& queue, const Tree* tree, KeyList* keys) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(px(4), ImGui::GetStyle().ItemSpacing.y));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Alvo da análise:");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(px(190));
  {
    const FieldOutline outline;
    text_field("##alvo", state.target_text, {.name = "Alvo da análise", .hint = "Pasta ou unidade"});
  }
  // Enter comes from the frame's key list; the toolkit ends the edit on
  // Enter, so the field is active, or was until this frame.
  const bool field = ImGui::IsItemActive() || ImGui::IsItemDeactivated();
  if (field && keys && take_enter_key(*keys)) {
    if (auto command = target_enter_command(state.target_text, state.target_path))
      queue_if_runnable(state, tree, queue, std::move(*command));
  }
  ImGui::SameLine();
  drives_drop_down(state, tree, queue);
  ImGui::SameLine();
  play_button(state, tree, queue);
  if (tree) {
    ImGui::SameLine(0, px(12));
    totals(state, *tree);
  }
  ImGui::PopStyleVar();
}

void target_bar_panel(AppState& state, const Tree* tree, CommandQueue& queue) {
  target_bar(state, queue, tree, state.panel_keys);
}

}  // namespace tarnwick
