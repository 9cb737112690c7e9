// The start-up splash on a virtual X server of the test's own: the window
// shows, sized and centred for its DPI and painted as drawn; a splash nobody
// closes goes by itself at its limit; one splash after another in the same
// process draws without an X error; without a display there is none.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "support/child_process.h"
#include "support/scoped_env.h"
#include "ui/shell/splash.h"
#include "ui/ui_support.h"

#include <fontconfig/fontconfig.h>

// Last: Xlib defines macros such as Status and None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::VirtualDisplay;

// As the program's main does, before any test touches Xlib: the splash
// thread and the test each have a connection, and Xlib's shared parts need
// their locks. At the end, the default fontconfig configuration that Xft
// loads for the splash's text (fontconfig keeps it for the life of the
// process, in a form the leak checker takes for lost) is let go, so that
// only real leaks are reported.
class XlibProcess : public ::testing::Environment {
 public:
  void SetUp() override { prepare_display_threads(); }
  void TearDown() override { FcFini(); }
};
::testing::Environment* const kXlibProcess = ::testing::AddGlobalTestEnvironment(new XlibProcess);

// X errors on any connection of the process, kept for the test to report
// (Xlib's own handler would end the process and leave its server behind).
std::mutex x_errors_lock;
std::string x_errors;
int keep_x_error(Display* d, XErrorEvent* e) {
  char text[256] = "";
  XGetErrorText(d, e->error_code, text, sizeof text);
  std::lock_guard lock(x_errors_lock);
  x_errors += std::string(text) + " (request " + std::to_string(e->request_code) + "." +
              std::to_string(e->minor_code) + ", serial " + std::to_string(e->serial) + ")\n";
  return 0;
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

constexpr Rgb kNavy{30, 42, 74};
constexpr Rgb kAmber{255, 176, 46};
constexpr Rgb kTrack{58, 72, 112};

// True while `window` is a child of the root window.
bool on_screen(Display* d, Window window) {
  Window root, parent;
  Window* children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
    for (unsigned i = 0; i < count; ++i) found |= children[i] == window;
  if (children) XFree(children);
  return found;
}

int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

class Shot {
 public:
  Shot(Display* d, Window w, int width, int height)
      : image_(XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap)) {}
  ~Shot() {
    if (image_) XDestroyImage(image_);
  }
  bool ok() const { return image_ != nullptr; }
  Rgb at(int x, int y) const {
    const unsigned long p = XGetPixel(image_, x, y);
    return {static_cast<int>((p & image_->red_mask) >> shift_of(image_->red_mask)),
            static_cast<int>((p & image_->green_mask) >> shift_of(image_->green_mask)),
            static_cast<int>((p & image_->blue_mask) >> shift_of(image_->blue_mask))};
  }
  // Pixels of the rectangle that are neither navy nor amber.
  int painted(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += at(x, y) != kNavy && at(x, y) != kAmber;
    return n;
  }

 private:
  XImage* image_;
};

class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    env.set("DISPLAY", display.name());
    {
      std::lock_guard lock(x_errors_lock);
      x_errors.clear();
    }
    previous_handler = XSetErrorHandler(keep_x_error);
  }
  // The test's own connection, opened once the splash's is up.
  void connect() {
    if (!d) d = XOpenDisplay(display.name().c_str());
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    if (d) XCloseDisplay(d);
    XSetErrorHandler(previous_handler);
    std::lock_guard lock(x_errors_lock);
    EXPECT_EQ(x_errors, "") << "X errors";
  }
  VirtualDisplay display;  // 1280 × 1024, one monitor
  ScopedEnv env;
  Display* d = nullptr;
  XErrorHandler previous_handler = nullptr;
};

TEST_F(SplashTest, ShowsCentredAndPaintedAtItsDpi) {
  struct Case {
    int dpi, width, height;
  };
  for (const Case c : {Case{96, 420, 190}, Case{72, 420, 190}, Case{144, 630, 285}}) {
    SCOPED_TRACE(c.dpi);
    std::optional<SplashHandle> splash = start_splash({.limit = 60s, .dpi = c.dpi});
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->open);
    const Window window = splash->window;
    connect();
    ASSERT_TRUE(on_screen(d, window));

    XWindowAttributes attributes{};
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
      if (attributes.map_state == IsViewable) break;
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.width, c.width);
    EXPECT_EQ(attributes.height, c.height);
    // No window manager: the work area is the whole monitor.
    EXPECT_EQ(attributes.x, (1280 - c.width) / 2);
    EXPECT_EQ(attributes.y, (1024 - c.height) / 2);

    // A splash window to the window manager, without decorations.
    Atom type;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), 0, 1, False, XA_ATOM, &type,
                                 &format, &items, &after, &data),
              Success);
    ASSERT_EQ(items, 1u);
    EXPECT_EQ(*reinterpret_cast<Atom*>(data), XInternAtom(d, "_NET_WM_WINDOW_TYPE_SPLASH", False));
    XFree(data);

    // The picture, in units of width / 420. Let a repaint or two pass.
    std::this_thread::sleep_for(100ms);
    const auto u = [&](int n) { return c.width * n / 420; };
    Shot shot(d, window, c.width, c.height);
    ASSERT_TRUE(shot.ok());
    for (int y = 0; y < u(4); ++y) EXPECT_EQ(shot.at(u(200), y), kAmber) << "stripe row " << y;
    EXPECT_EQ(shot.at(u(200), u(4)), kNavy);
    EXPECT_EQ(shot.at(u(10), u(100)), kNavy);
    EXPECT_EQ(shot.at(c.width - 1, c.height - 1), kNavy);
    // The track's right end: the track or the segment passing over it.
    const Rgb track_end = shot.at(u(387), u(160));
    EXPECT_TRUE(track_end == kTrack || track_end == kAmber) << track_end;
    EXPECT_EQ(shot.at(u(389), u(160)), kNavy);
    EXPECT_EQ(shot.at(u(200), u(157) - 1), kNavy);
    // Icon, name, version and status put other colours in their boxes, and
    // nothing else does.
    EXPECT_GT(shot.painted(u(32), u(40), u(96), u(104)), u(64) * u(64) / 10);
    EXPECT_GT(shot.painted(u(116), u(38), u(404), u(74)), 20 * c.dpi / 96);
    EXPECT_GT(shot.painted(u(116), u(76), u(404), u(104)), 20 * c.dpi / 96);
    EXPECT_GT(shot.painted(u(32), u(128), u(388), u(150)), 20 * c.dpi / 96);
    EXPECT_EQ(shot.painted(0, u(4), u(30), u(155)), 0);
    EXPECT_EQ(shot.painted(u(405), u(4), c.width, u(155)), 0);

    close_splash(*splash);
    EXPECT_FALSE(splash->open);
    EXPECT_FALSE(on_screen(d, window));
    close_splash(*splash);  // a second time: nothing
  }
}

TEST_F(SplashTest, ASplashNobodyClosesGoesAtItsLimit) {
  constexpr auto kLimit = 1500ms;
  const auto start = std::chrono::steady_clock::now();
  std::optional<SplashHandle> splash = start_splash({.limit = kLimit, .dpi = 96});
  ASSERT_TRUE(splash);
  const Window window = splash->window;
  connect();
  ASSERT_TRUE(on_screen(d, window));
  std::this_thread::sleep_for(kLimit / 3);
  EXPECT_TRUE(on_screen(d, window)) << "gone before its limit";

  bool gone = false;
  for (int i = 0; i < 400 && !gone; ++i) {
    std::this_thread::sleep_for(25ms);
    gone = !on_screen(d, window);
  }
  EXPECT_TRUE(gone) << "still up 10 s after its limit";
  EXPECT_GE(std::chrono::steady_clock::now() - start, kLimit);
  // The thread has ended by itself; closing now only joins it.
  close_splash(*splash);
  close_splash(*splash);
  EXPECT_FALSE(splash->thread.joinable());
}

// Each splash opens and closes a connection of its own; a new connection
// often comes to the address of the one closed before it, and must not
// inherit anything the libraries kept about the old one.
TEST_F(SplashTest, OneSplashAfterAnotherInOneProcess) {
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    std::optional<SplashHandle> splash = start_splash({.limit = 60s, .dpi = 96 + 24 * (i % 3)});
    ASSERT_TRUE(splash);
    const Window window = splash->window;
    connect();
    // A round trip on the test's connection, while the splash repaints.
    EXPECT_TRUE(on_screen(d, window));
    std::this_thread::sleep_for(60ms);
    close_splash(*splash);
    EXPECT_FALSE(on_screen(d, window));
  }
}

TEST(SplashWithoutDisplay, NoDisplayNoSplash) {
  ScopedEnv env;
  for (const std::optional<std::string>& value : {std::optional<std::string>{}, std::optional<std::string>{":4711"}}) {
    SCOPED_TRACE(value.value_or("(none)"));
    env.set("DISPLAY", value);
    EXPECT_FALSE(start_splash({.limit = 1s, .dpi = std::nullopt}));
  }
  SplashHandle empty;
  close_splash(empty);
  EXPECT_FALSE(empty.open);
}

// A process that may start no more threads: the program goes on without a
// splash, on a display where it would otherwise show one.
TEST_F(SplashTest, NoThreadForTheSplashNoSplash) {
  const std::string outcome = testing::run_in_child(
      [&] {
        try {
          std::thread([] {}).join();
          return std::string("a thread started");
        } catch (const std::system_error&) {
        }
        try {
          return std::string(start_splash({.limit = 1s, .dpi = 96}) ? "a splash" : "no splash");
        } catch (const std::system_error& e) {
          return std::string("ended by ") + e.what();
        }
      },
      {.as_nobody = true, .no_new_threads = true});
  EXPECT_EQ(outcome, "no splash");
}

}  // namespace
}  // namespace tarnwick
