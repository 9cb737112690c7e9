// The export-format section and the pages of the group Exportação: the
// eight report formats and the e-mail draft.
#include <array>

#include "ui/dialogs/options_pages.h"
#include "ui/shell/fonts.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {

// Edits the given export options in place through radios, number fields and boxes, so the caller's
// options_for reference is what changes. The extension-list and largest-files boxes appear only
// when show_extras is set.
void export_format_section(ExportOptions& options, bool show_extras) {
  options_section_heading("Profundidade da exportação");
  options_radio("Somente o que está aberto na árvore", options.profundidade, ExportDepth::Visivel);
  options_radio("Árvore completa", options.profundidade, ExportDepth::Tudo);
  // The radio comes first, so choosing it enables the level in its own frame.
  options_radio("Até o nível", options.profundidade, ExportDepth::Nivel);
  ImGui::SameLine();
  // Greys the level field unless the depth is Nivel; the stored level is kept while greyed, so
  // switching back restores it.
  ImGui::BeginDisabled(options.profundidade != ExportDepth::Nivel);
  number_field("##nivel", options.nivel, {.range = {1, 100}, .width = 90, .name = "Até o nível"});
  ImGui::EndDisabled();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Somente pastas e arquivos com pelo menos");
  ImGui::SameLine();
  // The threshold accepts 0 to 100000000 and is shown with the MB suffix.
  number_field(
      "##minimo_mb", options.minimo_mb,
      {.range = {0, 100000000}, .suffix = " MB", .width = 150, .name = "Somente pastas e arquivos com pelo menos"});

  options_section_heading("Elementos exportados");
  options_radio("Somente pastas", options.conteudo, ExportContent::Pastas);
  options_radio("Pastas e item [arquivos]", options.conteudo, ExportContent::Agrupado);
  options_radio("Pastas e arquivos individuais", options.conteudo, ExportContent::Arquivos);

  options_section_heading("Informações incluídas");
  options_checkbox("Incluir título e data do relatório", options.resumo);
  options_checkbox("Incluir unidades (KB, MB, %)", options.unidades);
  if (show_extras) {
    options_checkbox("Incluir a lista de extensões", options.extensoes);
    options_checkbox("Incluir os maiores arquivos", options.maiores);
  }
}

void options_export_page(Preferences& prefs, ReportFormat format) {
  // Formats ordered no later than Html in ReportFormat get the extras; the switch then adds what
  // belongs to one format only.
  export_format_section(prefs.options_for(format), format <= ReportFormat::Html);
  switch (format) {
    case ReportFormat::Impressora:
      options_weak_label("A impressão abre o relatório no navegador, que mostra a janela de impressão.");
      break;
    case ReportFormat::Pdf:
      options_section_heading("Página");
      options_radio("Paisagem", prefs.pdf_paisagem, true);
      options_radio("Retrato", prefs.pdf_paisagem, false);
      break;
    case ReportFormat::Csv: {
      options_section_heading("Separador");
      // None when the stored separator matches no choice; then no radio shows as chosen, since an
      // empty optional compares unequal to every i.
      const std::optional<size_t> chosen = csv_separator_choice(prefs.csv_separador);
      const auto& choices = csv_separator_choices();
      for (size_t i = 0; i < choices.size(); ++i) {
        // Written only on a change: any other stored text stays until a choice is made.
        const FieldOutline outline;
        // All three radios share one accessible key, the address of prefs.csv_separador.
        const bool picked =
            radio_button(choices[i].caption, chosen == i, reinterpret_cast<AccessibleKey>(&prefs.csv_separador));
        if (picked && chosen != i) prefs.csv_separador = choices[i].stored;
      }
      break;
    }
    default: break;
  }
}

void options_email_page(Preferences& prefs) {
  options_section_heading("Conteúdo do e-mail");
  options_text_row("Para:", "##email_para", prefs.email_para, 360);
  options_text_row("Assunto:", "##email_assunto", prefs.email_assunto, 360);
  options_weak_label("%DATA% é trocado pela data do envio.");

  // The list offers the files (1 to 7); the printer shows as itself.
  static constexpr auto kFormats = [] {
    // Built at compile time from kReportFormats, skipping entry 0: with eight formats the list
    // holds seven captions, and list index i stands for format i + 1.
    std::array<const char*, kReportFormatCount - 1> captions{};
    for (size_t f = 1; f < kReportFormatCount; ++f) captions[f - 1] = kReportFormats[f].caption;
    return captions;
  }();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Formato do anexo:");
  ImGui::SameLine();
  // Format 0, which the list leaves out, gives -1, so no entry shows as current while the preview
  // still names it through email_format_caption.
  const int current = static_cast<int>(prefs.email_formato) - 1;
  // A pick returns the list index; adding 1 maps it back, so picking index 2 stores format 3.
  if (int picked = options_combo("##email_formato", email_format_caption(prefs.email_formato),
                                 {kFormats.data(), kFormats.size()}, current, "Formato do anexo:");
      picked >= 0)
    prefs.email_formato = static_cast<ReportFormat>(picked + 1);

  ImGui::Dummy(px(0, 6));
  options_label(
      "O aplicativo cria um rascunho com o relatório anexado e o abre no seu programa de e-mail. Você revisa e "
      "envia; nenhuma senha é pedida.");
}

}  // namespace tarnwick
