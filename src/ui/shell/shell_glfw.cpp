#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstring>
#include <vector>

#include "ui/access/accessibility.h"
#include "ui/shell/fonts.h"
#include "ui/shell/native_window.h"
#include "ui/shell/shell.h"
#include "ui/shell/system_theme.h"

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;

// Frames drawn after input and after a frame that ran commands, without
// waiting: the toolkit settles hover and opening states over a frame or two.
constexpr int kFramesAfterInput = 3;  // this one and two more
constexpr int kFramesAfterCommands = 2;

std::string last_glfw_error(const char* fallback) {
  const char* description = nullptr;
  glfwGetError(&description);
  return description ? description : fallback;
}

// Input seen by the window's callbacks since the last frame. These are
// installed before the toolkit's backend, which installs its own over them
// and calls them in turn.
struct ShellInput {
  bool seen = false;
  KeyList keys;  // handed to the next frame as Toolkit::keys
  // Kept from the window system's notices, for the accessibility layer:
  // asking the window itself would be a round trip each frame.
  bool focused = false;
  int x = 0, y = 0;  // the drawing area's place on the screen
  // The accessibility bridge, whose key listeners see each key first, and
  // whether they took the last key pressed (its character goes with it).
  AccessibilityBridge* access = nullptr;
  bool key_taken = false;
};
ShellInput* flag_of(GLFWwindow* window) { return static_cast<ShellInput*>(glfwGetWindowUserPointer(window)); }
// Every press is kept, also one released before the next frame, which the
// toolkit's own key state would miss.
void on_key(GLFWwindow* w, int key, int, int action, int mods) {
  ShellInput& input = *flag_of(w);
  input.seen = true;
  if (key != GLFW_KEY_UNKNOWN && (action == GLFW_PRESS || action == GLFW_REPEAT))
    input.keys.push_back({key, mods, action == GLFW_REPEAT});
}
void on_char(GLFWwindow* w, unsigned) { flag_of(w)->seen = true; }
void on_button(GLFWwindow* w, int, int, int) { flag_of(w)->seen = true; }
void on_scroll(GLFWwindow* w, double, double) { flag_of(w)->seen = true; }
void on_cursor(GLFWwindow* w, double, double) { flag_of(w)->seen = true; }
void on_enter(GLFWwindow* w, int) { flag_of(w)->seen = true; }
void on_focus(GLFWwindow* w, int focused) {
  flag_of(w)->seen = true;
  flag_of(w)->focused = focused != 0;
}
void on_position(GLFWwindow* w, int x, int y) {
  flag_of(w)->x = x;
  flag_of(w)->y = y;
}
void on_size(GLFWwindow* w, int, int) { flag_of(w)->seen = true; }

// Each key goes to the accessibility bus's key listeners (a screen reader's
// own commands and key echo) before the toolkit and the program see it, as
// a desktop toolkit does; a key a listener takes goes no further.
void offer_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
  ShellInput& input = *flag_of(w);
  if (input.access) {
    KeySymbol symbol = key_symbol(scancode, mods);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    const AccessibleKeyEvent event{action != GLFW_RELEASE, symbol.symbol,          static_cast<uint32_t>(scancode),
                                   symbol.modifiers,       std::move(symbol.text), static_cast<uint32_t>(now.count())};
    const bool taken = input.access->key(event);
    if (action != GLFW_RELEASE) input.key_taken = taken;
    if (taken) return;
  }
  ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
}
void offer_char(GLFWwindow* w, unsigned c) {
  if (flag_of(w)->key_taken) return;
  ImGui_ImplGlfw_CharCallback(w, c);
}
void on_refresh(GLFWwindow* w) { flag_of(w)->seen = true; }

void install_input_callbacks(GLFWwindow* window, ShellInput* flag) {
  glfwSetWindowUserPointer(window, flag);
  glfwSetKeyCallback(window, on_key);
  glfwSetCharCallback(window, on_char);
  glfwSetMouseButtonCallback(window, on_button);
  glfwSetScrollCallback(window, on_scroll);
  glfwSetCursorPosCallback(window, on_cursor);
  glfwSetCursorEnterCallback(window, on_enter);
  glfwSetWindowFocusCallback(window, on_focus);
  glfwSetWindowPosCallback(window, on_position);
  glfwSetFramebufferSizeCallback(window, on_size);
  glfwSetWindowRefreshCallback(window, on_refresh);
}

// The toolkit reads keys as held or not when a frame starts, so a key
// pressed and released since the last frame never reaches its text fields
// and lists (Esc, Enter, Backspace typed quickly, or sent by a program):
// such a key, with its modifiers, is held down for the frame. Returns the
// keys to let go of after it.
std::vector<int> hold_brief_keys(const KeyList& keys) {
  ImGuiIO& io = ImGui::GetIO();
  std::vector<int> held;
  for (const KeyPress& press : keys) {
    if (press.key < 0 || press.key >= IM_ARRAYSIZE(io.KeysDown) || io.KeysDown[press.key]) continue;
    io.KeysDown[press.key] = true;
    io.KeyCtrl |= (press.mods & GLFW_MOD_CONTROL) != 0;
    io.KeyShift |= (press.mods & GLFW_MOD_SHIFT) != 0;
    io.KeyAlt |= (press.mods & GLFW_MOD_ALT) != 0;
    io.KeySuper |= (press.mods & GLFW_MOD_SUPER) != 0;
    held.push_back(press.key);
  }
  // A modifier key held this way counts as held (Ctrl with a click).
  io.KeyCtrl |= io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
  io.KeyShift |= io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
  io.KeyAlt |= io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
  io.KeySuper |= io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
  return held;
}

// Lets go of the keys hold_brief_keys held; the modifiers follow the keys
// that are down, as the toolkit's input backend sets them.
void release_brief_keys(const std::vector<int>& held) {
  if (held.empty()) return;
  ImGuiIO& io = ImGui::GetIO();
  for (int key : held) io.KeysDown[key] = false;
  io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
  io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
  io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
  io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
}

// The toolkit takes a press as a click on an item that others may overlap
// (a row of the lists) only when the pointer was over that item in the
// frame before. A press read in the same frame as a move of the pointer (a
// tap on a touch screen, a quick move and click while a frame was being
// drawn, a program driving the pointer) would be lost: the move is shown
// first and the press a frame later, also when the button was let go
// meanwhile.
struct PointerPresses {
  ImVec2 last_pos{-FLT_MAX, -FLT_MAX};
  bool last_down[IM_ARRAYSIZE(ImGuiIO::MouseDown)] = {};
  bool held_back[IM_ARRAYSIZE(ImGuiIO::MouseDown)] = {};
};

// Returns whether a press was held back for the next frame.
bool hold_back_presses_with_moves(PointerPresses& presses) {
  ImGuiIO& io = ImGui::GetIO();
  const bool moved = io.MousePos.x != presses.last_pos.x || io.MousePos.y != presses.last_pos.y;
  bool held_back = false;
  for (size_t i = 0; i < IM_ARRAYSIZE(io.MouseDown); ++i) {
    if (presses.held_back[i]) {
      io.MouseDown[i] = true;
      presses.held_back[i] = false;
    } else if (io.MouseDown[i] && !presses.last_down[i] && moved) {
      io.MouseDown[i] = false;
      presses.held_back[i] = true;
      held_back = true;
    }
    presses.last_down[i] = io.MouseDown[i];
  }
  presses.last_pos = io.MousePos;
  return held_back;
}

// The desktop's file chooser, noting that a dialog was open during the frame.
class WatchedFileDialogs : public FileDialogs {
 public:
  explicit WatchedFileDialogs(std::unique_ptr<FileDialogs> inner) : inner_(std::move(inner)) {}
  DialogAnswer pick_folder(std::string_view title, std::string_view start_folder) override {
    used = true;
    return inner_->pick_folder(title, start_folder);
  }
  DialogAnswer open_file(std::string_view title, const std::vector<FileFilter>& filters,
                         std::string_view start_folder) override {
    used = true;
    return inner_->open_file(title, filters, start_folder);
  }
  DialogAnswer save_file(std::string_view title, std::string_view proposed_name, const std::vector<FileFilter>& filters,
                         std::string_view start_folder) override {
    used = true;
    return inner_->save_file(title, proposed_name, filters, start_folder);
  }
  bool used = false;

 private:
  std::unique_ptr<FileDialogs> inner_;
};

// While a dialog was open the window kept receiving input that nobody read:
// clicks and keys meant for the dialog, or made while waiting. None of it is
// acted on afterwards, and no key or button the toolkit saw go down before
// the dialog stays down.
void drop_input_during_dialog(GLFWwindow* window, ShellInput& input) {
  GLFWkeyfun key = glfwSetKeyCallback(window, nullptr);
  GLFWcharfun chr = glfwSetCharCallback(window, nullptr);
  GLFWmousebuttonfun button = glfwSetMouseButtonCallback(window, nullptr);
  GLFWscrollfun scroll = glfwSetScrollCallback(window, nullptr);
  glfwPollEvents();
  glfwSetKeyCallback(window, key);
  glfwSetCharCallback(window, chr);
  glfwSetMouseButtonCallback(window, button);
  glfwSetScrollCallback(window, scroll);
  input.keys.clear();
  ImGuiIO& io = ImGui::GetIO();
  for (bool& down : io.KeysDown) down = false;
  for (bool& down : io.MouseDown) down = false;
  io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
  io.MouseWheel = io.MouseWheelH = 0;
  io.InputQueueCharacters.resize(0);
}

// The fonts' texture after a zoom: one alpha channel that the sampler reads
// as white with that alpha (what the backend's own RGBA copy holds), a
// quarter of its bytes and no conversion on the GUI thread. Contexts older
// than OpenGL 3.3 cannot swizzle and take the backend's copy.
class FontTexture {
 public:
  explicit FontTexture(GLFWwindow* window)
      : swizzle_(glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR) * 10 +
                     glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR) >=
                 33) {}
  FontTexture(const FontTexture&) = delete;
  FontTexture& operator=(const FontTexture&) = delete;

  // Replaces whatever texture the fonts had with one of the atlas in force.
  void upload() {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    release();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (!swizzle_) {
      ImGui_ImplOpenGL3_CreateFontsTexture();
      return;
    }
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint white_alpha[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_alpha);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id_)));
  }

  // While the context is current, before it goes.
  void release() {
    if (id_ != 0) glDeleteTextures(1, &id_);
    id_ = 0;
  }

 private:
  bool swizzle_;
  GLuint id_ = 0;
};

// The back buffer just rendered, top row first.
Result<RgbaImage, std::string> read_back(int width, int height) {
  if (width <= 0 || height <= 0) return Failure{std::string("a janela não tem área para capturar")};
  while (glGetError() != GL_NO_ERROR) {
  }
  RgbaImage image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.pixels.resize(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  if (const GLenum error = glGetError(); error != GL_NO_ERROR)
    return Failure{"a leitura da imagem da janela falhou (erro OpenGL " + std::to_string(error) + ")"};
  // OpenGL rows run from the bottom up.
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> swap(row);
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = image.pixels.data() + static_cast<size_t>(y) * row;
    uint8_t* b = image.pixels.data() + static_cast<size_t>(height - 1 - y) * row;
    std::memcpy(swap.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, swap.data(), row);
  }
  for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;  // the window is opaque
  return image;
}

// Sleeps until the window has something to draw (input, a repaint request,
// the deadline of a frame asked for) and answers the accessibility bus
// meanwhile, whose requests alone draw nothing. Events the window system has
// already queued are taken before sleeping on its connection.
void wait_serving_the_bus(GLFWwindow* window, AccessibilityBridge& access, const ShellInput& input,
                          std::atomic<bool>& repaint_asked, std::optional<Clock::time_point> deadline) {
  while (true) {
    glfwPollEvents();
    if (input.seen || repaint_asked.exchange(false) || glfwWindowShouldClose(window)) return;
    std::optional<std::chrono::milliseconds> timeout;
    if (deadline) {
      const auto now = Clock::now();
      if (now >= *deadline) return;
      timeout = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
    }
    if (!window_events_queued()) access.wait(window_system_connection(), timeout);
  }
}

GLFWwindow* create_window(const WindowOptions& options, const char** glsl) {
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
  if (options.background) {
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  *glsl = "#version 150";
  GLFWwindow* window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  if (window) return window;
  // Drivers without a core profile: any context of 3.0 or later will do.
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_ANY_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_FALSE);
  *glsl = "#version 130";
  return glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
}

}  // namespace

Result<int, std::string> run_native(const WindowOptions& options, const ShellAppFactory& factory) {
  if (!glfwInit()) return Failure{last_glfw_error("the window system cannot be opened")};
  const char* glsl = nullptr;
  GLFWwindow* window = create_window(options, &glsl);
  if (!window) {
    std::string error = last_glfw_error("the window cannot be created");
    glfwTerminate();
    return Failure{std::move(error)};
  }
  glfwSetWindowSizeLimits(window, options.min_width, options.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (!options.icon.pixels.empty()) {
    GLFWimage icon{static_cast<int>(options.icon.width), static_cast<int>(options.icon.height),
                   const_cast<unsigned char*>(options.icon.pixels.data())};
    glfwSetWindowIcon(window, 1, &icon);
  }
  if (options.background) {
    keep_window_below(window);
    glfwShowWindow(window);
  }
  glfwMakeContextCurrent(window);
  // A screenshot run draws its frames back to back; a normal window waits
  // for the display.
  glfwSwapInterval(options.background ? 0 : 1);

  ShellInput input;
  install_input_callbacks(window, &input);
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // panel sizes live as long as the window
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init(glsl);
  FontTexture font_texture(window);

  input.focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
  glfwGetWindowPos(window, &input.x, &input.y);

  Toolkit toolkit;
  std::atomic<bool> repaint_asked{false};  // read only while the accessibility bridge runs
  toolkit.repaint = RepaintHandle([&repaint_asked] {
    repaint_asked.store(true);
    glfwPostEmptyEvent();
    AccessibilityBridge::wake();
  });
  // The window on the desktop's accessibility bus, when there is one; a
  // screenshot run has no use for it. An action from the bus counts as
  // input: it gets the frames a click gets.
  std::unique_ptr<AccessibilityBridge> access =
      options.background ? nullptr : AccessibilityBridge::start(options.title, [&input] { input.seen = true; });
  if (access) {
    start_desktop_toolkit();
    input.access = access.get();
    glfwSetKeyCallback(window, offer_key);
    glfwSetCharCallback(window, offer_char);
  }
  std::string title = options.title;
  toolkit.system_prefers_dark = desktop_prefers_dark;
  WatchedFileDialogs file_dialogs(make_file_dialogs(window));
  toolkit.file_dialogs = &file_dialogs;
  std::unique_ptr<ShellApp> app = factory(toolkit);
  // Requests made while the state was built are carried out before the
  // first frame.
  if (toolkit.window.dark_frame) set_window_dark_frame(window, *toolkit.window.dark_frame);

  int exit_status = 0;
  int frames_due = 1;
  PointerPresses presses;
  bool timed = false;  // a frame asked for another one by `deadline`
  Clock::time_point deadline{};
  while (!glfwWindowShouldClose(window)) {
    if (frames_due > 0) {
      repaint_asked.store(false);  // the frame about to be drawn serves it
      glfwPollEvents();
      if (access) access->serve();
    } else if (access) {
      wait_serving_the_bus(window, *access, input, repaint_asked, timed ? std::optional(deadline) : std::nullopt);
    } else if (timed) {
      const auto now = Clock::now();
      if (now < deadline)
        glfwWaitEventsTimeout(std::chrono::duration<double>(deadline - now).count());
      else
        glfwPollEvents();
    } else {
      glfwWaitEvents();
    }
    if (glfwWindowShouldClose(window)) break;
    const Clock::time_point frame_start = Clock::now();
    if (input.seen) {
      input.seen = false;
      frames_due = std::max(frames_due, kFramesAfterInput);
    }
    if (frames_due > 0) --frames_due;

    if (follow_zoom(toolkit.zoom_steps, toolkit.repaint)) {
      font_texture.upload();
      // Panels lay out from sizes measured in the frame before: new fonts
      // get the frames input gets.
      frames_due = std::max(frames_due, kFramesAfterInput - 1);
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    if (hold_back_presses_with_moves(presses)) frames_due = std::max(frames_due, 1);
    const std::vector<int> brief = hold_brief_keys(input.keys);
    ImGui::NewFrame();
    toolkit.window = WindowRequests{};
    toolkit.keys = std::move(input.keys);
    input.keys.clear();
    if (access) access->begin_frame();
    app->update(toolkit);
    ImGui::Render();
    release_brief_keys(brief);
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

    WindowRequests& asked = toolkit.window;
    if (asked.capture) asked.capture(read_back(width, height));
    glfwSwapBuffers(window);
    if (options.frame_timer) options.frame_timer(Clock::now() - frame_start);

    if (asked.title) {
      glfwSetWindowTitle(window, asked.title->c_str());
      title = *asked.title;
    }
    if (asked.dark_frame) set_window_dark_frame(window, *asked.dark_frame);
    if (asked.focus) glfwFocusWindow(window);
    if (asked.close) {
      exit_status = asked.exit_status;
      glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    // The desktop's file chooser had the keyboard in this frame: the window
    // tells the bus it lost it, and has it again from the next frame, when
    // a screen reader is told where its focus is back.
    const bool chooser_had_keyboard = file_dialogs.used;
    if (file_dialogs.used) {
      file_dialogs.used = false;
      drop_input_during_dialog(window, input);
      presses = PointerPresses{};
      frames_due = std::max(frames_due, kFramesAfterInput);
    }
    if (asked.commands_ran) frames_due = std::max(frames_due, kFramesAfterCommands);
    timed = false;
    if (asked.repaint_after) {
      if (asked.repaint_after->count() <= 0) {
        frames_due = std::max(frames_due, 1);
      } else {
        timed = true;
        deadline = Clock::now() + *asked.repaint_after;
      }
    }
    if (access) {
      // The focused object is the one the toolkit's keyboard navigation holds.
      const AccessibleWindow facts{title, input.focused && !chooser_had_keyboard, ImGui::GetFocusID(),
                                   AccessibleBounds{float(input.x), float(input.y), float(width), float(height)}};
      if (const auto due = access->end_frame(facts); due && (!timed || *due < deadline)) {
        timed = true;
        deadline = *due;
      }
    }
  }

  // Off the screen at once: what the close still finishes (a save, moves to
  // the trash) may take a while, and a window frozen on its last frame
  // would look like a program that hangs.
  glfwHideWindow(window);
  glfwPollEvents();
  // The state goes first: dropping it raises the cancel flags of the jobs.
  // The bridge goes before it, so no widget reports to a layer gone.
  // Threads that outlive the window may still ask for frames; from here on
  // those requests do nothing.
  input.access = nullptr;
  access.reset();
  app.reset();
  toolkit.repaint.disconnect();
  font_texture.release();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return exit_status;
}

}  // namespace tarnwick
