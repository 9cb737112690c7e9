// The program's two entries in the file managers' context menus of folders
// and folder backgrounds: "Analisar com Tarnwick" opens the program on the
// folder, "Buscar arquivos com Tarnwick" opens it there in the Buscar view.
//
// Each entry lives in the user's own data folder ($XDG_DATA_HOME, else
// ~/.local/share) as one file per file manager and place: a KDE service menu
// and two Nemo actions (folders, and the background of an open folder), with
// the program's icon that they name (icons/hicolor/256x256/apps/tarnwick.png
// in the same folder, shared by both verbs). They need no administrator
// rights, and nothing makes the program the default application for
// folders. GUI thread only (the options dialog).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/atomic_file.h"

namespace tarnwick {

enum class ExplorerVerb : uint8_t { Analyse = 0, Search = 1 };

// The calls behind writing and removing the entries, replaceable in tests so
// that any one of them can be made to fail.
struct VerbOps {
  Result<std::string, std::string> (*program_path)();  // the program the entries run
  FileOps files;                                       // writes each file atomically
  int (*mkdir)(const char* path, mode_t mode);
  int (*chmod)(const char* path, mode_t mode);
  int (*unlink)(const char* path);
};
const VerbOps& system_verb_ops();

// Installs (writes the icon, then every file of the verb) or removes (deletes
// them, and the icon with the last verb; files already gone are fine) one
// verb; the other verb is left as it is. The first failure ends the call and
// what was written before it stays. Errors: "não foi possível localizar o
// programa", or "não foi possível gravar {file}: {reason}" or "não foi
// possível remover {file}: {reason}" naming the file and the system's reason
// (io_error_text).
Result<Ok, std::string> set_explorer_verbs(ExplorerVerb verb, bool install, const VerbOps& ops = system_verb_ops());

// True only when every file of the verb is there and runs this program (an
// entry written by a program since moved or renamed does not count). Never
// fails: anything unreadable counts as not installed.
bool explorer_verbs_installed(ExplorerVerb verb, const VerbOps& ops = system_verb_ops());

// One argument as a desktop-entry command line writes it: in double quotes
// with ", `, $ and \ escaped when it holds anything but plain characters,
// and every % doubled (the field-code escape).
std::string quote_exec_argument(std::string_view arg);

}  // namespace tarnwick
