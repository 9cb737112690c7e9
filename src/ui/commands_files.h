// The commands that read or write files chosen by the user: reports, the
// printable page, e-mail drafts, index files, path lists, the comparison
// with a saved analysis, options files and the CSV list of chosen items.
//
// They run on the GUI thread behind the desktop's file chooser
// (`Toolkit::file_dialogs`; null answers "cancelled") and report every
// outcome as the pending notice. Index files are written and read, and the
// comparison made, by jobs whose results the job step takes (Esc stops
// them). A command that needs a finished analysis
// says "Aguarde" before any dialog opens; cancelling a dialog ends the
// command silently; a failure leaves the open analysis, the preferences
// and any earlier file as they were.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// Carries out ExportReport, PrintReport, EmailDraft, SaveIndex, LoadIndex,
// ImportPathList, CompareWithSaved, ExportOptionsFile, ImportOptionsFile,
// RestoreDefaults and ExportListCsv; any other command is left alone.
void execute_file_command(AppState& state, Toolkit& toolkit, Command& command);

// A path list holds at most this many bytes.
inline constexpr size_t kPathListLimit = 1u << 20;
// At most this many folders are taken from one list.
inline constexpr size_t kPathListMaxFolders = 50;

// A line of a path list that was not taken, and why ("não encontrado",
// "não é uma pasta", ...).
struct PathListLine {
  size_t number = 0;  // from 1
  std::string text;   // the line's path as read (the system's bytes)
  std::string reason;
  bool operator==(const PathListLine&) const = default;
};

// What a path list gave.
struct PathList {
  std::vector<std::string> folders;    // in file order
  std::vector<PathListLine> left_out;  // in file order; blank lines are not listed
  // The first line not read because 50 folders were taken before it (a
  // line that names something, not a blank one); 0 when nothing was cut.
  size_t cut_at_line = 0;
};

// The folders a path list names: one per line ("\n" or "\r\n"), leading
// UTF-8 byte-order marks skipped; of each line the part before the first
// ";" or TAB, trimmed, without the double quotes at its ends. A line's bytes
// are the path as they stand (names that are not UTF-8 too). A line is taken
// when it is an absolute path ("/...") of an existing folder that is not a
// link, holds no NUL, and names a folder not taken before; at most 50 are
// taken.
PathList read_path_list(std::string_view bytes);

// The notice text that lists the lines left out (at most 20, then how many
// more) with their reasons, and says where the list was cut. Empty when
// nothing was left out or cut.
std::string path_list_left_out_text(const PathList& list);

// The results of the exports that have ended, taken in the job step: each
// raises its notice ("Exportação concluída" naming the file, or "Falha ao
// exportar" with why). A stopped export says nothing.
void take_export_results(AppState& state);

// The comparison job's result, taken in the job step when it arrived: the
// Comparação view with its rows, or the notice of a file that could not be
// read. A comparison that was stopped or failed leaves the window as it was.
void take_comparison_result(AppState& state);

// The results of saving and loading index files, taken in the job step
// when they arrived: a save's notice ("Análise salva", or "Não foi possível
// salvar" unless it was stopped); a loaded analysis replacing the open one
// in one step, or the notice of a file that could not be read. A load that
// was stopped or superseded leaves the window as it was; a loaded analysis
// that arrives while a move to the trash runs is refused ("Aguarde").
void take_index_file_results(AppState& state);

// Waits, at most `limit`, for a save under way to end: called when the
// window closes, so that a file the user asked for is not cut off.
void finish_saving(AppState& state, std::chrono::milliseconds limit);

// Whether two root paths name the same place, compared component by
// component ("/dados/" and "/dados//" are "/dados").
bool same_root_path(std::string_view a, std::string_view b);

}  // namespace tarnwick
