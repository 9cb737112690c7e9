#include "options_dialog.h"

#include <algorithm>

#include "text.h"

namespace tarnwick {
namespace {

constexpr std::array<OptionsPage, kOptionsPageCount> kPages{{
    {"Ver", "Exibir", "exibir",
     "tema escuro claro modo simples especialista linha compacta azul comprimidos vermelho negrito data usuário "
     "custo recentes idioma",
     42, 0},
    {"Ver", "Árvore de pastas", "arvore", "arquivos individuais barras cor dicas expandir", 11, 1},
    {"Ver", "Grupos de arquivos", "grupos", "extensões grupo", 18, 2},
    {"Ver", "Idade dos arquivos", "idades", "faixas intervalos data modificação acesso criação", 20, 3},
    {"Ver", "Gráficos", "graficos", "pizza barras mapa legenda rótulos espaço livre", 16, 4},
    {"Ver", "Arquivos principais", "principais", "maiores quantidade", 21, 5},
    {"Digitalizar", "Geral", "geral", "hard links ocultos proprietário erros", 15, 6},
    {"Digitalizar", "Filtro", "filtro", "excluir incluir máscara", 13, 7},
    {"Exportação", "Impressora", "impressora", "imprimir", 40, 8},
    {"Exportação", "PDF", "pdf", "paisagem retrato", 12, 9},
    {"Exportação", "Excel", "excel", "xlsx planilha", 12, 10},
    {"Exportação", "HTML", "html", "página", 12, 11},
    {"Exportação", "CSV", "csv", "separador", 12, 12},
    {"Exportação", "SQLite", "sqlite", "banco de dados", 12, 13},
    {"Exportação", "Texto", "texto", "txt", 12, 14},
    {"Exportação", "XML", "xml", "xml", 12, 15},
    {"Exportação", "E-mail", "email", "destinatário assunto anexo", 39, 16},
    {"Sistema", "Aplicativo", "aplicativo", "administrador iniciar inicialização primeiros passos", 42, 17},
    {"Sistema", "Menu de contexto", "menu-contexto", "explorer explorador botão direito", 43, 18},
}};

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

}  // namespace

const std::array<OptionsPage, kOptionsPageCount>& options_pages() { return kPages; }

std::optional<uint8_t> options_page_by_id(std::string_view id) {
  for (const OptionsPage& page : kPages)
    if (id == page.id) return page.index;
  return std::nullopt;
}

OptionsDialogState open_options_dialog(const Preferences& prefs, uint8_t page, const VerbOps& ops) {
  OptionsDialogState state;
  state.prefs = clone_preferences(prefs);
  state.exclude_text = join_lines(prefs.filtro_excluir);
  state.include_text = join_lines(prefs.filtro_incluir);
  state.start_paths_text = join_lines(prefs.caminhos_iniciais);
  for (ExplorerVerb verb : {ExplorerVerb::Analyse, ExplorerVerb::Search}) {
    const size_t i = static_cast<size_t>(verb);
    state.verbs_now[i] = state.verbs_at_open[i] = explorer_verbs_installed(verb, ops);
  }
  state.page = std::min<uint8_t>(page, kOptionsPageCount - 1);
  return state;
}

std::vector<std::string> parse_text_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : split_lf_lines(text)) {
    std::string entry(strip_quotes(trim_unicode(line)));
    std::erase(entry, '|');
    if (!entry.empty()) lines.push_back(std::move(entry));
  }
  return lines;
}

}  // namespace tarnwick
