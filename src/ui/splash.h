// The start-up splash window as the GUI thread holds it: it stays up until
// the main window has drawn its second frame.
#pragma once

#include <thread>

namespace tarnwick {

struct SplashHandle {
  bool open = false;
  unsigned long window = 0;  // the splash thread's native window
  std::thread thread;        // the "abertura" thread, joined on close
};

// Closes the splash window and waits for its thread. The handle holds
// nothing afterwards, so a second call does nothing.
void close_splash(SplashHandle& splash);

}  // namespace tarnwick
