// The help window: the version line and the keyboard shortcuts.
#include <imgui.h>

#include <string>

#include "ui/dialogs/dialog_windows.h"
#include "ui/shell/fonts.h"
#include "ui/shell/version.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {

// The rows are built on the first call, and the same static vector is returned from then on.
// shortcut_table draws them in this order.
const std::vector<ShortcutRow>& shortcut_rows() {
  static const std::vector<ShortcutRow> rows{
      {"Ctrl+O", "Escolher pasta ou unidade"},
      {"F5", "Analisar de novo"},
      {"Ctrl+R", "Atualizar só a pasta aberta"},
      {"Esc", "Parar a varredura ou a busca"},
      {"↑ ↓", "Andar pela árvore de pastas"},
      {"→ ←", "Abrir ou fechar a pasta selecionada"},
      {"Alt+← / Alt+→ / Alt+↑", "Voltar, avançar, subir"},
      {"Delete", "Mover a seleção para a Lixeira (pede confirmação)"},
      {"Ctrl+F ou F3", "Buscar arquivos"},
      {"Ctrl ou Shift + clique", "Selecionar vários itens em uma lista"},
      {"Tab / Shift+Tab", "Passar entre os controles"},
      {"Ctrl + / Ctrl \u2212", "Aumentar ou diminuir a interface"},
  };
  return rows;
}

namespace {

void shortcut_table() {
  // When BeginTable returns false, EndTable must not be called, so it returns before the loop.
  if (!ImGui::BeginTable("atalhos", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) return;
  for (const ShortcutRow& row : shortcut_rows()) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // The pushed font applies only to the key column. It is popped before the next column, so the
    // action text keeps the current font.
    ImGui::PushFont(font_of_size(kBodySize, true));
    ImGui::TextUnformatted(row.key);
    ImGui::PopFont();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(row.action);
    // To a screen reader a row is one label: the keys, then what they do.
    if (accessibility_on()) {
      const std::string line = std::string(row.key) + ": " + row.action;
      // The accessible item takes its ID from the key text and spans the rect of the action text
      // just drawn. For example, the row reads "F5: Analisar de novo".
      accessible_item(ImGui::GetID(row.key), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                      {.role = AccessibleRole::Label, .name = line});
    }
  }
  ImGui::EndTable();
}

}  // namespace

// close is only ever set to true here, when "Fechar" is pressed; it is never cleared.
void help_about_body(bool& close) {
  ImGui::PushFont(font_of_size(kHeadingSize));
  // The heading joins the program name with kProgramVersion and is drawn in the heading font
  // pushed just above.
  const std::string heading = std::string("Tarnwick ") + kProgramVersion;
  text_label(heading);
  ImGui::PopFont();
  text_label("Veja o que ocupa espaço no disco: escolha uma pasta, navegue pela árvore e use as abas.", true);
  ImGui::Dummy(px(0, 6));
  shortcut_table();
  ImGui::Dummy(px(0, 6));
  text_label("Atalhos simbólicos e junções não são seguidos, para nada ser contado duas vezes.", true);
  if (push_button("Fechar")) close = true;
}

}  // namespace tarnwick
