// The commands that read or write files chosen by the user: reports, the
// printable page, e-mail drafts, index files, path lists, the comparison
// with a saved analysis, options files and the CSV list of chosen items.
//
// They run on the GUI thread behind the desktop's file chooser
// (`Toolkit::file_dialogs`; null answers "cancelled") and report every
// outcome as the pending notice. Index files are written and read, reports
// and lists exported, path lists checked and the comparison made by jobs
// whose results the job step takes (Esc stops them). A command that needs a finished analysis
// says "Aguarde" before any dialog opens; cancelling a dialog ends the
// command silently; a failure leaves the open analysis, the preferences
// and any earlier file as they were.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "ui/commands/commands.h"
#include "ui/jobs/path_list_job.h"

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

// The folders a path list names: one per line ("\n" or "\r\n"), leading
// UTF-8 byte-order marks skipped; of each line the part before the first
// ";" or TAB, trimmed, without the double quotes at its ends. A line's bytes
// are the path as they stand (names that are not UTF-8 too). A line must be
// an absolute path ("/...") holding no NUL; it is judged, and taken, in the
// folded form the analysis reads ("." and ".." and repeated or trailing "/"
// folded, links not followed), and is taken when that names an existing
// folder that is not a link, and neither repeats a folder taken nor lies
// inside one (see RootSet); a folder taken before that lies inside it is
// let go, and its line listed as left out. At most 50 are taken, in file
// order. A raised `cancel` (looked at each line) ends the reading early.
PathList read_path_list(std::string_view bytes, const std::atomic<bool>* cancel = nullptr);

// The notice text that lists the lines left out (at most 20, then how many
// more) with their reasons, each quoted up to 200 bytes (then "…"), and
// says where the list was cut. Empty when nothing was left out or cut.
std::string path_list_left_out_text(const PathList& list);

// The notice texts a file command and its job share: where a file was
// saved ("Arquivo salvo em:\n{path}"), and a failure that names the file it
// concerns ("{path}:\n{reason}").
std::string saved_in(const std::string& path);
std::string failed_on(const std::string& path, std::string_view reason);
// The reason of a file not written when its writer ended without saying why.
inline constexpr std::string_view kCutShortText = "a gravação parou antes do fim, e o arquivo não foi gravado";

// Whether two root paths name the same place, compared component by
// component ("/dados/" and "/dados//" are "/dados").
bool same_root_path(std::string_view a, std::string_view b);

}  // namespace tarnwick
