#include "mod.h"

#include "invariant.h"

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

AppState::AppState() = default;

AppState::~AppState() {
  // The job handles raise their own flags as they go; the scan is shared
  // with its thread and needs telling.
  if (analysis) cancel_scan(*analysis);
  if (splash) close_splash(*splash);
}

void show_message(AppState& state, std::string_view title, std::string_view text) {
  state.notice = Notice{std::string(title), std::string(text)};
}

void show_message_owned_text(AppState& state, std::string_view title, std::string&& text) {
  state.notice = Notice{std::string(title), std::move(text)};
}

bool refuse_while_recycling(AppState& state) {
  if (!state.recycle_job) return false;
  show_message(state, "Aguarde", "Espere a movimentação para a Lixeira terminar.");
  return true;
}

bool is_scanning(const AppState& state) { return state.analysis && !is_scan_done(*state.analysis); }

}  // namespace tarnwick
