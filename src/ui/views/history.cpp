/*
 * Draws the history page for the tree's root. The records are read once into state.history.rows
 * and then shown twice: as a line chart in a fixed-height box, and as a four-column table with the
 * newest record first. The chart takes its coordinates from history_points, oldest first. The
 * table reverses the index instead of the data. A RowStop tracks the current row and the keyboard.
 * It is built before BeginTable and ended after EndTable with the table's rectangle, and it also
 * answers the accessibility cells.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include "base/winutil.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/views/stats_pages.h"
#include "ui/views/stats_rows.h"
#include "ui/views/views.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {

void history_page(AppState& state, const Tree& tree, CommandQueue&) {
  // The lines are kept under the path's own bytes, as the scan's end wrote
  // them; the page shows its display text.
  if (!state.history.rows) state.history.rows = read_history_for_path(state.store, tree.root_path());
  const std::string root = display_text(tree.root_path());
  const std::string intro = "Cada análise completa de “" + root + "” fica registrada neste computador.";
  text_label(intro, true, "##intro");
  const std::vector<HistoryRecord>& records = *state.history.rows;
  if (records.empty()) {
    show_empty_state("Ainda não há histórico", "Ele começa quando uma análise termina.");
    return;
  }
  // The box is reserved with a Dummy so the layout moves past it. The drawing then goes straight
  // to the window's draw list, at the saved corner.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // Clamped to at least 1, so a collapsed region still gives history_points a positive width.
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float height = px(220);
  ImGui::Dummy(ImVec2(width, height));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRect(min, ImVec2(min.x + width, min.y + height), ImGui::GetColorU32(ImGuiCol_Border), px(6));
  // Records are kept oldest first, and history_points puts the first one at the left margin, so
  // the line reads left to right in time.
  const auto points = history_points(records, state.metric, min.x, min.y, width, height, ui_zoom());
  std::vector<ImVec2> line;
  line.reserve(points.size());
  for (const ChartPoint& p : points) line.emplace_back(p.x, p.y);
  const ImU32 line_colour = state.dark ? IM_COL32(140, 156, 255, 255) : IM_COL32(63, 81, 190, 255);
  // A polyline needs two points; a single record shows only as the dot drawn by the next loop.
  if (line.size() > 1) draw->AddPolyline(line.data(), static_cast<int>(line.size()), line_colour, 0, px(2));
  for (const ImVec2& p : line) draw->AddCircleFilled(p, px(3.5f), IM_COL32(255, 176, 46, 255));

  ImGui::BeginChild("##historico-grade", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
  // 30 between columns and 5 between rows: the table takes its cells'
  // padding when it begins.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, px(15, 2.5f));
  // Built before the table, so the current row is known while the rows are drawn; records.size()
  // bounds the rows it moves across.
  RowStop stop("##historico", static_cast<int>(records.size()), state.panel_keys);
  const bool grid = ImGui::BeginTable("##historico", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit);
  ImGui::PopStyleVar();
  if (grid) {
    // To a screen reader: a table of every analysis, newest first.
    const bool told = accessibility_on();
    const AccessibleKey table = stop.key();
    const Rgb& emphasis = palette(state.dark).strong_text;
    const ImU32 strong = IM_COL32(emphasis.r, emphasis.g, emphasis.b, 255);
    ImGui::TableNextRow();
    int column = 0;
    for (const char* caption : {"Data", "Tamanho", "Alocado", "Arquivos"}) {
      ImGui::TableNextColumn();
      ImGui::PushStyleColor(ImGuiCol_Text, strong);
      ImGui::TextUnformatted(caption);
      ImGui::PopStyleColor();
      if (told)
        accessible_item(
            ImGui::GetID(caption), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
            {.role = AccessibleRole::ColumnHeader, .name = caption, .parent = table, .row = -1, .column = column});
      ++column;
    }
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(records.size()));
    // Keeps the current row inside the clipper's range, so it is drawn and reported even when
    // scrolled out of view.
    if (stop.current() >= 0) clipper.ForceDisplayRangeByIndices(stop.current(), stop.current() + 1);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        // Display index i counts from the newest: with 5 records, i = 0 reads records[4] and i = 4
        // reads records[0].
        const HistoryRecord& r = records[records.size() - 1 - static_cast<size_t>(i)];
        ImGui::TableNextRow();
        if (i == stop.current()) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(ImGuiCol_Header));
        // The row's own item, under its cells, takes the click: the row
        // becomes the current one and the table takes the keys.
        ImGui::TableSetColumnIndex(0);
        ImGui::PushID(i);
        const ImVec2 start = ImGui::GetCursorScreenPos();
        if (ImGui::Selectable("##linha", false,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
          stop.clicked(i);
        ImGui::PopID();
        // Back to the row's start, so the cells are drawn over the selectable instead of below it.
        ImGui::SetCursorScreenPos(start);
        int column = 0;
        for (const std::string& text : {format_timestamp(r.time, "%d/%m/%Y %H:%M"), format_size(r.size, state.unit),
                                        format_size(r.allocated, state.unit), format_count(r.files)}) {
          ImGui::TableSetColumnIndex(column);
          ImGui::TextUnformatted(text.data(), text.data() + text.size());
          // A screen reader's activation of a cell counts as a click on its row.
          if (told && accessible_cell(table, i, column, text, stop.cell_states(i, column))) stop.clicked(i);
          ++column;
        }
      }
    }
    // Read before EndTable, while the table is still the current one.
    const ImVec2 min = ImGui::GetCurrentTable()->OuterRect.Min, max = ImGui::GetCurrentTable()->OuterRect.Max;
    ImGui::EndTable();
    stop.end(min, max,
             {.role = AccessibleRole::Table,
              .name = "Histórico",
              .rows = static_cast<int32_t>(records.size()),
              .columns = 4},
             state.dark);
  }
  ImGui::EndChild();
}

}  // namespace tarnwick
