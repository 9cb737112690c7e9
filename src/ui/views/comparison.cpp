/*
 * Shows the comparison kept in the app state as a five-column table: folder path, size before,
 * size now, the difference coloured by its kind, and the change in file count. When there is no
 * comparison, or its rows are empty, an empty state is shown instead. Only the visible rows are
 * drawn, through a clipper whose fixed row height holds because vertical cell padding is set to
 * zero. RowStop handles keyboard walking and the current row, and is reset with the scroll
 * whenever comparisons_made changes. With accessibility on, headers and cells are reported as a
 * table.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/views/stats_pages.h"
#include "ui/views/stats_rows.h"
#include "ui/views/views.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// Growth and shrinkage each get a light-theme and a dark-theme colour. Same falls through to the
// normal text colour.
ImU32 change_colour(ChangeKind kind, bool dark) {
  switch (kind) {
    case ChangeKind::Grew:
      return dark ? IM_COL32(255, 128, 118, 255) : IM_COL32(190, 30, 20, 255);
    case ChangeKind::Shrank:
      return dark ? IM_COL32(120, 214, 140, 255) : IM_COL32(20, 130, 50, 255);
    case ChangeKind::Same:
      break;
  }
  return ImGui::GetColorU32(ImGuiCol_Text);
}

}  // namespace

void comparison_page(AppState& state, const Tree&, CommandQueue&) {
  if (!state.comparison) {
    show_empty_state("Nenhuma comparação", "Use Arquivo > Comparar a análise atual.");
    return;
  }
  const Comparison& comparison = *state.comparison;
  text_label(comparison.heading, false, "##titulo");
  if (comparison.rows.empty()) {
    show_empty_state("Nada mudou", "As pastas têm o mesmo tamanho e a mesma quantidade de arquivos.");
    return;
  }
  // The columns keep their widths and the table scrolls sideways when they
  // do not fit; "Pasta" takes what is left, at least its minimum, and its
  // paths keep their ends.
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollX |
                                ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerV |
                                ImGuiTableFlags_NoSavedSettings;
  // These heights go to the header row, the clipper and RowStop alike, so all three agree on where
  // each row lies.
  const float header_height = px(24), row_height = px(22);
  const float minimums[] = {px(160), px(60), px(60), px(60), px(100)};
  // The minimums are in zoomed pixels. The inner width keeps column 0 at its 160 px minimum,
  // letting the table grow wider than the page and scroll.
  const float inner_width = inner_width_keeping_column("comparacao", 0, minimums[0]);
  // No vertical cell padding: a row is exactly its height, which is what the
  // clipper is told (rows in a table get no item spacing).
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(ImGui::GetStyle().CellPadding.x, 0.0f));
  // One stop of the Tab order whose rows the keys walk, from the row last
  // clicked.
  const int row_count = static_cast<int>(comparison.rows.size());
  // A new comparison starts at its first row, with no row current.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The slot is hashed under the table's id and holds the count of comparisons seen when the page
  // was last drawn.
  const ImGuiID made_slot = ImHashStr("##comparacao-feita", 0, ImGui::GetID("comparacao"));
  // The -1 default makes the first showing count as new rows.
  const bool new_rows = storage->GetInt(made_slot, -1) != static_cast<int>(state.comparisons_made);
  storage->SetInt(made_slot, static_cast<int>(state.comparisons_made));
  if (new_rows) {
    RowStop::forget_current("comparacao");
    // The scroll applies to the next window begun, which here is the table's scrolling area.
    ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));
  }
  RowStop stop("comparacao", row_count, state.panel_keys, header_height, row_height);
  if (!ImGui::BeginTable("comparacao", 5, flags, ImVec2(0, std::max(1.0f, ImGui::GetContentRegionAvail().y)),
                         inner_width)) {
    // When the table does not begin, the pending scroll is cleared so it does not reach another
    // window. The style var is popped on this path too.
    ImGui::GetCurrentContext()->NextWindowData.ClearFlags();  // not for another window
    ImGui::PopStyleVar();
    return;
  }
  // Pasta stretches over what the fixed columns leave and cannot be resized by hand.
  ImGui::TableSetupColumn("Pasta", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoResize);
  ImGui::TableSetupColumn("Antes", ImGuiTableColumnFlags_WidthFixed, px(90));
  ImGui::TableSetupColumn("Agora", ImGuiTableColumnFlags_WidthFixed, px(90));
  ImGui::TableSetupColumn("Diferença", ImGuiTableColumnFlags_WidthFixed, px(90));
  ImGui::TableSetupColumn("Arquivos", ImGuiTableColumnFlags_WidthFixed, px(130));
  // The header row stays frozen at the top while the rows scroll.
  ImGui::TableSetupScrollFreeze(0, 1);
  table_columns_follow_zoom(minimums);
  hold_column_minimums(minimums);
  const float line = ImGui::GetTextLineHeight();
  // To a screen reader: a table of every folder that changed.
  const bool told = accessibility_on();
  // With no reader the table key is 0, and cells are not reported.
  const AccessibleKey table = told ? stop.key() : 0;
  // Headers are drawn by hand so each caption is a sized cell, reported as a column header in row
  // −1.
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, header_height);
  int column = 0;
  for (const char* caption : {"Pasta", "Antes", "Agora", "Diferença", "Arquivos"}) {
    ImGui::TableSetColumnIndex(column);
    ImGui::PushID(column);
    centre_in_row(header_height, line);
    show_in_sized_cell(caption);
    if (told)
      accessible_item(
          ImGui::GetID("##cabecalho"), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
          {.role = AccessibleRole::ColumnHeader, .name = caption, .parent = table, .row = -1, .column = column});
    ImGui::PopID();
    ++column;
  }
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(comparison.rows.size()), row_height);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const ComparisonRow& row = comparison.rows[static_cast<size_t>(i)];
      ImGui::TableNextRow(0, row_height);
      ImGui::PushID(i);
      ImGui::TableSetColumnIndex(0);
      const ImVec2 start = ImGui::GetCursorScreenPos();
      // One selectable spans the row and marks the current row. Overlap is allowed so the cells
      // drawn on top still get the pointer, and a click moves RowStop to this row.
      if (ImGui::Selectable("##linha", i == stop.current(),
                            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                            ImVec2(0, row_height)))
        stop.clicked(i);
      // The cursor goes back to the row's start so column 0's text sits on the selectable, not
      // below it.
      ImGui::SetCursorScreenPos(start);
      auto cell = [&](int c, std::string_view text, CellAlign align, TextCut cut = TextCut::AtEnd) {
        ImGui::TableSetColumnIndex(c);
        ImGui::PushID(c);
        centre_in_row(row_height, line);
        show_in_sized_cell(text, align, cut);
        ImGui::PopID();
        // A reader's click on a cell selects its row, just as a pointer click does.
        if (told && accessible_cell(table, i, c, text, stop.cell_states(i, c))) stop.clicked(i);
      };
      // Made as the row is drawn: the rows share their paths' beginnings.
      const std::string path = comparison.rows.path(row);
      // An empty path is the analysed folder itself.
      cell(0, path.empty() ? std::string_view("(pasta analisada)") : std::string_view(path), CellAlign::Left,
           TextCut::KeepingTheEnd);
      cell(1, format_size(row.size_earlier, state.unit), CellAlign::Right);
      cell(2, format_size(row.size_later, state.unit), CellAlign::Right);
      const DifferenceText difference = difference_text(row, state.unit);
      // The colour is pushed only around the difference cell.
      ImGui::PushStyleColor(ImGuiCol_Text, change_colour(difference.kind, state.dark));
      cell(3, difference.text, CellAlign::Right);
      ImGui::PopStyleColor();
      cell(4, files_change_text(row), CellAlign::Left);
      ImGui::PopID();
    }
  }
  // The table's outer rectangle is read before EndTable, while the table is still current, and is
  // passed to stop.end.
  const ImRect frame = ImGui::GetCurrentTable()->OuterRect;
  ImGui::EndTable();
  // This reports the whole table with its row and column counts, around the cells already
  // reported.
  stop.end(frame.Min, frame.Max, {.role = AccessibleRole::Table, .name = "Comparação", .rows = row_count, .columns = 5},
           state.dark);
  // This pops the cell padding pushed above, on the path where the table was drawn.
  ImGui::PopStyleVar();
}

}  // namespace tarnwick
