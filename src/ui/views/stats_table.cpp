#include "ui/views/stats_table.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/panels/table_rows.h"
#include "ui/shell/fonts.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {

namespace {

constexpr float kHeaderHeight = 24;
constexpr float kRowHeight = 23;
constexpr float kBarHeight = 18;

// The table's name to a screen reader, from its identifier.
std::string_view table_title(std::string_view id) {
  if (id == "extensoes") return "Extensões";
  if (id == "grupos") return "Grupos de arquivos";
  if (id == "idades") return "Idade dos arquivos";
  if (id == "proprietarios") return "Usuários";
  return id;
}

}  // namespace

std::optional<size_t> build_extension_table(const char* id, const char* first_title,
                                            std::span<const StatsTableRow> rows, const char* second_title,
                                            SizeMetric metric, SizeUnit unit, bool dark, size_t least_rows,
                                            KeyList* keys) {
  const double base = stats_base(rows, metric);
  uint64_t largest_size = 0, largest_allocated = 0;
  for (const StatsTableRow& row : rows) {
    largest_size = std::max(largest_size, row.size);
    largest_allocated = std::max(largest_allocated, row.allocated);
  }
  struct Column {
    const char* title;
    float width, minimum;
  };
  // The sizes never narrower than their widest text in the unit in force.
  const float size_width = std::ceil(widest_text(size_width_texts(unit, largest_size)));
  const float allocated_width = std::ceil(widest_text(size_width_texts(unit, largest_allocated)));
  // Widths in pixels: the design's in points at the zoom in force.
  std::vector<Column> columns{{first_title, px(200), px(80)}};
  if (second_title) columns.push_back({second_title, px(190), px(60)});
  columns.push_back({"Tamanho", std::max(px(95), size_width), std::max(px(60), size_width)});
  columns.push_back({"Alocado", std::max(px(95), allocated_width), std::max(px(60), allocated_width)});
  columns.push_back({"Arquivos", px(95), px(60)});
  columns.push_back({"% do total", 0, px(110)});
  const int count = static_cast<int>(columns.size());

  std::optional<size_t> double_clicked;
  const float header_height = px(kHeaderHeight), row_height = px(kRowHeight);
  // The sideways bar, when the columns scrolled in the last frame, lies
  // under the rows and takes from their room.
  const ImGuiTable* last = ImGui::TableFindByID(ImGui::GetID(id));
  const float sideways =
      last && last->InnerWindow && last->InnerWindow->ScrollbarX ? ImGui::GetStyle().ScrollbarSize : 0.0f;
  const float least =
      header_height + row_height * static_cast<float>(std::min(least_rows, rows.size())) + sideways;
  const ImVec2 outer(0, std::max({1.0f, least, ImGui::GetContentRegionAvail().y}));
  // The columns keep their widths and the table scrolls sideways when they
  // do not fit; the last column takes what is left, at least its minimum.
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollX |
                                ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerV |
                                ImGuiTableFlags_NoSavedSettings;
  const float inner_width = inner_width_keeping_column(id, count - 1, columns.back().minimum);
  // No vertical cell padding: a row is exactly its height, and its texts are
  // centred in it.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(ImGui::GetStyle().CellPadding.x, 0.0f));
  RowStop stop(id, static_cast<int>(rows.size()), keys, header_height, row_height);
  if (stop.activated()) double_clicked = static_cast<size_t>(stop.current());
  if (!ImGui::BeginTable(id, count, flags, outer, inner_width)) {
    ImGui::GetCurrentContext()->NextWindowData.ClearFlags();  // not for another window
    ImGui::PopStyleVar();
    return double_clicked;
  }
  // To a screen reader: a table of every row, its cells those drawn.
  const bool told = accessibility_on();
  const AccessibleKey table = told ? stop.key() : 0;
  std::vector<float> minimums;
  for (int i = 0; i < count; ++i) {
    const bool last = i == count - 1;
    ImGui::TableSetupColumn(
        columns[i].title,
        last ? ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoResize | ImGuiTableColumnFlags_NoClip
             : ImGuiTableColumnFlags_WidthFixed,
        columns[i].width);
    minimums.push_back(columns[i].minimum);
  }
  ImGui::TableSetupScrollFreeze(0, 1);
  table_columns_follow_zoom(minimums);
  hold_column_minimums(minimums);

  const Palette& colours = palette(dark);
  const float line = ImGui::GetTextLineHeight();
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, header_height);
  for (int i = 0; i < count; ++i) {
    ImGui::TableSetColumnIndex(i);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(colours.strong_text.r, colours.strong_text.g, colours.strong_text.b, 255));
    ImGui::PushID(i);
    centre_in_row(header_height, line);
    show_in_sized_cell(columns[i].title);
    if (told)
      accessible_item(
          ImGui::GetID("##cabecalho"), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
          {.role = AccessibleRole::ColumnHeader, .name = columns[i].title, .parent = table, .row = -1, .column = i});
    ImGui::PopID();
    ImGui::PopStyleColor();
  }

  // Rows in a table get no item spacing: each is exactly its height.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()), row_height);
  while (clipper.Step()) {
    for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
      const StatsTableRow& row = rows[static_cast<size_t>(r)];
      ImGui::TableNextRow(0, row_height);
      ImGui::PushID(r);
      int column = 0;
      ImGui::TableSetColumnIndex(column);
      const ImVec2 start = ImGui::GetCursorScreenPos();
      if (ImGui::Selectable("##linha", r == stop.current(),
                            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
                                ImGuiSelectableFlags_AllowItemOverlap,
                            ImVec2(0, row_height)))
        stop.clicked(r);
      if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        double_clicked = static_cast<size_t>(r);
      }
      ImGui::SetCursorScreenPos(start);
      // Each cell under its own id: the cell labels share their widget name.
      // The texts sit in the middle of the row. A screen reader's click on
      // one is a double click on the row.
      auto cell = [&](std::string_view text, CellAlign align) {
        ImGui::PushID(column);
        centre_in_row(row_height, line);
        show_in_sized_cell(text, align);
        ImGui::PopID();
        if (told && accessible_cell(table, r, column, text, stop.cell_states(r, column)))
          double_clicked = static_cast<size_t>(r);
      };
      cell(row.first, CellAlign::Left);
      if (second_title) {
        ImGui::TableSetColumnIndex(++column);
        cell(row.second, CellAlign::Left);
      }
      ImGui::TableSetColumnIndex(++column);
      cell(format_size(row.size, unit), CellAlign::Right);
      ImGui::TableSetColumnIndex(++column);
      cell(format_size(row.allocated, unit), CellAlign::Right);
      ImGui::TableSetColumnIndex(++column);
      cell(format_count(row.files), CellAlign::Right);
      ImGui::TableSetColumnIndex(++column);
      const uint64_t value = stats_measure(row, metric);
      const float share = share_fraction(value, base);
      centre_in_row(row_height, px(kBarHeight));
      const std::string share_text = format_share(share);
      paint_share_bar(share, share_text, dark);
      if (told && accessible_cell(table, r, column, share_text, stop.cell_states(r, column)))
        double_clicked = static_cast<size_t>(r);
      ImGui::PopID();
    }
  }
  const ImRect frame = ImGui::GetCurrentTable()->OuterRect;
  ImGui::EndTable();
  stop.end(frame.Min, frame.Max,
           {.role = AccessibleRole::Table,
            .name = table_title(id),
            .rows = static_cast<int32_t>(rows.size()),
            .columns = count},
           dark);
  ImGui::PopStyleVar();
  return double_clicked;
}

}  // namespace tarnwick
