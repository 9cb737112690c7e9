// The program's main window as a user meets it: the real shell (GLFW and
// OpenGL through Mesa) on a virtual display of the test's own, its state
// built by create_app from a command line, driven with real X events sent
// through XTest from the test's own connection.
//
// The shell runs on a thread of its own and draws frames only when the
// window asks for them, exactly as in the program. The test thread sends
// input, reads the window's pixels from the X server (which asks for no
// frame), and reads or changes the state in one of two ways:
//   - `every_frame` runs a function on the GUI thread after each frame's
//     update, asking for nothing: what a test sees through it are the frames
//     the window drew by itself;
//   - `on_gui` asks for one frame and runs a function in it, after the
//     update and before the frame is rendered (toolkit calls are allowed).
// Every wait has a limit; a failed wait returns false (or nullopt) and the
// test says what it was waiting for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"
#include "ui/frame/app.h"
#include "ui/shell/shell.h"
#include "ui/state/app_state.h"

struct ImGuiWindow;

namespace tarnwick::testing {

// Key modifiers held while a key is pressed.
enum Modifier : unsigned { kCtrl = 1, kShift = 2, kAlt = 4 };

// A rectangle of the window, in window pixels.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};
inline int mid_x(const PixelRect& r) { return (r.left + r.right) / 2; }
inline int mid_y(const PixelRect& r) { return (r.top + r.bottom) / 2; }
inline bool inside(const PixelRect& outer, int x, int y) {
  return x >= outer.left && x < outer.right && y >= outer.top && y < outer.bottom;
}
inline bool inside(const PixelRect& outer, const PixelRect& r) {
  return r.left >= outer.left && r.right <= outer.right && r.top >= outer.top && r.bottom <= outer.bottom;
}

class RealWindow {
 public:
  using Clock = std::chrono::steady_clock;
  using Ms = std::chrono::milliseconds;

  struct Options {
    CommandLine line;
    // The window's inner size; the display is made large enough for it.
    int width = 1213;
    int height = 716;
    // How long start-up may take: the display, the window and its first
    // frames (sanitizer builds and a busy machine are slow).
    Ms start_limit = Ms(60000);
    // The session bus whose accessibility bus the window goes on (an
    // AccessibilityClient's); without one there is no bus, and no bridge.
    std::string session_bus;
    // Runs once the display is up and before the window is made, with the
    // display's name: a screen reader that a user started first.
    std::function<void(const std::string& display)> before_window;
  };

  // The profile of the run is in a folder of its own: APPDATA, HOME and the
  // XDG folders point into `scratch`, which the test owns and keeps.
  RealWindow(const TempTree& scratch, Options options);
  // Closes the window (as the title bar's button would) and waits for the
  // shell to end; a shell that does not end within its limit ends the
  // process with a message, since nothing else could stop it.
  ~RealWindow();
  RealWindow(const RealWindow&) = delete;
  RealWindow& operator=(const RealWindow&) = delete;

  // Empty when the window is up; otherwise what went wrong.
  const std::string& failure() const { return failure_; }
  bool ok() const { return failure_.empty(); }
  // The display's name (":N").
  const std::string& display() const { return display_name_; }

  // [SECTION] Input, as real X events (XTest), each flushed to the server.
  // A click leaves each change standing until the window has drawn a frame
  // after it (at most 5 s), so the toolkit sees every press and release. A
  // key is pressed and released at once (the window reads it in its next
  // frame, however slow), and then waits for that frame the same way. The
  // display never repeats a held key. Coordinates are window pixels.
  void move(int x, int y);
  void click(int x, int y, int button = 1);
  // Two clicks that the window takes for a double click however far apart
  // its frames are: for the gesture, its double-click time is stretched
  // (and put back after), and an earlier click pairs with neither.
  void double_click(int x, int y);
  void button(int button, bool down);
  // Wheel clicks at a point: positive scrolls down.
  void scroll(int x, int y, int clicks);
  // A key (an X keysym, e.g. XK_Return = 0xff0d, or a character's keysym)
  // pressed and released with the modifiers held.
  void key(unsigned long keysym, unsigned modifiers = 0);
  // Presses (down) or releases the modifier keys, to hold them across
  // other input (a Ctrl+click).
  void hold(unsigned modifiers, bool down);
  // A key pressed as a hand presses it: held down until the window has
  // drawn two frames with it down, then let go (and a frame drawn after).
  void key_held(unsigned long keysym);
  // Types UTF-8 text key by key (characters missing from the keyboard map
  // are mapped onto a spare key first, as a user's layout would have them).
  void type(std::string_view text);
  // Presses a key `count` times (the modifiers held) while a frame is kept
  // waiting on the GUI thread, as presses that come while a slow frame is
  // drawn: the window system hands all of them to the next frame. Presses
  // of one key are 30 ms apart (it takes a release and a press within 20 ms
  // for the key held down). False when no frame came within `limit`.
  bool presses_in_one_frame(unsigned long keysym, unsigned modifiers, int count, Ms limit = Ms(20000));
  // Runs `send` (move, button and the like) while a frame is kept waiting on
  // the GUI thread, so the next frame reads all it sent at once. False when
  // no frame came within `limit`.
  bool in_one_frame(const std::function<void()>& send, Ms limit = Ms(20000));

  // [SECTION] Input while the window draws no frame
  // A modal window of the desktop (the file chooser) holds the GUI thread:
  // these send and flush at once, waiting for nothing. Coordinates are the
  // screen's.
  void move_on_screen(int x, int y);
  void key_unwaited(unsigned long keysym, unsigned modifiers = 0);
  // Types UTF-8 text into whatever window has the keyboard, a key at a time.
  void type_unwaited(std::string_view text);
  // Gives the keyboard to another top-level window of the display, as a
  // window manager would to a dialog it maps.
  void focus(unsigned long x_window);

  // [SECTION] The state, on the GUI thread

  // Runs `f` after every frame's update until replaced (or cleared with an
  // empty function), under the lock `wait_until` takes. Asks for no frame.
  void every_frame(std::function<void(AppState&, Toolkit&)> f);
  // Waits until `done` holds, checked after every frame (and at once),
  // under the lock `every_frame` runs under. False after `limit`.
  bool wait_until(const std::function<bool()>& done, Ms limit);
  // Asks for one frame and runs `f` in it; false when no frame came within
  // `limit`.
  bool on_gui(const std::function<void(AppState&, Toolkit&)>& f, Ms limit = Ms(20000));
  // on_gui for a value.
  template <class T>
  std::optional<T> read(const std::function<T(AppState&, Toolkit&)>& f, Ms limit = Ms(20000)) {
    std::optional<T> out;
    if (!on_gui([&](AppState& s, Toolkit& t) { out = f(s, t); }, limit)) return std::nullopt;
    return out;
  }
  // Asks for frames (one each 20 ms) until `holds` is true of the state in
  // one of them; false after `limit`.
  bool eventually(const std::function<bool(AppState&)>& holds, Ms limit = Ms(20000));
  // Frames drawn so far.
  uint64_t frames() const;
  // Waits until a frame after frame number `frame` has been drawn (input
  // sent after reading frames() reaches the state no earlier); false after
  // `limit`.
  bool drawn_after(uint64_t frame, Ms limit = Ms(5000));
  // Waits until every frame drawn so far is on the screen (a frame counts
  // as drawn once its update has run; it shows once rendered): the pixels
  // read next are those of the last frame, or of a later one. False after
  // `limit`.
  bool shown(Ms limit = Ms(20000));
  // Waits until no frame has been drawn for `quiet`; false when frames kept
  // coming for all of `limit`.
  bool settle(Ms quiet = Ms(250), Ms limit = Ms(20000));
  // Waits until the open analysis's scan has ended (asks for frames).
  bool wait_for_scan(Ms limit = Ms(60000));
  // Waits until the program has closed its window by itself (asks for no
  // frame); false after `limit`.
  bool wait_for_end(Ms limit = Ms(20000));

  // Where the toolkit window whose name holds `part` is drawn in a frame
  // asked for; nullopt when that frame does not draw it or hides it.
  // Of several, the one with the shortest name: a child window's name
  // starts with its parent's.
  std::optional<PixelRect> window_rect(std::string_view part);
  // Where the item `label` (its own identifier, as the code passes it to
  // the toolkit: "OK", "##custo") of the window whose name holds `part` lies,
  // also when it is scrolled out of view; nullopt when it was not drawn.
  // The toolkit keeps no item's place: the item is given the keyboard
  // focus for one frame (no highlight shows), reports its rectangle, and
  // the focus goes back where it was. Asks for three frames.
  std::optional<PixelRect> item_rect(std::string_view part, std::string_view label);
  // The same for an item that `find` names, on the GUI thread in a frame
  // asked for: its identifier and the toolkit window that draws it (none:
  // not drawn).
  struct FocusTarget {
    unsigned id = 0;  // ImGuiID
    ImGuiWindow* window = nullptr;
  };
  std::optional<PixelRect> focused_item_rect(const std::function<std::optional<FocusTarget>()>& find);

  // [SECTION] Pixels, as the X server holds them (no frame is asked for)
  RgbaImage pixels();
  // The whole screen: the window with whatever stands over it (the file
  // chooser has a visual of its own, which the window's pixels leave out).
  RgbaImage screen_pixels();
  // Writes the picture as `name`.png into the folder TRWK_CAPTURAS names,
  // when it names one (for looking at); nothing otherwise.
  static void keep_picture(const RgbaImage& image, const std::string& name);

 private:
  class App;
  void run_shell();
  void sync();
  void after_next_frame(uint64_t before, Ms limit = Ms(5000));
  unsigned keycode_for(unsigned long keysym, bool& shift);
  RgbaImage pixels_of(unsigned long drawable);
  void type_keys(std::string_view text, bool wait);
  // A key with the modifiers; `wait`: held down until the window has drawn
  // a frame after the press.
  void send_key(unsigned long keysym, unsigned modifiers, bool wait);

  Options options_;
  std::string failure_;
  std::string display_name_;
  std::unique_ptr<BackgroundProgram> server_;  // the virtual display
  std::unique_ptr<ScopedEnv> env_;
  std::string short_runtime_;  // the runtime folder made in /tmp, if one was
  void* x_ = nullptr;  // the test's own connection (Display*)
  unsigned long window_ = 0;
  int spare_keycode_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable frame_done_;
  uint64_t frames_ = 0;
  uint64_t frames_shown_ = 0;  // frames rendered and swapped to the screen
  Clock::time_point last_frame_{};
  bool shell_ended_ = false;
  std::string shell_error_;
  std::function<void(AppState&, Toolkit&)> every_frame_;
  std::vector<std::function<void(AppState&, Toolkit&)>> tasks_;
  RepaintHandle repaint_;
  std::thread shell_;
};

}  // namespace tarnwick::testing
