#include "views/stats_table.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "fonts.h"
#include "widgets.h"

namespace tarnwick {

std::optional<size_t> build_extension_table(const char* id, const char* first_title,
                                            std::span<const StatsTableRow> rows, const char* second_title,
                                            SizeMetric metric, SizeUnit unit, bool dark) {
  const double base = stats_base(rows, metric);
  struct Column {
    const char* title;
    float width, minimum;
  };
  std::vector<Column> columns{{first_title, 200, 80}};
  if (second_title) columns.push_back({second_title, 190, 60});
  columns.push_back({"Tamanho", 95, 60});
  columns.push_back({"Alocado", 95, 60});
  columns.push_back({"Arquivos", 95, 60});
  columns.push_back({"% do total", 0, 110});
  const int count = static_cast<int>(columns.size());

  std::optional<size_t> double_clicked;
  const ImVec2 outer(0, std::max(1.0f, ImGui::GetContentRegionAvail().y));
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY |
                                ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_NoSavedSettings;
  if (!ImGui::BeginTable(id, count, flags, outer)) return std::nullopt;
  for (int i = 0; i < count; ++i) {
    const bool last = i == count - 1;
    ImGui::TableSetupColumn(columns[i].title,
                            last ? ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoResize |
                                       ImGuiTableColumnFlags_NoClip
                                 : ImGuiTableColumnFlags_WidthFixed,
                            columns[i].width);
  }
  ImGui::TableSetupScrollFreeze(0, 1);
  // The table helper has one minimum width for all columns: hold each
  // column's own minimum against the widths of the previous frame.
  if (ImGuiTable* table = ImGui::GetCurrentTable(); table && table->InstanceCurrent == 0 && !table->IsLayoutLocked) {
    for (int i = 0; i < count - 1; ++i) {
      const ImGuiTableColumn& column = table->Columns[i];
      if (column.WidthRequest > 0 && column.WidthRequest < columns[i].minimum) {
        ImGui::TableSetColumnWidth(i, columns[i].minimum);
      }
    }
  }

  const Palette& colours = palette(dark);
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, 24);
  for (int i = 0; i < count; ++i) {
    ImGui::TableSetColumnIndex(i);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(colours.strong_text.r, colours.strong_text.g, colours.strong_text.b, 255));
    ImGui::PushID(i);
    show_in_sized_cell(columns[i].title);
    ImGui::PopID();
    ImGui::PopStyleColor();
  }

  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()), 23 + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
      const StatsTableRow& row = rows[static_cast<size_t>(r)];
      ImGui::TableNextRow(0, 23);
      ImGui::PushID(r);
      int column = 0;
      ImGui::TableSetColumnIndex(column);
      const ImVec2 start = ImGui::GetCursorScreenPos();
      ImGui::Selectable("##linha", false,
                        ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
                            ImGuiSelectableFlags_AllowItemOverlap,
                        ImVec2(0, 23));
      if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        double_clicked = static_cast<size_t>(r);
      }
      ImGui::SetCursorScreenPos(start);
      // Each cell under its own id: the cell labels share their widget name.
      auto cell = [&](std::string_view text, CellAlign align) {
        ImGui::PushID(column);
        show_in_sized_cell(text, align);
        ImGui::PopID();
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
      paint_share_bar(share, format_share(share), dark);
      ImGui::PopID();
    }
  }
  ImGui::EndTable();
  return double_clicked;
}

}  // namespace tarnwick
