/*
 * Builds the plain data behind the file menu and the first-steps window without toolkit calls: the
 * column's entries, each side page's entries and heading, the task table and the list height rule.
 * Three helpers make every entry, each setting only one of a separator flag, a command or a side
 * page. Side page numbers 1 to 4 in the column match the cases of file_menu_side_entries and
 * file_menu_side_heading; page 0 is the recent list. home.cpp draws these and turns a choice into
 * a queued command or a page switch.
 */
#include <algorithm>

#include "ui/dialogs/options_dialog.h"
#include "ui/panels/home.h"

namespace tarnwick {

// [SECTION] File menu page

namespace {

FileMenuEntry separator() {
  FileMenuEntry e;
  e.separator = true;
  return e;
}
// acts and opens each leave the other optional empty, which file_menu_entries_list relies on to
// tell a command entry from a page opener.
FileMenuEntry acts(uint8_t icon, std::string caption, bool enabled, Command command) {
  FileMenuEntry e;
  e.icon = icon;
  e.caption = std::move(caption);
  e.enabled = enabled;
  e.command = std::move(command);
  return e;
}
FileMenuEntry opens(uint8_t icon, std::string caption, bool enabled, uint8_t page) {
  FileMenuEntry e;
  e.icon = icon;
  e.caption = std::move(caption);
  e.enabled = enabled;
  e.side_page = page;
  return e;
}

// Options pages the side pages open.
constexpr uint8_t kOptionsCsvPage = options_format_page(ReportFormat::Csv);
constexpr uint8_t kOptionsPrintPage = options_format_page(ReportFormat::Impressora);

}  // namespace

// Entries needing a finished scan are disabled while scanning or with nothing open; Exportação
// also asks for `open`, which `finished` already implies as the panel computes it.
std::vector<FileMenuEntry> file_menu_entries(bool finished, bool open) {
  return {
      acts(0, "Selecionar pasta ou unidade", true, ChooseFolder{}),
      acts(37, "Importar caminhos de análise de um arquivo", true, ImportPathList{}),
      separator(),
      acts(36, "Carregar análise de um arquivo de índice", true, LoadIndex{}),
      acts(35, "Salvar a análise em um arquivo de índice", finished, SaveIndex{}),
      opens(38, "Comparar a análise atual", finished, 1),
      separator(),
      acts(39, "Enviar por e-mail", finished, EmailDraft{}),
      opens(12, "Exportação", finished && open, 2),
      opens(40, "Imprimir relatório", finished, 3),
      separator(),
      opens(15, "Opções", true, 4),
      acts(34, "Sobre", true, ShowHelp{}),
      separator(),
      acts(5, "Sair", true, Exit{}),
  };
}

std::vector<FileMenuEntry> file_menu_side_entries(uint8_t page, const RecentList& recent) {
  std::vector<FileMenuEntry> entries;
  switch (page) {
    case 0:
      // One entry per recent path, in the list's order; an empty list gives an empty page, which
      // the panel replaces with a placeholder line.
      for (const std::string& path : recent) entries.push_back(acts(0, path, true, Analyze{path}));
      break;
    case 1:
      entries.push_back(acts(36, "Com um arquivo de índice salvo antes…", true, CompareWithSaved{}));
      break;
    case 2:
      // Row 0 of kReportFormats is skipped; each other row becomes its caption followed by "
      // (.extension)", so a row with extension csv ends in " (.csv)".
      for (size_t f = 1; f < kReportFormatCount; ++f) {
        const ReportFormatRow& row = kReportFormats[f];
        entries.push_back(
            acts(12, std::string(row.caption) + " (." + row.extension + ")", true, ExportReport{row.format}));
      }
      entries.push_back(separator());
      entries.push_back(acts(15, "Opções de exportação…", true, OpenOptions{kOptionsCsvPage}));
      break;
    case 3:
      entries.push_back(acts(40, "Imprimir a pasta selecionada…", true, PrintReport{}));
      entries.push_back(acts(15, "Opções de impressão…", true, OpenOptions{kOptionsPrintPage}));
      break;
    case 4:
      entries.push_back(acts(15, "Abrir as opções…", true, OpenOptions{0}));
      entries.push_back(acts(35, "Exportar as opções para um arquivo…", true, ExportOptionsFile{}));
      entries.push_back(acts(36, "Importar opções de um arquivo…", true, ImportOptionsFile{}));
      entries.push_back(acts(4, "Restaurar as opções padrão", true, RestoreDefaults{}));
      break;
    default:
      break;
  }
  return entries;
}

const char* file_menu_side_heading(uint8_t page) {
  switch (page) {
    case 0: return "Analisados recentemente";
    case 1: return "Comparar a análise atual";
    case 2: return "Exportar a pasta selecionada";
    case 3: return "Imprimir relatório";
    case 4: return "Opções";
    default: return "";
  }
}

// [SECTION] First steps

const std::vector<std::vector<FirstStepsTask>>& first_steps_tasks() {
  // Built once on first call; ids 0 to 7 are unique, as the task list uses them both as toolkit
  // IDs and as RunTask payloads.
  static const std::vector<std::vector<FirstStepsTask>> tasks{
      {{0, 0, "Analisar o espaço em disco e exportar um relatório"},
       {1, 21, "Mostrar os 100 maiores arquivos"},
       {2, 18, "Mostrar estatísticas sobre tipos de arquivo"},
       {3, 19, "Mostrar estatísticas sobre os proprietários dos arquivos"}},
      {{4, 14, "Encontrar arquivos duplicados"},
       {5, 28, "Encontrar arquivos muito antigos"},
       {6, 29, "Encontrar arquivos muito grandes"}},
      {{7, 30, "Localizar arquivos temporários"}},
  };
  return tasks;
}

float first_steps_list_height(float content, float window_height, float zoom) {
  // At zoom 1 and window 300: max(130, 160) = 160, so 360 of content shows in 160 and scrolls; at
  // zoom 1.5 and window 900: max(645, 240) = 645, so content up to 645 shows whole.
  return std::min(content, std::max(window_height - 170.0f * zoom, 160.0f * zoom));
}

}  // namespace tarnwick
