#include "support/real_window.h"

#include <dlfcn.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "desktop/app_paths.h"
#include "desktop/atomic_file.h"
#include "desktop/fs.h"
#include "ui/frame/frame.h"
#include "ui/shell/png_codec.h"
#include "ui/ui_support.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

// Last: Xlib defines macros such as Status and None.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tarnwick::testing {
namespace {

Display* dpy(void* x) { return static_cast<Display*>(x); }

// Starts Xvfb on a free display large enough for the window; returns its
// name, or nothing when it gave none within `limit`. The server writes its
// number when it is ready to take connections.
std::string start_server(int width, int height, std::chrono::milliseconds limit,
                         std::unique_ptr<BackgroundProgram>& server) {
  const std::string screen =
      std::to_string(std::max(width, 1280)) + "x" + std::to_string(std::max(height, 1024)) + "x24";
  server = std::make_unique<BackgroundProgram>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-noreset", "-r",
                                                                        "-screen", "0", screen, "-nolisten", "tcp"});
  if (!server->started()) return {};
  const std::string number = server->read_line(limit);
  return number.empty() ? std::string() : ":" + number;
}

// Keeps every library loaded now from being unloaded. The window's OpenGL
// driver is loaded when the window is made and unloaded when it goes, with
// blocks it still holds in its own variables: a leak check at exit would
// report them against a module it can no longer name. Kept loaded, they stay
// reachable, and what the program itself leaks is still reported.
void keep_libraries_loaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) (void)dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace

// The program's main window with the test's hooks after each update.
class RealWindow::App : public ShellApp {
 public:
  App(RealWindow& owner, std::unique_ptr<AppState> state) : owner_(owner), state_(std::move(state)) {}
  void update(Toolkit& toolkit) override {
    update_frame(*state_, toolkit);
    // The test's functions run under the lock: a test that gave up waiting
    // has taken its task back before its captures went away.
    std::lock_guard lock(owner_.mutex_);
    if (owner_.window_ == 0) {
      owner_.window_ = glfwGetX11Window(glfwGetCurrentContext());
      keep_libraries_loaded();
    }
    for (auto& task : owner_.tasks_) task(*state_, toolkit);
    owner_.tasks_.clear();
    if (owner_.every_frame_) owner_.every_frame_(*state_, toolkit);
    ++owner_.frames_;
    owner_.last_frame_ = Clock::now();
    owner_.frame_done_.notify_all();
  }

 private:
  RealWindow& owner_;
  std::unique_ptr<AppState> state_;
};

RealWindow::RealWindow(const TempTree& scratch, Options options) : options_(std::move(options)) {
  // Several threads of this process speak X: the shell's GLFW and the
  // test's own connection.
  XInitThreads();
  display_name_ = start_server(options_.width, options_.height, options_.start_limit, server_);
  if (display_name_.empty()) {
    failure_ = "Xvfb did not start within the limit";
    return;
  }
  if (!keys_never_repeat(display_name_)) {
    failure_ = "the virtual display repeats held keys";
    return;
  }
  env_ = std::make_unique<ScopedEnv>();
  env_->set("DISPLAY", display_name_);
  env_->set("WAYLAND_DISPLAY", std::nullopt);
  const std::string home = scratch.path("janela-real");
  for (const char* sub : {"appdata", "home", "data", "config", "cache", "runtime"})
    (void)create_folder_tree(home + "/" + sub);
  ::chmod((home + "/runtime").c_str(), 0700);
  // The accessibility bridge listens on a socket in a folder of its own in
  // the runtime folder ("at-spi2-XXXXXX/socket"); a socket's address holds
  // at most 107 bytes. Under a long temporary folder the runtime folder is
  // a short one of /tmp's instead: a bridge that cannot listen sends the
  // screen reader into a start that fails.
  std::string runtime = home + "/runtime";
  if (runtime.size() + sizeof "/at-spi2-XXXXXX/socket" > 100) {
    char short_one[] = "/tmp/tarnwick-XXXXXX";
    if (::mkdtemp(short_one)) runtime = short_runtime_ = short_one;
  }
  env_->set("APPDATA", home + "/appdata");
  env_->set("HOME", home + "/home");
  env_->set("XDG_DATA_HOME", home + "/data");
  env_->set("XDG_CONFIG_HOME", home + "/config");
  env_->set("XDG_CACHE_HOME", home + "/cache");
  env_->set("XDG_RUNTIME_DIR", runtime);
  env_->set("SystemRoot", std::nullopt);
  env_->set("TRWK_PERFIL_TESTE", std::nullopt);
  // No session bus unless the test brings one: what would ask one fails at
  // once instead of starting one.
  if (options_.session_bus.empty()) {
    env_->set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/sem-barramento");
    env_->set("NO_AT_BRIDGE", "1");
  } else {
    env_->set("DBUS_SESSION_BUS_ADDRESS", options_.session_bus);
    env_->set("NO_AT_BRIDGE", std::nullopt);
  }
  env_->set("AT_SPI_BUS_ADDRESS", std::nullopt);

  Display* d = XOpenDisplay(display_name_.c_str());
  if (!d) {
    failure_ = "no connection to the virtual display " + display_name_;
    return;
  }
  x_ = d;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
    failure_ = "the virtual display has no XTest";
    return;
  }

  if (options_.before_window) options_.before_window(display_name_);
  shell_ = std::thread([this] { run_shell(); });
  // Up: the window exists and has drawn its first frames.
  const bool up = wait_until([this] { return shell_ended_ || (window_ != 0 && frames_ >= 2); }, options_.start_limit);
  std::lock_guard lock(mutex_);
  if (!up || shell_ended_) {
    failure_ =
        shell_ended_ ? "the window closed at start: " + shell_error_ : "the window drew no frame within the limit";
    return;
  }
  // Without a window manager nobody gives the window the keyboard.
  XSetInputFocus(d, window_, RevertToParent, CurrentTime);
  XSync(d, False);
}

void RealWindow::run_shell() {
  WindowOptions window = main_window_options(options_.line);
  window.width = options_.width;
  window.height = options_.height;
  window.frame_timer = [this, timer = std::move(window.frame_timer)](std::chrono::steady_clock::duration took) {
    if (timer) timer(took);
    std::lock_guard lock(mutex_);
    ++frames_shown_;
    frame_done_.notify_all();
  };
  auto ran = run_native(window, [this](Toolkit& toolkit) -> std::unique_ptr<ShellApp> {
    {
      std::lock_guard lock(mutex_);
      repaint_ = toolkit.repaint;
    }
    return std::make_unique<App>(*this, create_app(toolkit, options_.line, std::nullopt));
  });
  std::lock_guard lock(mutex_);
  shell_ended_ = true;
  if (!ran) shell_error_ = ran.error();
  frame_done_.notify_all();
}

RealWindow::~RealWindow() {
  if (shell_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back([](AppState&, Toolkit& toolkit) { toolkit.window.close = true; });
    }
    const auto limit = std::chrono::seconds(60);
    const auto until = Clock::now() + limit;
    while (true) {
      {
        std::lock_guard lock(mutex_);
        if (shell_ended_) break;
      }
      if (Clock::now() > until) {
        std::fprintf(stderr, "the real window did not close within %lld s\n", static_cast<long long>(limit.count()));
        std::_Exit(3);
      }
      repaint_.request();
      std::unique_lock lock(mutex_);
      frame_done_.wait_for(lock, Ms(100), [this] { return shell_ended_; });
    }
    shell_.join();
  }
  if (x_) XCloseDisplay(dpy(x_));
  env_.reset();
  server_.reset();  // asked to end, and killed past a few seconds
  if (!short_runtime_.empty()) remove_all(short_runtime_);
}

// [SECTION] Input

void RealWindow::sync() { XSync(dpy(x_), False); }

void RealWindow::move(int x, int y) {
  Window child = 0;
  int rx = 0, ry = 0;
  Display* d = dpy(x_);
  XTranslateCoordinates(d, window_, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  sync();
}

void RealWindow::button(int which, bool down) {
  XTestFakeButtonEvent(dpy(x_), static_cast<unsigned>(which), down ? True : False, CurrentTime);
  sync();
}

// Each change of a button or key is left standing until the window has
// drawn a frame after it, as a hand is slower than a frame: the toolkit
// sees a button or key as down or up when a frame starts, so a press and a
// release read by one frame would be lost. Two frames: one under way when
// the change was sent may not have seen it (input always brings three).
void RealWindow::after_next_frame(uint64_t before, Ms limit) {
  (void)wait_until([&] { return frames_ >= before + 2; }, limit);
}

void RealWindow::click(int x, int y, int which) {
  uint64_t before = frames();
  move(x, y);
  after_next_frame(before);
  before = frames();
  button(which, true);
  after_next_frame(before);
  before = frames();
  button(which, false);
  after_next_frame(before);
}

void RealWindow::double_click(int x, int y) {
  // The toolkit pairs two clicks by the time between the frames that read
  // them, and a busy machine can draw frames further apart than any
  // double-click time. For this gesture alone the pairing waits as long as
  // the frames take: each change is read by a frame of its own, and an
  // earlier click makes no pair with the first one. The distance rule
  // stays, and the window's own time comes back afterwards.
  float kept = 0;
  const bool widened = on_gui([&](AppState&, Toolkit&) {
    ImGuiIO& io = ImGui::GetIO();
    kept = io.MouseDoubleClickTime;
    io.MouseDoubleClickTime = 3600;
    io.MouseClickedTime[0] = -DBL_MAX;
  });
  click(x, y);
  for (bool down : {true, false}) {
    const uint64_t before = frames();
    button(1, down);
    after_next_frame(before);
  }
  if (widened) on_gui([kept](AppState&, Toolkit&) { ImGui::GetIO().MouseDoubleClickTime = kept; });
}

void RealWindow::scroll(int x, int y, int clicks) {
  move(x, y);
  std::this_thread::sleep_for(Ms(40));
  const int which = clicks > 0 ? 5 : 4;
  for (int i = 0; i < std::abs(clicks); ++i) {
    button(which, true);
    button(which, false);
    std::this_thread::sleep_for(Ms(20));
  }
}

unsigned RealWindow::keycode_for(unsigned long keysym, bool& shift) {
  Display* d = dpy(x_);
  shift = false;
  KeyCode code = XKeysymToKeycode(d, keysym);
  if (code != 0) {
    shift = XkbKeycodeToKeysym(d, code, 0, 0) != keysym && XkbKeycodeToKeysym(d, code, 0, 1) == keysym;
    return code;
  }
  // Not on the keyboard: put it on a key that has no symbol.
  int low = 0, high = 0, per = 0;
  XDisplayKeycodes(d, &low, &high);
  if (spare_keycode_ == 0) {
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per);
    for (int k = high; k >= low && spare_keycode_ == 0; --k) {
      bool empty = true;
      for (int i = 0; i < per; ++i) empty &= map[(k - low) * per + i] == NoSymbol;
      if (empty) spare_keycode_ = k;
    }
    XFree(map);
  }
  if (spare_keycode_ == 0) return 0;
  KeySym both[2] = {keysym, keysym};
  XChangeKeyboardMapping(d, spare_keycode_, 2, both, 1);
  sync();
  return static_cast<unsigned>(spare_keycode_);
}

void RealWindow::hold(unsigned modifiers, bool down) {
  Display* d = dpy(x_);
  for (const auto& [bit, keysym] : {std::pair{kCtrl, XK_Control_L}, {kShift, XK_Shift_L}, {kAlt, XK_Alt_L}})
    if (modifiers & bit) XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), down ? True : False, CurrentTime);
  sync();
}

void RealWindow::key(unsigned long keysym, unsigned modifiers) { send_key(keysym, modifiers, true); }

void RealWindow::key_held(unsigned long keysym) {
  Display* d = dpy(x_);
  bool shift = false;
  const unsigned code = keycode_for(keysym, shift);
  if (code == 0) return;
  uint64_t before = frames();
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  sync();
  // The frame of the press, then one that reads the key still down.
  after_next_frame(before);
  before = frames();
  repaint_.request();
  (void)wait_until([&] { return frames_ >= before + 1; }, Ms(5000));
  before = frames();
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  sync();
  after_next_frame(before);
}

void RealWindow::send_key(unsigned long keysym, unsigned modifiers, bool wait) {
  Display* d = dpy(x_);
  bool shift = false;
  const unsigned code = keycode_for(keysym, shift);
  if (code == 0) return;
  // Pressed and let go at once, the modifiers with it: the window holds a
  // key that came and went since its last frame down for one frame, so it
  // is read once. A key held until a frame has drawn would be held as long
  // as the frames take, and the toolkit repeats a key held past 275 ms.
  const uint64_t before = frames();
  hold(modifiers | (shift ? kShift : 0u), true);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  hold(modifiers | (shift ? kShift : 0u), false);
  if (wait) after_next_frame(before);
}

void RealWindow::move_on_screen(int x, int y) {
  Display* d = dpy(x_);
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  sync();
}

void RealWindow::key_unwaited(unsigned long keysym, unsigned modifiers) { send_key(keysym, modifiers, false); }

void RealWindow::focus(unsigned long x_window) {
  XSetInputFocus(dpy(x_), x_window, RevertToParent, CurrentTime);
  sync();
}

bool RealWindow::in_one_frame(const std::function<void()>& send, Ms limit) {
  // The frame waits for `release` in a task of its own; `send` sends its
  // input meanwhile from here, without waiting for frames.
  std::mutex gate;
  std::condition_variable changed;
  bool holding = false, release = false, ran = false;
  {
    std::lock_guard lock(mutex_);
    if (shell_ended_) return false;
    tasks_.push_back([&, limit](AppState&, Toolkit&) {
      std::unique_lock held(gate);
      holding = true;
      changed.notify_all();
      changed.wait_for(held, limit, [&] { return release; });
      ran = true;
    });
  }
  repaint_.request();
  {
    std::unique_lock held(gate);
    if (!changed.wait_for(held, limit, [&] { return holding; })) {
      held.unlock();
      std::lock_guard lock(mutex_);
      if (!holding) {
        tasks_.clear();
        return false;
      }
    }
  }
  send();
  {
    std::lock_guard held(gate);
    release = true;
  }
  changed.notify_all();
  return wait_until([&] { return ran || shell_ended_; }, limit) && ran;
}

bool RealWindow::presses_in_one_frame(unsigned long keysym, unsigned modifiers, int count, Ms limit) {
  Display* d = dpy(x_);
  bool shift = false;
  const unsigned code = keycode_for(keysym, shift);
  if (code == 0) return false;
  return in_one_frame(
      [&] {
        hold(modifiers | (shift ? kShift : 0u), true);
        for (int i = 0; i < count; ++i) {
          if (i > 0) std::this_thread::sleep_for(Ms(30));
          XTestFakeKeyEvent(d, code, True, CurrentTime);
          XTestFakeKeyEvent(d, code, False, CurrentTime);
          sync();
        }
        hold(modifiers | (shift ? kShift : 0u), false);
      },
      limit);
}

void RealWindow::type(std::string_view text) { type_keys(text, true); }

void RealWindow::type_unwaited(std::string_view text) {
  type_keys(text, false);
  std::this_thread::sleep_for(Ms(100));  // a desktop dialog reads its keys as they come
}

void RealWindow::type_keys(std::string_view text, bool wait) {
  for (size_t i = 0; i < text.size();) {
    // One UTF-8 sequence.
    const auto c = static_cast<unsigned char>(text[i]);
    unsigned cp = c;
    int len = 1;
    if (c >= 0xF0)
      cp = c & 0x07, len = 4;
    else if (c >= 0xE0)
      cp = c & 0x0F, len = 3;
    else if (c >= 0xC0)
      cp = c & 0x1F, len = 2;
    for (int k = 1; k < len && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += static_cast<size_t>(len);
    unsigned long keysym = cp;
    if (cp == '\n')
      keysym = XK_Return;
    else if (cp > 0xFF)
      keysym = 0x01000000ul | cp;
    send_key(keysym, 0, wait);
    if (!wait) std::this_thread::sleep_for(Ms(15));
  }
}

// [SECTION] State

void RealWindow::every_frame(std::function<void(AppState&, Toolkit&)> f) {
  std::lock_guard lock(mutex_);
  every_frame_ = std::move(f);
}

bool RealWindow::wait_until(const std::function<bool()>& done, Ms limit) {
  std::unique_lock lock(mutex_);
  return frame_done_.wait_for(lock, limit, done);
}

bool RealWindow::on_gui(const std::function<void(AppState&, Toolkit&)>& f, Ms limit) {
  bool ran = false;
  {
    std::lock_guard lock(mutex_);
    if (shell_ended_) return false;
    tasks_.push_back([&f, &ran](AppState& s, Toolkit& t) {
      f(s, t);
      ran = true;
    });
  }
  repaint_.request();
  if (wait_until([&] { return ran || shell_ended_; }, limit) && ran) return true;
  // The task must not outlive this call: take it back if it has not run.
  std::lock_guard lock(mutex_);
  tasks_.clear();
  return ran;
}

uint64_t RealWindow::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

bool RealWindow::drawn_after(uint64_t frame, Ms limit) {
  return wait_until([&] { return frames_ > frame; }, limit);
}

bool RealWindow::shown(Ms limit) {
  return wait_until([&] { return shell_ended_ || frames_shown_ >= frames_; }, limit) && !shell_ended_;
}

bool RealWindow::settle(Ms quiet, Ms limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    std::unique_lock lock(mutex_);
    const auto since = Clock::now() - last_frame_;
    if (since >= quiet) return true;
    frame_done_.wait_for(lock, quiet - std::chrono::duration_cast<Ms>(since));
  }
  return false;
}

bool RealWindow::eventually(const std::function<bool(AppState&)>& holds, Ms limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    auto yes = read<bool>([&](AppState& s, Toolkit&) { return holds(s); }, limit);
    if (yes && *yes) return true;
    std::this_thread::sleep_for(Ms(20));
  }
  return false;
}

bool RealWindow::wait_for_scan(Ms limit) {
  return eventually([](AppState& s) { return s.analysis && is_scan_done(*s.analysis); }, limit);
}

bool RealWindow::wait_for_end(Ms limit) {
  return wait_until([this] { return shell_ended_; }, limit);
}

namespace {

// The window drawn in the frame being made (called after its update) whose
// name holds `part`; of several, the one with the shortest name (a child's
// name starts with its parent's).
ImGuiWindow* drawn_window(std::string_view part) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* found = nullptr;
  for (ImGuiWindow* w : g.Windows) {
    if (!w->Active || w->Hidden || std::string_view(w->Name).find(part) == std::string_view::npos) continue;
    if (!found || std::strlen(w->Name) < std::strlen(found->Name)) found = w;
  }
  return found;
}

}  // namespace

std::optional<PixelRect> RealWindow::window_rect(std::string_view part) {
  std::optional<PixelRect> out;
  const std::string wanted(part);
  on_gui([&](AppState&, Toolkit&) {
    if (const ImGuiWindow* w = drawn_window(wanted))
      out = PixelRect{static_cast<int>(w->Pos.x), static_cast<int>(w->Pos.y), static_cast<int>(w->Pos.x + w->Size.x),
                      static_cast<int>(w->Pos.y + w->Size.y)};
  });
  return out;
}

std::optional<PixelRect> RealWindow::item_rect(std::string_view part, std::string_view label) {
  const std::string wanted(part);
  return focused_item_rect([&]() -> std::optional<FocusTarget> {
    ImGuiWindow* w = drawn_window(wanted);
    if (!w) return std::nullopt;
    // An identifier made while only the window's own is on its stack.
    return FocusTarget{ImHashStr(label.data(), label.size(), w->ID), w};
  });
}

std::optional<PixelRect> RealWindow::focused_item_rect(const std::function<std::optional<FocusTarget>()>& find) {
  ImGuiID id = 0;
  ImGuiID before_id = 0;
  ImGuiWindow* before_window = nullptr;
  bool set = false;
  on_gui([&](AppState&, Toolkit&) {
    const std::optional<FocusTarget> target = find();
    if (!target) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    id = target->id;
    before_id = g.NavId;
    before_window = g.NavWindow;
    ImGui::SetFocusID(id, target->window);
    set = true;
  });
  if (!set) return std::nullopt;
  std::optional<PixelRect> out;
  // The item reports its rectangle while it is drawn in the next frame.
  on_gui([&](AppState&, Toolkit&) {});
  on_gui([&](AppState&, Toolkit&) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.NavId == id && g.NavWindow && g.NavIdIsAlive) {
      const ImRect r = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[0]);
      out = PixelRect{static_cast<int>(r.Min.x), static_cast<int>(r.Min.y), static_cast<int>(r.Max.x),
                      static_cast<int>(r.Max.y)};
    }
    if (g.NavId == id) {
      g.NavId = before_id;
      g.NavWindow = before_window;
    }
  });
  return out;
}

// [SECTION] Pixels

RgbaImage RealWindow::pixels() { return pixels_of(window_); }
RgbaImage RealWindow::screen_pixels() { return pixels_of(DefaultRootWindow(dpy(x_))); }

RgbaImage RealWindow::pixels_of(unsigned long drawable) {
  Display* d = dpy(x_);
  XSync(d, False);
  XWindowAttributes attributes{};
  XGetWindowAttributes(d, drawable, &attributes);
  RgbaImage image;
  XImage* shot = XGetImage(d, drawable, 0, 0, static_cast<unsigned>(attributes.width),
                           static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!shot) return image;
  image.width = static_cast<uint32_t>(attributes.width);
  image.height = static_cast<uint32_t>(attributes.height);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const unsigned long p = XGetPixel(shot, static_cast<int>(x), static_cast<int>(y));
      uint8_t* out = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
      out[0] = (p >> 16) & 0xFF;
      out[1] = (p >> 8) & 0xFF;
      out[2] = p & 0xFF;
      out[3] = 255;
    }
  XDestroyImage(shot);
  return image;
}

void RealWindow::keep_picture(const RgbaImage& image, const std::string& name) {
  const char* folder = std::getenv("TRWK_CAPTURAS");
  if (!folder || !*folder || image.pixels.empty()) return;
  auto png = encode_png(image);
  if (png) (void)write_file_atomically(std::string(folder) + "/" + name + ".png", *png);
}

}  // namespace tarnwick::testing
