// The commands that read or write files chosen by the user: reports, the
// printable page, e-mail drafts, index files, path lists, the comparison
// with a saved analysis, options files and the CSV list of chosen items.
//
// They run on the GUI thread behind the desktop's file chooser
// (`Toolkit::file_dialogs`; null answers "cancelled") and report every
// outcome as the pending notice. A command that needs a finished analysis
// says "Aguarde" before any dialog opens; cancelling a dialog ends the
// command silently; a failure leaves the open analysis, the preferences
// and any earlier file as they were.
#pragma once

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

// The folders a path list names, in file order: UTF-8 (invalid sequences
// as U+FFFD, leading byte-order marks skipped), one per line ("\n" or
// "\r\n"); of each line the part before the first ";" or TAB, trimmed,
// without the double quotes at its ends. A line is taken when it is an
// absolute path ("/...") of an existing folder that is not a link, holds
// no NUL, and names a folder not taken before; at most 50 are taken.
std::vector<std::string> read_path_list(std::string_view bytes);

// The comparison job's result, taken in the job step when it arrived: the
// Comparação view with its rows, or the notice of a file that could not be
// read. A comparison that was stopped or failed leaves the window as it was.
void take_comparison_result(AppState& state);

// Whether two root paths name the same place, compared component by
// component ("/dados/" and "/dados//" are "/dados").
bool same_root_path(std::string_view a, std::string_view b);

}  // namespace tarnwick
