// The options dialog's window: header and option search, page list, page
// column and buttons, and the rules for applying and closing.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/dialogs/options_dialog.h"
#include "ui/dialogs/options_pages.h"
#include "ui/frame/layout.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

constexpr float kMaxWidth = 780;
constexpr float kListWidth = 175;
constexpr float kRowHeight = 21;
constexpr float kSearchWidth = 180;
constexpr float kGap = 8;
constexpr uint8_t kProgramIcon = 33;

ImU32 u32(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

struct Sizes {
  float width;  // of the dialog's content
  float body;   // height of the page list and the page column
};
Sizes dialog_sizes() {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  return {std::clamp(display.x - px(60), px(400), px(kMaxWidth)), std::clamp(display.y - px(190), px(240), px(480))};
}

// Takes the first press of `key` out of the frame's key list.
bool take_key(Toolkit& toolkit, int key) {
  auto it = std::ranges::find_if(toolkit.keys, [key](const KeyPress& k) { return k.key == key && k.mods == 0; });
  if (it == toolkit.keys.end()) return false;
  toolkit.keys.erase(it);
  return true;
}

// Moves the cursor of the current row to a screen x.
void at_screen_x(float x) { ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y)); }

float button_width(const char* label, ImFont* font) {
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, label).x + ImGui::GetStyle().FramePadding.x * 2;
}

// The group name at 13.5 and a rule to the right edge.
void group_heading(const char* group, const Palette& colours) {
  ImGui::PushFont(font_of_size(13.5f));
  ImGui::TextUnformatted(group);
  ImGui::PopFont();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const float left = max.x + ImGui::GetStyle().ItemSpacing.x;
  const float right = std::max(left + px(4), ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x);
  const float y = std::floor((min.y + max.y) * 0.5f) + 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(left, y), ImVec2(right, y), u32(colours.border));
}

void page_row(OptionsDialogState& dialog, const OptionsPage& page, const Palette& colours) {
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  ImGui::PushID(page.index);
  // To a screen reader the pages are tabs of one list, the current one
  // selected; the group each belongs to (the headings between them) is its
  // description.
  bool clicked = ImGui::InvisibleButton("##pagina", ImVec2(width, px(kRowHeight)));
  clicked |= tab_stop({.role = AccessibleRole::PageTab,
                       .name = page.title,
                       .states = dialog.page == page.index ? kAccessibleSelected : AccessibleStates(0),
                       .description = page.group});
  ImGui::PopID();
  // A page chosen elsewhere (opening, the search) is scrolled into view
  // once; a page clicked here is in view and stays where it is, under the
  // pointer.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID shown = ImGui::GetID("##pagina-mostrada");
  if (clicked) {
    dialog.page = page.index;
    storage->SetInt(shown, page.index);
  }
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (dialog.page == page.index)
    draw->AddRectFilled(min, max, u32(colours.selection), px(2));
  else if (ImGui::IsItemHovered())
    draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_HeaderHovered), px(2));
  if (keyboard_focus_shown()) draw->AddRect(min, max, u32(colours.accent), px(2));
  if (dialog.page == page.index && storage->GetInt(shown, -1) != page.index) {
    ImGui::SetScrollHereY(0.5f);
    storage->SetInt(shown, page.index);
  }
  const float mid = (min.y + max.y) * 0.5f;
  paint_icon(draw, ImVec2(min.x + px(24 - 7.5f), mid - px(7.5f)), px(15), page.icon, u32(colours.text));
  paint_elided_text(draw, ImVec2(min.x + px(38), min.y), max, page.title, u32(colours.text), 12.5f);
}

void page_list(OptionsDialogState& dialog, const Palette& colours) {
  // A dialog opened again scrolls to its page again.
  if (ImGui::IsWindowAppearing()) ImGui::GetStateStorage()->SetInt(ImGui::GetID("##pagina-mostrada"), -1);
  ImGuiWindow* list = ImGui::GetCurrentWindow();
  const AccessibleContainer pages(list->ID, list->InnerRect.Min, list->InnerRect.Max,
                                  {.role = AccessibleRole::PageTabList, .name = "Páginas"});
  const char* last_group = nullptr;
  for (uint8_t index : options_listed_pages(dialog.search_text)) {
    const OptionsPage& page = options_pages()[index];
    if (!last_group || std::string_view(last_group) != page.group) group_heading(page.group, colours);
    last_group = page.group;
    page_row(dialog, page, colours);
  }
}

void header(OptionsDialogState& dialog, const Palette& colours, float width, bool focus_search) {
  const OptionsPage& page = options_pages()[dialog.page];
  const ImVec2 icon_at = ImGui::GetCursorScreenPos();
  const float right = icon_at.x + width;
  paint_icon(ImGui::GetWindowDrawList(), icon_at, px(50), kProgramIcon, u32(colours.text));
  ImGui::Dummy(px(50, 50));
  ImGui::SameLine(0, px(14));
  ImGui::BeginGroup();
  ImGui::PushFont(font_of_size(15.5f));
  const std::string title = std::string("Opções - ") + page.group;
  ImGui::AlignTextToFramePadding();
  text_label(title, false, "##titulo");
  ImGui::PopFont();
  ImGui::SameLine();
  at_screen_x(right - px(kSearchWidth));
  ImGui::SetNextItemWidth(px(kSearchWidth));
  if (focus_search) ImGui::SetKeyboardFocusHere();
  bool searched = false;
  {
    const FieldOutline outline;
    searched =
        text_field("##localizar", dialog.search_text, {.name = "Localizar opção", .hint = "Localizar opção (F6)"});
  }
  if (searched) {
    if (std::optional<uint8_t> jump = options_search_jump(dialog.search_text)) dialog.page = *jump;
  }
  text_label(options_group_description(options_pages()[dialog.page].group), false, "##descricao");
  ImGui::EndGroup();
}

struct Buttons {
  bool ok = false, cancel = false, apply = false;
};

Buttons footer(float width, CommandQueue& queue) {
  Buttons pressed;
  const float right = ImGui::GetCursorScreenPos().x + width;
  if (push_button("Ajuda (F1)")) queue.push_back(ShowHelp{});
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ImFont* regular = ImGui::GetFont();
  const float apply_x = right - button_width("Aplicar", regular);
  const float cancel_x = apply_x - spacing - button_width("Cancelar", regular);
  const float ok_x = cancel_x - spacing - button_width("OK", font_of_size(kBodySize, true));
  ImGui::SameLine();
  at_screen_x(ok_x);
  pressed.ok = accent_button("OK");
  ImGui::SameLine();
  at_screen_x(cancel_x);
  pressed.cancel = push_button("Cancelar");
  ImGui::SameLine();
  at_screen_x(apply_x);
  pressed.apply = push_button("Aplicar");
  return pressed;
}

}  // namespace

void options_window(OptionsDialogState& dialog, AppState& state, Toolkit& toolkit, CommandQueue& queue,
                    bool& close_requested) {
  if (dialog.page >= kOptionsPageCount) dialog.page = 0;
  const Palette& colours = palette(state.dark);
  const Sizes sizes = dialog_sizes();

  // A drop-down list open now, or at the end of the last frame (the Esc or
  // the click that closes it may already have closed it), holds the request.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID list_key = ImGui::GetID("##lista-aberta");
  const bool list_was_open =
      storage->GetBool(list_key) || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId);

  if (take_key(toolkit, GLFW_KEY_F1)) queue.push_back(ShowHelp{});
  const bool focus_search = take_key(toolkit, GLFW_KEY_F6);

  header(dialog, colours, sizes.width, focus_search);
  ImGui::Dummy(ImVec2(0, px(kGap) - ImGui::GetStyle().ItemSpacing.y));

  // The two columns share their top and their height.
  const BoxFrame frame{0, u32(colours.border), 6, 3};
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float list_width = px(kListWidth);
  begin_box("##opcoes-lista", frame, ImVec2(list_width, sizes.body));
  page_list(dialog, colours);
  end_box();
  ImGui::SetCursorScreenPos(ImVec2(top.x + list_width + spacing, top.y));
  const std::string page_id = std::string("opcoes-pagina-") + options_pages()[dialog.page].id;
  begin_box(page_id.c_str(), frame, ImVec2(sizes.width - list_width - spacing, sizes.body));
  options_page_body(state.elevated, dialog, queue);
  end_box();
  ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + sizes.body));
  ImGui::Dummy(ImVec2(sizes.width, px(kGap) - ImGui::GetStyle().ItemSpacing.y));

  const Buttons pressed = footer(sizes.width, queue);
  if (pressed.ok || pressed.apply) apply_options_dialog(dialog, queue);

  const bool held = list_was_open || state.notice || !state.notice_queue.empty() || state.show_help;
  close_requested = pressed.ok || pressed.cancel || (close_requested && !held);
  storage->SetBool(list_key, ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId));
}

}  // namespace tarnwick
