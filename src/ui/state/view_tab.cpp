// The table of the view tabs, in ViewTab's order.
#include "ui/state/view_tab.h"

#include "base/invariant.h"

namespace tarnwick {
namespace {

constexpr std::array<ViewTabInfo, kViewTabCount> kViewTabs{{
    {"Gráfico", ViewTab::Grafico, "grafico"},
    {"Detalhes", ViewTab::Detalhes, "detalhes"},
    {"Extensões", ViewTab::Extensoes, "extensoes"},
    {"Usuários", ViewTab::Usuarios, "proprietarios"},
    {"Idade dos arquivos", ViewTab::Idade, "idade"},
    {"Arquivos principais", ViewTab::Maiores, "maiores"},
    {"Histórico", ViewTab::Historico, "historico"},
    {"Buscar", ViewTab::Buscar, "buscar"},
    {"Duplicados", ViewTab::Duplicados, "duplicados"},
    {"Comparação", ViewTab::Comparacao, "comparacao"},
}};
static_assert(
    [] {
      for (size_t i = 0; i < kViewTabCount; ++i)
        if (static_cast<size_t>(kViewTabs[i].value) != i) return false;
      return true;
    }(),
    "each row of kViewTabs stands at its tab's value");

}  // namespace

const std::array<ViewTabInfo, kViewTabCount>& view_tabs() { return kViewTabs; }

const ViewTabInfo& view_tab_info(ViewTab view) {
  const size_t index = static_cast<size_t>(view);
  invariant(index < kViewTabCount, "a view tab in range");
  return kViewTabs[index];
}

std::optional<ViewTab> view_tab_by_id(std::string_view id) {
  for (const ViewTabInfo& tab : kViewTabs)
    if (id == tab.id) return tab.value;
  return std::nullopt;
}

}  // namespace tarnwick
