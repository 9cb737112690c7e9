// The drives table of the left panel's strip.
#include "ui/panels/drives_list.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "ui/panels/panels.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

constexpr float kHeaderHeight = 22;
constexpr float kRowHeight = 27;
constexpr float kNameMinWidth = 60;
constexpr const char* kTitles[] = {"Nome", "Tamanho total", "Livre", "% livre"};

// Puts the cursor where an item of `height` is centred in the row starting at `row_top`.
void centre_below_row_top(float row_top, float height) {
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_top + (px(kRowHeight) - height) * 0.5f));
}

void drives_table_header(AccessibleKey table) {
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, px(kHeaderHeight));
  for (int c = 0; c < 4; ++c) {
    ImGui::TableSetColumnIndex(c);
    ImGui::TextUnformatted(kTitles[c]);
    if (accessibility_on())
      accessible_item(
          ImGui::GetID(kTitles[c]), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
          {.role = AccessibleRole::ColumnHeader, .name = kTitles[c], .parent = table, .row = -1, .column = c});
  }
}

void drive_name_cell(const std::string& name, float row_top) {
  const float line = ImGui::GetTextLineHeight();
  centre_below_row_top(row_top, px(18));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(px(18, 18));
  paint_icon(ImGui::GetWindowDrawList(), at, px(18), 7, ImGui::GetColorU32(ImGuiCol_Text), true);
  ImGui::SameLine(0, px(4));
  centre_below_row_top(row_top, line);
  show_in_sized_cell(name, CellAlign::Left, TextCut::KeepingTheEnd);  // a mount point: its end names it
}

// To a screen reader the list is a table of every drive; the table is one
// stop of the Tab order, whose current row Enter, Space or a reader's click
// on a cell analyse.
void drives_table_rows(AppState& state, CommandQueue& queue, RowStop& stop) {
  const AccessibleKey table = stop.key();
  const float row_height = px(kRowHeight);
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(state.drives.size()), row_height);
  if (stop.current() >= 0) clipper.ForceDisplayRangeByIndices(stop.current(), stop.current() + 1);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const DriveInfo& drive = state.drives[static_cast<size_t>(i)];
      const DriveRow row = drive_row(drive);
      ImGui::TableNextRow(ImGuiTableRowFlags_None, row_height);
      ImGui::TableSetColumnIndex(0);
      ImGui::PushID(i);
      const ImVec2 cell = ImGui::GetCursorScreenPos();
      const float top = cell.y;
      // The row's own item, under the cells, takes the double click; the
      // cells' labels sit over it, so hovering is tested by its rectangle,
      // and only while nothing (a dialog, a list, a menu) covers the table.
      if (ImGui::Selectable("##unidade", i == stop.current(),
                            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                                ImGuiSelectableFlags_AllowDoubleClick,
                            ImVec2(0, row_height)))
        stop.clicked(i);
      const bool told = accessibility_on();
      bool acted = told && accessible_cell(table, i, 0, row.name, stop.cell_states(i, 0));
      // Enter or Space on the current row analyses its drive, as a double
      // click does (a single click only makes it the current one).
      const bool keyed = stop.activated() && i == stop.current();
      // The row's item reaches half the item spacing into its neighbours:
      // only the pointer inside the row's own band counts, so a double click
      // near a border never takes two drives.
      const float pointer = ImGui::GetIO().MousePos.y;
      const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlapped) &&
                           ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && pointer >= top &&
                           pointer < top + row_height;
      if (hovered) {
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(ImGuiCol_HeaderHovered));
        ImGui::SetTooltip("Clique duas vezes para analisar");
      }
      ImGui::SetCursorScreenPos(cell);
      drive_name_cell(row.name, top);
      const float line = ImGui::GetTextLineHeight();
      ImGui::TableSetColumnIndex(1);
      centre_below_row_top(top, line);
      show_in_sized_cell(row.total, CellAlign::Right);
      if (told) acted |= accessible_cell(table, i, 1, row.total, stop.cell_states(i, 1));
      ImGui::TableSetColumnIndex(2);
      centre_below_row_top(top, line);
      show_in_sized_cell(row.free, CellAlign::Right);
      if (told) acted |= accessible_cell(table, i, 2, row.free, stop.cell_states(i, 2));
      ImGui::TableSetColumnIndex(3);
      centre_below_row_top(top, px(18));
      paint_share_bar(row.share, row.percent, state.dark);
      if (told) acted |= accessible_cell(table, i, 3, row.percent, stop.cell_states(i, 3));
      if (keyed || acted || (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))) {
        const Command analyse = Analyze{drive.root};
        // Starting an analysis reads nothing of the open tree.
        if (can_run(state, nullptr, analyse)) queue.push_back(analyse);
      }
      ImGui::PopID();
    }
  }
  clipper.End();
}

}  // namespace

void drives_table(AppState& state, CommandQueue& queue) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The toolkit takes the smallest column width from the frame padding
  // while it lays the columns out.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(style.CellPadding.x, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(px(kNameMinWidth), style.FramePadding.y));
  RowStop stop("unidades", static_cast<int>(state.drives.size()), state.panel_keys, px(kHeaderHeight), px(kRowHeight));
  const bool shown = ImGui::BeginTable("unidades", 4, ImGuiTableFlags_ScrollY | ImGuiTableFlags_NoSavedSettings,
                                       ImVec2(0, std::max(1.0f, ImGui::GetContentRegionAvail().y)));
  ImGui::PopStyleVar();
  if (!shown) {
    ImGui::GetCurrentContext()->NextWindowData.ClearFlags();  // not for another window
    ImGui::PopStyleVar();
    return;
  }
  ImGui::TableSetupColumn(kTitles[0], ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoResize);
  ImGui::TableSetupColumn(kTitles[1], ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, px(86));
  ImGui::TableSetupColumn(kTitles[2], ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, px(72));
  ImGui::TableSetupColumn(kTitles[3], ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, px(88));
  table_columns_follow_zoom();
  ImGui::TableSetupScrollFreeze(0, 1);
  drives_table_header(stop.key());
  drives_table_rows(state, queue, stop);
  const ImRect frame = ImGui::GetCurrentTable()->OuterRect;
  ImGui::EndTable();
  stop.end(frame.Min, frame.Max,
           {.role = AccessibleRole::Table,
            .name = "Unidades",
            .rows = static_cast<int32_t>(state.drives.size()),
            .columns = 4},
           state.dark);
  ImGui::PopStyleVar();
}

}  // namespace tarnwick
