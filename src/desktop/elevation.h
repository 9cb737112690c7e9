// Running with administrator rights, and starting this program again with
// them.
//
// Some folders can be read only with administrator rights. The program tells
// whether it has them (the window title says so) and can start a second
// instance of itself with them, after the system's own authentication
// prompt. The caller ends itself only when that instance has started; when
// the user refuses or cancels, the caller simply goes on.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace tarnwick {

inline constexpr const char* kProgramNotFound = "não foi possível localizar o programa";
inline constexpr const char* kElevationRefused = "A permissão de administrador não foi concedida.";
// Nothing was asked: the system has no program that asks for the permission.
inline constexpr const char* kElevationUnavailable =
    "O pkexec, o programa que pede a permissão de administrador, não está instalado. Nada foi pedido.";

// True when the process runs with administrator rights. Never fails.
bool is_process_elevated();

// The absolute path of the running program, or kProgramNotFound.
Result<std::string, std::string> current_exe_path();

// Starts this program again with administrator rights and the given
// arguments, exactly these and in this order: callers put "--elevado" in the
// list so that the new instance does not ask again. The program's display
// and working folder go with it, so relative paths keep their meaning.
//
// Blocks while the system asks the user to authenticate. Ok means the new
// instance is running and the caller should end. Without pkexec on PATH the
// failure is kElevationUnavailable; any other (refused, cancelled, no
// authentication agent, the instance ended in error at once) is
// kElevationRefused; either way nothing else has changed. Call it from the main
// thread before the window exists or from the GUI thread.
Result<Ok, std::string> relaunch_elevated(const std::vector<std::string>& args);

}  // namespace tarnwick
