// Index of this file:
// [SECTION] Entries
// [SECTION] File menu page
// [SECTION] First steps
#include "ui/panels/home.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include "ui/dialogs/dialog_windows.h"
#include "ui/panels/target_bar.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/widget_geometry.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// Packs a palette colour into the toolkit's 32-bit colour with alpha fixed at 255, so every colour
// drawn through it is opaque.
ImU32 u32(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

// The open analysis's tree under a read lock for the body, or none.
struct TreeForBody {
  // Held for as long as the object lives, which keeps `tree` valid for the whole body; stays empty
  // when no analysis is open.
  std::optional<LockedTree::Read> lock;
  // Stays null without an open analysis; callers pass it on to can_run and the entry lists either
  // way.
  const Tree* tree = nullptr;
  explicit TreeForBody(const AppState& state) {
    if (!state.analysis) return;
    lock.emplace(state.analysis->tree->read());
    // The first * reaches the Read inside the optional and the second the Tree it guards, so the
    // pointer is valid only while `lock` is held.
    tree = &**lock;
  }
};

// [SECTION] Entries

// One entry of the column or of a side page, 36 high over the full width.
bool file_menu_item(AppState& state, uint8_t icon, std::string_view caption, bool enabled, bool opens_page,
                    bool selected) {
  const Palette& colours = palette(state.dark);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // The width is clamped to at least 1 because the toolkit rejects a zero-sized invisible button
  // when the column has no room left.
  const ImVec2 size(std::max(1.0f, ImGui::GetContentRegionAvail().x), px(36));
  const ImVec2 max(min.x + size.x, min.y + size.y);
  bool clicked = false, focused = false;
  // Built for both branches, so a disabled entry still reaches a screen reader under its caption,
  // marked not enabled.
  const Accessible entry{.role = AccessibleRole::PushButton, .name = caption, .enabled = enabled};
  if (enabled) {
    // Every entry uses the ID "##entrada"; they stay distinct only through the PushID(i) that
    // file_menu_entries_list wraps around each call.
    clicked = ImGui::InvisibleButton("##entrada", size);
    // Activation through the tab order is OR-ed in, so it chooses the entry just as a pointer
    // click does.
    clicked |= tab_stop(entry);
    focused = keyboard_focus_shown();
  } else {
    // A disabled entry reserves the same rectangle with Dummy, takes no input, and registers that
    // rectangle under the ID the button would have had.
    ImGui::Dummy(size);
    accessible_item(ImGui::GetID("##entrada"), min, max, entry);
  }
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The fill marks the side page shown now and the entry under the pointer; a disabled entry can
  // be hovered but never gets it.
  if (enabled && (selected || hovered)) draw->AddRectFilled(min, max, u32(colours.fill_hovered), px(3));
  if (focused) draw->AddRect(min, max, u32(colours.accent), px(3));
  const ImU32 fg = enabled ? u32(colours.text) : IM_COL32(120, 120, 120, 255);
  const float cy = (min.y + max.y) * 0.5f;
  paint_icon(draw, ImVec2(min.x + px(12), cy - px(12)), px(24), icon, fg, enabled);
  // The caption is flattened to one line and drawn between 48 from the left and 20 short of the
  // right edge, leaving room for the arrow.
  paint_elided_text(draw, ImVec2(min.x + px(48), min.y), ImVec2(max.x - px(20), max.y), one_line_text(caption), fg,
                    kBodySize);
  if (opens_page)
    draw->AddTriangleFilled(ImVec2(max.x - px(14), cy - px(4)), ImVec2(max.x - px(9), cy),
                            ImVec2(max.x - px(14), cy + px(4)), fg);
  return enabled && clicked;
}

// The command whose enabled state stands for a side page.
Command side_page_command(uint8_t page) {
  // can_run on this command decides whether the column entry opening the page is enabled: page 2
  // (Exportação) is enabled only when a PDF export could run. Page 4 and any unmatched value,
  // including 0, fall to OpenOptions{0}.
  switch (page) {
    case 1: return CompareWithSaved{};
    case 2: return ExportReport{ReportFormat::Pdf};
    case 3: return PrintReport{};
    default: return OpenOptions{0};
  }
}

// Draws the entries; an entry that acts queues its command and sets `close`,
// one with a side page switches `page`.
void file_menu_entries_list(AppState& state, const Tree* tree, const std::vector<FileMenuEntry>& entries,
                            CommandQueue& queue, bool& close, uint8_t& page, bool column) {
  // The index, not the entry, feeds PushID, so two entries with the same caption still get
  // distinct IDs.
  for (size_t i = 0; i < entries.size(); ++i) {
    const FileMenuEntry& e = entries[i];
    if (e.separator) {
      ImGui::Separator();
      continue;
    }
    // Every non-separator entry must carry a command or a side page, since the opener branch
    // dereferences side_page unchecked; the entry's own flag and can_run on the current tree must
    // both allow it.
    const bool enabled = e.enabled && can_run(state, tree, e.command ? *e.command : side_page_command(*e.side_page));
    ImGui::PushID(static_cast<int>(i));
    // Only the column shows an opener's arrow and selected fill; an empty side_page compares
    // unequal to `page`, so a command entry is never shown selected.
    const bool chosen = file_menu_item(state, e.icon, e.caption, enabled, column && e.side_page.has_value(),
                                       column && e.side_page == page);
    ImGui::PopID();
    if (!chosen) continue;
    // An opener only switches the page and leaves the menu open; any other entry queues its
    // command and asks the host to close.
    if (e.side_page) {
      page = *e.side_page;
    } else {
      queue.push_back(*e.command);
      close = true;
    }
  }
}

}  // namespace

// [SECTION] File menu page

void file_menu_panel(AppState& state, CommandQueue& queue, bool& close, uint8_t& page) {
  // One read lock covers both lists, so every can_run call in this frame sees the same tree.
  const TreeForBody body(state);
  const ImVec2 area = ImGui::GetContentRegionAvail();
  const float width = std::max(area.x, 1.0f), height = std::max(area.y, 1.0f);
  const bool open = state.analysis.has_value();
  const bool finished = open && !is_scanning(state);
  // Any out-of-range value, such as kFileMenuClosed (255), falls back to page 0, the recent list.
  if (page >= kFileMenuSidePages) page = 0;

  // Zero vertical spacing lets the 36-high entries sit flush; it is popped right after the column
  // so the side area sets its own.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  // The column takes 47% of the width, floored to a whole pixel: 800 wide gives 376.
  if (ImGui::BeginChild("##arquivo-coluna", ImVec2(std::floor(width * 0.47f), height))) {
    file_menu_entries_list(state, body.tree, file_menu_entries(finished, open), queue, close, page, true);
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();

  ImGui::SameLine();
  const ImVec2 line = ImGui::GetCursorScreenPos();
  // The divider sits at x + 0.5 so a 1-pixel line falls on a pixel centre; the Dummy after it
  // reserves that pixel of width.
  ImGui::GetWindowDrawList()->AddLine(ImVec2(line.x + 0.5f, line.y), ImVec2(line.x + 0.5f, line.y + height),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::Dummy(ImVec2(1, height));
  ImGui::SameLine();

  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, px(1)));
  // Copied before the "Recentes" button can change `page`, so the heading and the list below agree
  // in this frame and a switch shows from the next.
  const uint8_t shown = page;
  ImGui::PushFont(font_of_size(13.5f));
  ImGui::AlignTextToFramePadding();
  text_label(file_menu_side_heading(shown), false, "##titulo-lado");
  ImGui::PopFont();
  if (shown != 0) {
    ImGui::SameLine();
    if (push_button("Recentes")) page = 0;
  }
  ImGui::Separator();
  // The side list leaves 40 for the heading row and separator, and never drops below 1 high.
  if (ImGui::BeginChild("##arquivo-lado", ImVec2(0, std::max(1.0f, height - px(40))))) {
    const auto entries = file_menu_side_entries(shown, state.store.recent);
    // Only page 0 can be empty here, with no recent analyses; pages 1 to 4 always hold fixed
    // entries.
    if (shown == 0 && entries.empty()) {
      ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
      text_label("Nenhuma análise recente.");
      ImGui::PopStyleColor();
    } else {
      // The list gets a copy, so any page change it made would be dropped; side entries carry
      // commands only.
      uint8_t ignored = shown;
      file_menu_entries_list(state, body.tree, entries, queue, close, ignored, false);
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

// [SECTION] First steps

namespace {

void first_steps_heading(const AppState& state) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(px(52, 52));
  paint_icon(ImGui::GetWindowDrawList(), at, px(52), 33, u32(palette(state.dark).text), true);
  ImGui::SameLine(0, px(14));
  ImFont* font = font_of_size(16.0f);
  // Centres the title on the icon: at zoom 1 with a 16-pixel font the text starts (52 − 16) / 2 =
  // 18 below the icon's top.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, at.y + (px(52) - font->FontSize) * 0.5f));
  ImGui::PushFont(font);
  text_label(kFirstStepsTitle);
  ImGui::PopFont();
}

void first_steps_task_list(AppState& state, CommandQueue& queue, float width) {
  const Palette& colours = palette(state.dark);
  // This list takes its own read lock for the can_run checks of its tasks.
  const TreeForBody body(state);
  bool first = true;
  bool first_task = true;
  for (const auto& group : first_steps_tasks()) {
    // A one-pixel Dummy, ruled along its top edge, goes between groups but not before the first.
    if (!first) {
      ImGui::Dummy(ImVec2(width, 1));
      const ImVec2 r = ImGui::GetItemRectMin();
      ImGui::GetWindowDrawList()->AddLine(r, ImVec2(r.x + width, r.y), ImGui::GetColorU32(ImGuiCol_Separator));
    }
    first = false;
    for (const FirstStepsTask& task : group) {
      // task.id is unique across the table (0 to 7), which keeps each task's "##tarefa" distinct.
      ImGui::PushID(task.id);
      const ImVec2 min = ImGui::GetCursorScreenPos();
      const ImVec2 max(min.x + width, min.y + px(38));
      bool clicked = ImGui::InvisibleButton("##tarefa", ImVec2(max.x - min.x, px(38)));
      clicked |= tab_stop({.role = AccessibleRole::PushButton, .name = task.text});
      // The first choice holds the focus as the window comes up, as a
      // message box's button does: a screen reader says it with the title.
      if (std::exchange(first_task, false)) default_stop();
      ImDrawList* draw = ImGui::GetWindowDrawList();
      if (ImGui::IsItemHovered()) draw->AddRectFilled(min, max, u32(colours.fill_hovered), px(4));
      if (keyboard_focus_shown()) draw->AddRect(min, max, u32(colours.accent), px(4));
      const float cy = (min.y + max.y) * 0.5f;
      paint_icon(draw, ImVec2(min.x + px(14), cy - px(14)), px(28), task.icon, u32(colours.text), true);
      paint_elided_text(draw, ImVec2(min.x + px(54), min.y), max, task.text, u32(colours.text), 13.5f);
      const Command run = RunTask{task.id};
      // A task whose can_run fails still draws and takes clicks, but queues nothing.
      if (clicked && can_run(state, body.tree, run)) queue.push_back(run);
      ImGui::PopID();
    }
  }
}

// The framed task list in a scroll area that shrinks to it, at most
// max(window − 170, 160) high. The toolkit has no child area that sizes to
// its content, so the list's height of the frame before is kept (in points,
// so that a new zoom starts near it).
void first_steps_task_frame(AppState& state, CommandQueue& queue) {
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID measured = ImGui::GetID("##altura-tarefas");
  // Until a measurement exists the list is assumed 360 points tall; px turns the stored points
  // back into pixels.
  const float content = px(memory->GetFloat(measured, 360.0f));
  // At zoom 1 with 400 of content: a 900-high window gives min(400, max(730, 160)) = 400; a
  // 500-high one gives min(400, 330) = 330 and the list scrolls.
  const float height = first_steps_list_height(content, ImGui::GetMainViewport()->Size.y, ui_zoom());
  // No background: the outline is drawn by hand around the content rather than the child's full
  // height.
  if (ImGui::BeginChild("##tarefas", ImVec2(0, height), false, ImGuiWindowFlags_NoBackground)) {
    const float margin = px(6);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos(ImVec2(top.x + margin, top.y + margin));
    ImGui::BeginGroup();
    first_steps_task_list(state, queue, std::max(1.0f, width - 2 * margin));
    ImGui::EndGroup();
    // The frame's bottom is the group's bottom plus the same 6 margin, so the outline hugs the
    // list.
    const float bottom = ImGui::GetItemRectMax().y + margin;
    ImGui::GetWindowDrawList()->AddRect(top, ImVec2(top.x + width, bottom), u32(palette(state.dark).border),
                                        ImGui::GetStyle().FrameRounding);
    ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
    // The zero-height Dummy at the frame's bottom extends the child's content to include the lower
    // margin, so scrolling reaches it.
    ImGui::Dummy(ImVec2(1, 0));
    // Stored in points, divided by the zoom, and only when the child was drawn; otherwise the
    // earlier value stays.
    memory->SetFloat(measured, (bottom - top.y) / ui_zoom());
  }
  ImGui::EndChild();
}

void first_steps_footer(AppState& state, bool& close) {
  // The check box edits a local copy; the preference and the store change only in the frame it is
  // toggled.
  bool on = state.prefs.inicio;
  bool changed = false;
  {
    const FieldOutline outline;
    changed = check_box("Mostrar no início do aplicativo", on);
  }
  if (changed) {
    state.prefs.inicio = on;
    // Persisted as the strings "sim" and "nao" under the key "inicio".
    set_preference(state.store, "inicio", on ? "sim" : "nao");
  }
  const char* label = "   Fechar   ";
  const float button = ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x;
  // Right-aligns the button by its text width plus padding on both sides; the offset is clamped to
  // 0 when the window is narrower than the button.
  ImGui::SameLine(std::max(0.0f, ImGui::GetWindowContentRegionMax().x - button));
  // Assigned every frame, so `close` is true only in the frame the button is pressed.
  close = push_button(label, ImVec2(0, 0), "Fechar");
}

}  // namespace

void first_steps_body(AppState& state, CommandQueue& queue, bool& close) {
  // Two points of vertical spacing hold for heading, task frame and footer; the Dummies add 8
  // between them.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, px(2)));
  first_steps_heading(state);
  ImGui::Dummy(px(0, 8));
  first_steps_task_frame(state, queue);
  ImGui::Dummy(px(0, 8));
  first_steps_footer(state, close);
  ImGui::PopStyleVar();
}

}  // namespace tarnwick
