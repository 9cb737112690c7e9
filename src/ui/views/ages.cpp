#include <imgui.h>

#include <algorithm>

#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/views/chart_layout.h"
#include "ui/views/stats_pages.h"
#include "ui/views/stats_table.h"
#include "ui/views/views.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {

void ages_page(AppState& state, const Tree& tree, CommandQueue&) {
  constexpr float kNameWidth = 140;
  const std::string heading = age_heading(state.prefs.idade_data);
  text_label(heading, false, "##titulo");
  const auto stats = folder_stats_for_page(state, tree);
  if (!stats) return;
  const auto rows = age_table_rows(*stats, state.prefs.idade_faixas);
  uint64_t most = 0;
  for (const Totals& band : stats->age_bands) most = std::max(most, age_band_value(band, state.metric));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (size_t i = 0; i < stats->age_bands.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    // The name stays in its cell, cut with "…" (whole as hover text).
    const ImVec2 name_min = ImGui::GetCursorScreenPos();
    const float name_width = px(kNameWidth);
    ImGui::Dummy(ImVec2(name_width, px(18)));
    const std::string& name = rows[i].first;
    paint_elided_text(draw, name_min, ImVec2(name_min.x + name_width, name_min.y + px(18)), name,
                      ImGui::GetColorU32(ImGuiCol_Text), ImGui::GetFont());
    if (ImGui::IsItemHovered() && ImGui::CalcTextSize(name.data(), name.data() + name.size()).x > name_width)
      ImGui::SetTooltip("%s", name.c_str());
    ImGui::SameLine();
    const float width = std::max(ImGui::GetContentRegionAvail().x - px(150), px(60));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, px(16)));
    const uint64_t value = age_band_value(stats->age_bands[i], state.metric);
    if (most > 0) {
      const float share = static_cast<float>(std::min(1.0, double(value) / double(most)));
      const ChartColour c = chart_palette()[i % 10];
      if (share > 0)
        draw->AddRectFilled(min, ImVec2(min.x + share * width, min.y + px(16)), IM_COL32(c.r, c.g, c.b, c.a), px(3));
    }
    ImGui::SameLine();
    const std::string text = age_band_value_text(*stats, i, state.metric, state.unit);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    // To a screen reader a bar is its band and its value.
    if (accessibility_on())
      accessible_item(ImGui::GetID("##faixa"), name_min, ImGui::GetItemRectMax(),
                      {.role = AccessibleRole::Label, .name = name + ": " + text});
    ImGui::PopID();
  }
  ImGui::Dummy(px(0, 8));
  // The bands are few (twelve at most): where the bars leave too little
  // room, every row still shows once the page is scrolled down.
  build_extension_table("idades", "Idade", rows, nullptr, state.metric, state.unit, state.dark, rows.size(),
                        state.panel_keys);
}

}  // namespace tarnwick
