// The program: everything happens in app_main.
#include <cstdio>
#include <cstdlib>

#include "ui/app.h"
#include "ui/jobs.h"
#include "ui/splash.h"

int main(int argc, char** argv) {
  // The splash talks to the display from a thread of its own.
  tarnwick::prepare_display_threads();
  const int status = tarnwick::app_main(argc, argv);
  // The moves to the trash the user confirmed are finished, never cut off
  // between two items, but no item is waited for longer than 30 seconds,
  // and the whole end no longer than 60; the window is already gone.
  tarnwick::finish_moves();
  // Detached scan and job threads may still be running: ending here, without
  // static destructors, keeps them from meeting a half-destroyed runtime.
  std::fflush(nullptr);
  std::_Exit(status);
}
