// The executors of the command groups, one file each; dispatched by
// execute_command (commands.cpp). Each runs one command to its end.
#pragma once

#include "ui/commands/commands.h"

namespace tarnwick {

// The services in force for this state.
const CommandOps& command_ops(const AppState& state);

// commands_analysis.cpp
// Asks for a folder with the picker and starts its analysis; false when the
// picker was cancelled (or there is none).
bool choose_and_analyze(AppState& state, Toolkit& toolkit);
void run_command(AppState& state, Toolkit& toolkit, ChooseFolder& command);
void run_command(AppState& state, Toolkit& toolkit, Analyze& command);
void run_command(AppState& state, Toolkit& toolkit, AnalyzeAgain& command);
void run_command(AppState& state, Toolkit& toolkit, Stop& command);
void run_command(AppState& state, Toolkit& toolkit, TogglePause& command);
void run_command(AppState& state, Toolkit& toolkit, CloseAnalysis& command);

// commands_navigation.cpp
void run_command(AppState& state, Toolkit& toolkit, Navigate& command);
void run_command(AppState& state, Toolkit& toolkit, Back& command);
void run_command(AppState& state, Toolkit& toolkit, Forward& command);
void run_command(AppState& state, Toolkit& toolkit, Up& command);
void run_command(AppState& state, Toolkit& toolkit, ExpandToLevel& command);
void run_command(AppState& state, Toolkit& toolkit, SelectView& command);

// commands_items.cpp
void run_command(AppState& state, Toolkit& toolkit, ShowInExplorer& command);
void run_command(AppState& state, Toolkit& toolkit, OpenItem& command);
void run_command(AppState& state, Toolkit& toolkit, CopyPaths& command);
void run_command(AppState& state, Toolkit& toolkit, MoveToRecycleBin& command);
void run_command(AppState& state, Toolkit& toolkit, RefreshFolder& command);

// commands_app.cpp
void run_command(AppState& state, Toolkit& toolkit, OpenOptions& command);
void run_command(AppState& state, Toolkit& toolkit, ApplyOptions& command);
void run_command(AppState& state, Toolkit& toolkit, ShowHelp& command);
void run_command(AppState& state, Toolkit& toolkit, Exit& command);
void run_command(AppState& state, Toolkit& toolkit, RestartAsAdmin& command);
void run_command(AppState& state, Toolkit& toolkit, QuickSearch& command);
void run_command(AppState& state, Toolkit& toolkit, RunTask& command);
void run_command(AppState& state, Toolkit& toolkit, ShowMessage& command);

}  // namespace tarnwick
