// The native window shell: one OpenGL window with the GUI toolkit in it,
// owning the main thread until the window closes.
//
// Frames are drawn on demand. The shell sleeps until input arrives, a
// repaint is requested from another thread, or the delay a frame asked for
// runs out; after input and after a frame that ran commands it draws two
// more frames, so that whatever they opened shows at once. An idle window
// draws nothing.
//
// What a frame asks of the window (title, focus, close, a capture) goes
// into `Toolkit::window` and is carried out by the shell after the frame,
// which is what lets the per-frame update run in tests without a window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/shell/keys.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

// Pixels in row order from the top, four bytes each (red, green, blue, alpha).
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Receives the window's contents once; an error when they could not be read.
using CaptureCallback = std::function<void(Result<RgbaImage, std::string>)>;

struct WindowRequests {
  std::optional<std::string> title;
  bool focus = false;
  bool close = false;
  int exit_status = 0;              // what the program returns after `close`
  std::optional<bool> dark_frame;   // the window frame should follow this theme
  CaptureCallback capture;          // empty: no capture asked
  std::optional<std::chrono::milliseconds> repaint_after;  // the earliest asked
  bool commands_ran = false;

  void request_repaint(std::chrono::milliseconds delay) {
    if (!repaint_after || delay < *repaint_after) repaint_after = delay;
  }
};

// What the per-frame code calls the toolkit context, beside the GUI
// toolkit's own (current) context.
struct Toolkit {
  WindowRequests window;  // emptied by the shell before each frame
  RepaintHandle repaint;  // safe from any thread, also after the window is gone
  // The desktop's preference for dark or light colours; none when it has
  // none or cannot be asked. Null: never asked.
  std::optional<bool> (*system_prefers_dark)() = nullptr;
  // The desktop's file chooser; null answers every dialog "cancelled".
  FileDialogs* file_dialogs = nullptr;
  // The keys pressed since the previous frame; refilled by the shell before
  // each frame, taken from by whoever acts on a key.
  KeyList keys;
  // The zoom asked for, in steps of 1.1 from 100 % (fonts.h). Changed by
  // step_zoom; the shell brings the fonts to it between frames (follow_zoom)
  // and the frames draw at the zoom of the fonts in force (ui_zoom).
  int zoom_steps = 0;
};

struct WindowOptions {
  std::string title;
  std::string app_id;  // the window class the desktop groups windows by
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  RgbaImage icon;
  bool background = false;  // created without focus and kept below other windows
  // Told after each frame how long it took, from the end of the wait for
  // events to the buffer swap, the fonts' work between frames included (for
  // benchmarks).
  std::function<void(std::chrono::steady_clock::duration)> frame_timer;
};

// The application a shell runs: built once on the GUI thread before the
// first frame, updated once per frame, destroyed when the window closes and
// before the toolkit goes away.
class ShellApp {
 public:
  virtual ~ShellApp() = default;
  virtual void update(Toolkit& toolkit) = 0;
};
using ShellAppFactory = std::function<std::unique_ptr<ShellApp>(Toolkit&)>;

// Opens the window, runs it until it closes, and returns the exit status the
// frames asked for (0 unless a frame set another). Fails with the window
// system's description when the window cannot be created or run.
Result<int, std::string> run_native(const WindowOptions& options, const ShellAppFactory& factory);

}  // namespace tarnwick
