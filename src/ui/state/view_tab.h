// The ten views of the central area, with the identifiers the command line
// names them by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

// `Count` is no view, only their number: a view added above it without its
// row in the table (view_tab.cpp) fails to build.
enum class ViewTab : uint8_t {
  Grafico = 0,
  Detalhes = 1,
  Extensoes = 2,
  Usuarios = 3,
  Idade = 4,
  Maiores = 5,
  Historico = 6,
  Buscar = 7,
  Duplicados = 8,
  Comparacao = 9,
  Count,
};
struct ViewTabInfo {
  const char* title;
  ViewTab value;
  const char* id;  // what --aba names
  uint8_t icon;    // of the tab strip (icons.h)
};
inline constexpr size_t kViewTabCount = static_cast<size_t>(ViewTab::Count);
const std::array<ViewTabInfo, kViewTabCount>& view_tabs();
const ViewTabInfo& view_tab_info(ViewTab view);
// Exact, case-sensitive comparison with the identifiers.
std::optional<ViewTab> view_tab_by_id(std::string_view id);

}  // namespace tarnwick
