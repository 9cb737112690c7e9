// Pictures of the interface for looking at, written as PNG. Run it under a
// display (xvfb-run -a -s "-r -screen 0 1280x1024x24"):
//   ui_shots icones FILE           the 44 icons at 32 and 16 points, enabled
//                                  and disabled, on the dark and the light theme
//   ui_shots ajuda FILE            the main window with the help window open
//   ui_shots confirmacao FILE DIR  the trash confirmation over every file of DIR
//   ui_shots abertura FILE DPI     the start-up splash, read back from the display
// Prints "written=FILE" on its last line; status 1 when nothing was written.
#include <imgui.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ui/frame/app.h"
#include "ui/frame/frame.h"
#include "ui/frame/screenshot.h"
#include "ui/shell/fonts.h"
#include "ui/shell/shell.h"
#include "ui/shell/splash.h"
#include "ui/widgets/icons.h"

// Last: Xlib defines macros such as Status and None.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace tarnwick;

namespace {

constexpr int kIconCount = 44;

ImU32 colour_of(const ImGuiStyle& style, ImGuiCol which) { return ImGui::GetColorU32(style.Colors[which]); }

// The icon sheet: one band per theme; in each, the icons at 32 points in two
// rows of 22 (index below each), the same disabled, then all 44 at 16 points
// enabled and disabled.
class IconSheet : public ShellApp {
 public:
  explicit IconSheet(std::string path) : path_(std::move(path)) { install_fonts_and_styles(); }
  void update(Toolkit& toolkit) override {
    const ImGuiIO& io = ImGui::GetIO();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    float y = 0;
    for (const bool dark : {true, false}) {
      const ImGuiStyle style = make_style(dark);
      const ImU32 text = colour_of(style, ImGuiCol_Text);
      const float band = io.DisplaySize.y / 2;
      draw->AddRectFilled(ImVec2(0, y), ImVec2(io.DisplaySize.x, y + band), colour_of(style, ImGuiCol_WindowBg));
      float row = y + 10;
      for (const bool enabled : {true, false}) {
        for (int half = 0; half < 2; ++half) {
          for (int i = 0; i < 22; ++i) {
            const int icon = half * 22 + i;
            const ImVec2 at(12 + i * 48.0f, row);
            paint_icon(draw, at, 32, static_cast<uint8_t>(icon), text, enabled);
            const std::string label = std::to_string(icon);
            draw->AddText(font_of_size(kSmallSize), kSmallSize, ImVec2(at.x + 8, at.y + 34), text, label.c_str());
          }
          row += 52;
        }
      }
      for (const bool enabled : {true, false}) {
        for (int icon = 0; icon < kIconCount; ++icon)
          paint_icon(draw, ImVec2(12 + icon * 24.0f, row), 16, static_cast<uint8_t>(icon), text, enabled);
        row += 24;
      }
      y += band;
    }
    ++frames_;
    toolkit.window.request_repaint(std::chrono::milliseconds(0));
    if (frames_ == 3) {
      toolkit.window.capture = [this](Result<RgbaImage, std::string> image) {
        written_ = image.ok() && write_screenshot(path_, image.value()).ok();
      };
    }
    if (frames_ >= 4) toolkit.window.close = true;
  }
  static bool written_;

 private:
  std::string path_;
  int frames_ = 0;
};
bool IconSheet::written_ = false;

// The main window of a screenshot run, with a window opened over it.
class MainWithWindow : public ShellApp {
 public:
  MainWithWindow(Toolkit& toolkit, CommandLine line, bool help)
      : state_(create_app(toolkit, std::move(line), std::nullopt)), help_(help) {}
  void update(Toolkit& toolkit) override {
    if (help_ && !shown_) {
      state_->show_first_steps = false;
      state_->show_help = true;
      shown_ = true;
    } else if (!shown_ && state_->analysis && is_scan_done(*state_->analysis)) {
      std::vector<NodeId> files;
      {
        const auto locked = state_->analysis->tree->read();
        for (NodeId id = 1; id < locked->node_count(); ++id)
          if (!locked->is_folder(id)) files.push_back(id);
      }
      state_->recycle_confirmation = std::move(files);
      shown_ = true;
    }
    update_frame(*state_, toolkit);
  }

 private:
  std::unique_ptr<AppState> state_;
  bool help_;
  bool shown_ = false;
};

int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

bool splash_shot(const std::string& path, int dpi) {
  std::optional<SplashHandle> splash = start_splash({.limit = std::chrono::seconds(10), .dpi = dpi});
  if (!splash) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the segment a little way in
  Display* d = XOpenDisplay(nullptr);
  bool ok = false;
  if (d) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, splash->window, &attributes);
    if (XImage* image =
            XGetImage(d, splash->window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap)) {
      RgbaImage rgba{static_cast<uint32_t>(attributes.width), static_cast<uint32_t>(attributes.height), {}};
      for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          rgba.pixels.push_back(static_cast<uint8_t>((p & image->red_mask) >> shift_of(image->red_mask)));
          rgba.pixels.push_back(static_cast<uint8_t>((p & image->green_mask) >> shift_of(image->green_mask)));
          rgba.pixels.push_back(static_cast<uint8_t>((p & image->blue_mask) >> shift_of(image->blue_mask)));
          rgba.pixels.push_back(255);
        }
      XDestroyImage(image);
      ok = write_screenshot(path, rgba).ok();
    }
    XCloseDisplay(d);
  }
  close_splash(*splash);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  XInitThreads();
  if (argc < 3) {
    std::fprintf(stderr, "uso: ui_shots icones|ajuda|confirmacao|abertura ARQUIVO [PASTA|DPI]\n");
    return 2;
  }
  const std::string mode = argv[1], path = argv[2];
  bool written = false;
  if (mode == "abertura") {
    written = splash_shot(path, argc > 3 ? std::atoi(argv[3]) : 96);
  } else {
    WindowOptions options;
    options.title = "Tarnwick";
    options.app_id = "tarnwick";
    options.width = mode == "icones" ? 1080 : 1213;
    options.height = mode == "icones" ? 640 : 716;
    options.background = true;
    Result<int, std::string> run = Failure{std::string("modo desconhecido")};
    if (mode == "icones") {
      run = run_native(options, [&](Toolkit&) { return std::make_unique<IconSheet>(path); });
      written = run.ok() && IconSheet::written_;
    } else if (mode == "ajuda" || mode == "confirmacao") {
      CommandLine line;
      line.screenshot_path = path;
      if (mode == "confirmacao" && argc > 3) line.path = argv[3];
      run = run_native(options, [&](Toolkit& toolkit) {
        return std::make_unique<MainWithWindow>(toolkit, std::move(line), mode == "ajuda");
      });
      written = run.ok() && *run == 0 && access(path.c_str(), R_OK) == 0;
    }
    if (!run.ok()) std::fprintf(stderr, "Error: %s\n", run.error().c_str());
  }
  std::printf("written=%s\n", written ? path.c_str() : "");
  return written ? 0 : 1;
}
