// The pages of the groups Digitalizar (Geral, Filtro) and Sistema
// (Aplicativo, Menu de contexto). The texts edited here become lists, and
// the file-manager entries are written, only when the dialog applies.
#include <array>
#include <string>

#include "ui/dialogs/options_pages.h"
#include "ui/shell/fonts.h"

namespace tarnwick {

void options_scan_page(Preferences& prefs) {
  options_section_heading("Precisão da análise");
  options_checkbox("Contar uma única vez arquivos com vários nomes (hard links)", prefs.hardlinks);
  options_checkbox("Incluir arquivos e pastas ocultos", prefs.incluir_ocultos);
  options_weak_label("Atalhos simbólicos e junções nunca são seguidos.");

  options_section_heading("Estatísticas");
  options_checkbox("Mostrar o proprietário na lista de Detalhes", prefs.coluna_proprietario);

  options_section_heading("Notificações");
  options_checkbox("Mostrar os locais não lidos ao terminar a análise", prefs.erros_ao_terminar);
}

void options_filter_page(OptionsDialogState& dialog) {
  options_section_heading("Excluir da análise");
  options_label("Uma máscara por linha. Sem barra vale para o nome; com barra, para o caminho inteiro.");
  static constexpr std::array<const char*, 3> kExcludeHint{"*.tmp", "node_modules", "/var/cache*"};
  options_multiline("##excluir", dialog.exclude_text, 6, kExcludeHint);

  options_section_heading("Incluir somente estes arquivos");
  static constexpr std::array<const char*, 1> kIncludeHint{"*.jpg (vazio = todos)"};
  options_multiline("##incluir", dialog.include_text, 4, kIncludeHint);
}

void options_application_page(bool elevated, OptionsDialogState& dialog, CommandQueue& queue) {
  Preferences& prefs = dialog.prefs;
  options_section_heading("Iniciar como administrador");
  options_checkbox("Sempre iniciar este aplicativo como administrador", prefs.sempre_admin);
  options_weak_label(
      "O sistema pede a senha de administrador (pkexec) a cada abertura. Se você recusar, o aplicativo abre "
      "normalmente.");
  if (elevated) {
    options_label("Você já está usando o aplicativo como administrador.");
  } else {
    if (push_button("Reiniciar agora como administrador")) queue.push_back(RestartAsAdmin{});
  }

  options_section_heading("Ao iniciar o aplicativo");
  // The choices come first, so choosing the paths enables them in its own frame.
  options_radio("Não fazer nada", prefs.ao_iniciar, StartAction::Nada);
  options_radio("Analisar o mesmo local da última vez", prefs.ao_iniciar, StartAction::Ultima);
  options_radio("Sempre analisar estes caminhos", prefs.ao_iniciar, StartAction::Caminhos);
  const std::string paths_label = "Caminhos (um por linha, até " + std::to_string(kMaxStartPaths) + "):";
  options_label(paths_label.c_str());
  ImGui::BeginDisabled(prefs.ao_iniciar != StartAction::Caminhos);
  options_multiline("##caminhos", dialog.start_paths_text, 4);
  ImGui::EndDisabled();
  options_checkbox("Mostrar Primeiros passos no início", prefs.inicio);
}

void options_context_menu_page(OptionsDialogState& dialog) {
  options_section_heading("Menu de contexto do gerenciador de arquivos");
  options_checkbox("Mostrar Tarnwick no menu de contexto do gerenciador de arquivos do usuário atual",
                   dialog.verbs_now[static_cast<size_t>(ExplorerVerb::Analyse)]);
  options_checkbox("Mostrar a busca de arquivos do Tarnwick no menu de contexto do usuário atual",
                   dialog.verbs_now[static_cast<size_t>(ExplorerVerb::Search)]);
  ImGui::Dummy(px(0, 8));
  options_weak_label(
      "Aparece ao clicar com o botão direito em uma pasta ou no fundo de uma pasta aberta, no Dolphin (KDE) e no "
      "Nemo (Cinnamon).");
  options_weak_label("O menu aponta para este programa neste local. Se você usar outra cópia, ative de novo por ela.");
}

}  // namespace tarnwick
