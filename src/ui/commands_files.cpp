#include "commands_files.h"

namespace tarnwick {

// No file command has an effect yet.
void execute_file_command(AppState&, Toolkit&, Command&) {}

}  // namespace tarnwick
