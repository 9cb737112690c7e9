// The program: everything happens in app_main.
#include <cstdio>
#include <cstdlib>

#include "ui/frame/app.h"
#include "ui/shell/splash.h"

int main(int argc, char** argv) {
  // The splash talks to the display from a thread of its own.
  tarnwick::prepare_display_threads();
  // The window's close has finished what the user asked for (a save, the
  // moves to the trash), within its limit.
  const int status = tarnwick::app_main(argc, argv);
  // Detached scan and job threads may still be running: ending here, without
  // static destructors, keeps them from meeting a half-destroyed runtime.
  std::fflush(nullptr);
  std::_Exit(status);
}
