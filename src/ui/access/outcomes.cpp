#include "ui/access/outcomes.h"

#include "base/format.h"
#include "base/saturating.h"
#include "ui/panels/find_rows.h"
#include "ui/panels/home.h"
#include "ui/state/app_state.h"
#include "ui/state/view_tab.h"
#include "ui/views/duplicate_rows.h"

namespace tarnwick {
namespace {

// "1 arquivo", "3 arquivos".
std::string count_of(uint64_t count, std::string_view one, std::string_view many) {
  return format_count(count) + " " + std::string(count == 1 ? one : many);
}

// The analysis's total in the size mode shown, as the tree's root row gives
// it, with its counts: "3,9 KB em 3 arquivos e 4 pastas" (Tamanho), "8 KB de
// espaço alocado em 3 arquivos e 4 pastas" (Espaço alocado), "3 arquivos e 4
// pastas" (Arquivos). Porcentagem shows each item's share of the allocated
// space, and the root's own share is always 100 %: what a listener needs is
// the whole those shares are of, the allocated total.
std::string totals_text(const AppState& state) {
  const auto tree = state.analysis->tree->read();
  const std::string counts =
      count_of(tree->files(0), "arquivo", "arquivos") + " e " + count_of(tree->folders(0), "pasta", "pastas");
  switch (state.metric) {
    case SizeMetric::Tamanho:
      return format_size(tree->size(0), state.unit) + " em " + counts;
    case SizeMetric::Alocado:
    case SizeMetric::Porcentagem:
      return format_size(tree->allocated(0), state.unit) + " de espaço alocado em " + counts;
    case SizeMetric::Arquivos:
      break;
  }
  return counts;
}

// "Proprietários calculados: 3 proprietários em 120 arquivos.": the rows the
// Usuários table now lists ("Não identificado" among them), and the files
// they hold.
std::string owners_text(const std::vector<OwnerTotal>& owners) {
  uint64_t files = 0;
  for (const OwnerTotal& owner : owners) files = saturating_add(files, owner.totals.files);
  if (owners.empty()) return "Proprietários calculados: nenhum arquivo na pasta.";
  return "Proprietários calculados: " + count_of(owners.size(), "proprietário", "proprietários") + " em " +
         count_of(files, "arquivo", "arquivos") + ".";
}

// "2 itens movidos para a Lixeira.", with the items that stayed: their
// reasons come in a message box.
std::string move_text(size_t moved, size_t failed) {
  std::string text = moved == 0   ? "Nenhum item foi movido para a Lixeira."
                     : moved == 1 ? "1 item movido para a Lixeira."
                                  : format_count(moved) + " itens movidos para a Lixeira.";
  if (failed == 1)
    text += " 1 item não foi movido.";
  else if (failed > 1)
    text += " " + format_count(failed) + " itens não foram movidos.";
  return text;
}

}  // namespace

std::vector<std::string> outcomes_to_tell(OutcomeMemory& memory, const AppState& state) {
  std::vector<std::string> told;
  const uint8_t view = static_cast<uint8_t>(state.view);
  if (memory.seen && view != memory.view) told.push_back(std::string(view_tab_info(state.view).title));
  // The recent analyses are the page's own list as it opens; the other side
  // pages open on a choice.
  const uint8_t file_page = state.file_menu;
  if (memory.seen && file_page != memory.file_page && file_page >= 1 && file_page < kFileMenuSidePages)
    told.push_back(file_menu_side_heading(file_page));
  const bool open = state.analysis.has_value();
  const bool scanning = open && !is_scan_done(*state.analysis);
  // An analysis open at the first frame is news: it started with the
  // window (a folder on the command line, the start paths of the options).
  const bool fresh = open != memory.open || state.view_generation != memory.analysis;
  if (open && !scanning && (memory.scanning || fresh)) {
    const OpenAnalysis& analysis = *state.analysis;
    const std::string seconds = format_decimal(static_cast<double>(analysis.control->elapsed_ms.load()) / 1000.0, 1);
    // An analysis read from a file is opened, never concluded, even when it
    // replaced one that was still being scanned. A scan is concluded also
    // when no frame saw it run: a small folder given on the command line is
    // read before the window's first frame.
    if (state.source_index)
      told.push_back("Análise aberta: " + totals_text(state) + ".");
    else if (is_scan_cancelled(analysis))
      told.push_back("Varredura interrompida: totais incompletos. " + totals_text(state) + ".");
    else
      told.push_back("Análise concluída em " + seconds + " s: " + totals_text(state) + ".");
  }
  if (memory.seen && state.recycle_ends != memory.recycle_ends)
    told.push_back(move_text(state.recycle_moved, state.recycle_failed));
  if (memory.seen && state.find.runs != memory.find_runs && state.find.result)
    told.push_back(find_count_line(*state.find.result, state.unit));
  // A search's result, not the same groups repaired after a move or refresh.
  if (memory.seen && state.duplicates.found != memory.duplicates_found && state.duplicates.result)
    told.push_back(duplicates_summary(*state.duplicates.result, state.duplicates.marks.unreadable));
  if (memory.seen && state.users.computed != memory.owners_computed && state.users.owners.result)
    told.push_back(owners_text(*state.users.owners.result));
  if (memory.seen && state.unselected_presses != memory.unselected_presses) told.push_back("Nenhum item selecionado.");

  memory.seen = true;
  memory.open = open;
  memory.analysis = state.view_generation;
  memory.scanning = scanning;
  memory.find_runs = state.find.runs;
  memory.duplicates_found = state.duplicates.found;
  memory.owners_computed = state.users.computed;
  memory.recycle_ends = state.recycle_ends;
  memory.unselected_presses = state.unselected_presses;
  memory.view = view;
  memory.file_page = file_page;
  return told;
}

}  // namespace tarnwick
