// The table of the view tabs, in ViewTab's order.
#include "ui/state/view_tab.h"

#include "base/invariant.h"

namespace tarnwick {
namespace {

constexpr auto kViewTabs = std::to_array<ViewTabInfo>({
    {"Gráfico", ViewTab::Grafico, "grafico", 16},
    {"Detalhes", ViewTab::Detalhes, "detalhes", 17},
    {"Extensões", ViewTab::Extensoes, "extensoes", 18},
    {"Usuários", ViewTab::Usuarios, "proprietarios", 19},
    {"Idade dos arquivos", ViewTab::Idade, "idade", 20},
    {"Arquivos principais", ViewTab::Maiores, "maiores", 21},
    {"Histórico", ViewTab::Historico, "historico", 22},
    {"Buscar", ViewTab::Buscar, "buscar", 13},
    {"Duplicados", ViewTab::Duplicados, "duplicados", 14},
    {"Comparação", ViewTab::Comparacao, "comparacao", 38},
});
static_assert(kViewTabs.size() == kViewTabCount, "one row of kViewTabs per view");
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
