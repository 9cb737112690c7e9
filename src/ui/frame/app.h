// The program's entry and the building of the main window's state.
//
// app_main: command line → relaunch elevated when the preferences ask and
// nothing forbids it → the main window, whose shell calls create_app once
// before the first frame and update_frame for every frame. create_app needs
// a toolkit context but no display, so tests build the state in-process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "settings/prefs.h"
#include "ui/state/app_state.h"

namespace tarnwick {

struct CommandLine {
  std::optional<std::string> path;  // the last argument that is no option
  std::optional<std::string> tab;   // --aba
  std::optional<std::string> page;  // --pagina
  std::optional<std::string> screenshot_path;
  bool dark_switch = false;   // --escuro
  bool light_switch = false;  // --claro
  bool no_elevation = false;  // --elevado or --sem-elevar
  bool operator==(const CommandLine&) const = default;
};

// The arguments after the program path, as the system gave them. Options
// compare exactly; anything else (an argument that is not UTF-8, another
// word beginning with "--") is a path, and the last path counts. An option
// with a value takes the next argument whatever it is; a later repeat
// replaces it. Nothing is ever rejected.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The system services the start-up relaunch uses, replaceable in tests.
struct StartupOps {
  bool (*is_elevated)();
  Preferences (*load_preferences)();  // the user's stored preferences
  Result<Ok, std::string> (*relaunch)(const std::vector<std::string>& args);
};
const StartupOps& system_startup_ops();

// Relaunches the program with administrator rights when `sempre_admin` asks
// for it, unless the run is a screenshot run, an option forbids it or the
// process already has them. True when the new instance runs and this one
// should end; a refused relaunch is silent.
bool relaunch_elevated_if_asked(const CommandLine& line, const std::vector<std::string>& args,
                                const StartupOps& ops = system_startup_ops());

// Builds the state, in order: fonts and styles, profile (in a screenshot run
// the folder TRWK_PERFIL_TESTE names, or none), preferences and the theme
// switches, size metric and unit, first view (--aba), drives, elevation, the
// display preferences; then the start-up analysis (the path given, else in
// a normal run what `ao_iniciar` asks for) and the start-up dialogs.
std::unique_ptr<AppState> create_app(Toolkit& toolkit, CommandLine line, std::optional<SplashHandle> splash);

// The main window's title, sizes and icon; a screenshot run's window is
// made without focus and kept below the others.
WindowOptions main_window_options(const CommandLine& line);

// The program: returns the process's exit status. Writes "Error: " and the
// window system's description on standard error (status 1) when the window
// cannot be created or run.
int app_main(int argc, char** argv);

}  // namespace tarnwick
