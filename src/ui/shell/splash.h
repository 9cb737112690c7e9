// The start-up splash: a small window of its own thread ("abertura") and
// its own display connection, up while the main window is being built.
//
// start_splash waits at most two seconds for the window to show; when it
// gives up, the thread is left to itself and closes its window at its time
// limit. The GUI thread closes a splash it holds once the main window has
// drawn its second frame. No display, or a window that cannot be made:
// no splash, and nothing is said.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace tarnwick {

struct SplashHandle {
  bool open = false;
  unsigned long window = 0;  // the splash thread's native window
  std::thread thread;        // the "abertura" thread, joined on close
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

struct SplashOptions {
  std::chrono::milliseconds limit{60000};  // the window goes by itself after this
  std::optional<int> dpi;                  // for tests: instead of the display's Xft.dpi
};

// Makes the window system's client library safe for several threads; the
// program calls it first, before anything else talks to the display.
void prepare_display_threads();

// Opens the splash window on the default display. Needs
// prepare_display_threads() before any other call to the display.
std::optional<SplashHandle> start_splash(const SplashOptions& options = {});

// Asks the splash thread to close its window and waits for it. The handle
// holds nothing afterwards, so a second call does nothing.
void close_splash(SplashHandle& splash);

// The window's size in pixels at a display's DPI: 420 × 190 at 96 or less,
// scaled up above it.
struct SplashSize {
  int width = 0, height = 0;
};
SplashSize splash_size(int dpi);

}  // namespace tarnwick
