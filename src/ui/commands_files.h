// The commands that read or write files: reports, the printable report, the
// e-mail draft, index files, path lists, the comparison with a saved
// analysis, options files and the CSV list (variants 15-21, 24-26 and 30).
#pragma once

#include "commands.h"

namespace tarnwick {

// Carries out one of those commands; any other variant does nothing. File
// dialogs go through `toolkit.file_dialogs` (null: every dialog cancelled).
void execute_file_command(AppState& state, Toolkit& toolkit, Command& command);

}  // namespace tarnwick
