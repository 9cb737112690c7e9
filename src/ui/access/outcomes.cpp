#include "ui/access/outcomes.h"

#include "base/format.h"
#include "ui/panels/find_rows.h"
#include "ui/panels/home.h"
#include "ui/state/app_state.h"
#include "ui/state/view_tab.h"
#include "ui/views/duplicate_rows.h"

namespace tarnwick {
namespace {

// "3,9 KB em 3 arquivos e 4 pastas": the analysis's size, as the size mode's
// unit writes it, and its counts.
std::string totals_text(const AppState& state) {
  const auto tree = state.analysis->tree->read();
  return format_size(tree->size(0), state.unit) + " em " + format_count(tree->files(0)) + " arquivos e " +
         format_count(tree->folders(0)) + " pastas";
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
  const bool fresh = memory.seen && (open != memory.open || state.view_generation != memory.analysis);
  if (open && memory.seen && !scanning && (memory.scanning || fresh)) {
    const OpenAnalysis& analysis = *state.analysis;
    const std::string seconds = format_decimal(static_cast<double>(analysis.control->elapsed_ms.load()) / 1000.0, 1);
    // An analysis read from a file is opened, never concluded, even when it
    // replaced one that was still being scanned.
    if (fresh && (state.source_index || !memory.scanning))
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

  memory.seen = true;
  memory.open = open;
  memory.analysis = state.view_generation;
  memory.scanning = scanning;
  memory.find_runs = state.find.runs;
  memory.duplicates_found = state.duplicates.found;
  memory.recycle_ends = state.recycle_ends;
  memory.view = view;
  memory.file_page = file_page;
  return told;
}

}  // namespace tarnwick
