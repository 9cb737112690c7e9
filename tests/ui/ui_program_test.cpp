// The real program, run in a virtual X server: a screenshot run of a small
// folder, a screenshot run that cannot write its file, and a run without any
// display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <set>

#include "desktop/atomic_file.h"
#include "support/child_process.h"
#include "ui/shell/fonts.h"
#include "ui/shell/png_codec.h"
#include "ui/ui_support.h"

// Last: Xlib defines macros such as Status and None.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarnwick {
namespace {

using testing::ProgramRun;
using testing::run_program;
using testing::UiTest;
using testing::VirtualDisplay;

// Text coverage (0..1 per pixel) as the toolkit draws `text` in `font` from
// its atlas, sampled bilinearly like the renderer does.
struct Coverage {
  int width = 0, height = 0;
  std::vector<float> value;
};
Coverage render_text(const ImFont& font, const std::string& text) {
  unsigned char* atlas = nullptr;
  int tw = 0, th = 0;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&atlas, &tw, &th);
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  Coverage out;
  out.width = static_cast<int>(std::ceil(font.CalcTextSizeA(font.FontSize, FLT_MAX, 0, begin, end).x)) + 2;
  out.height = static_cast<int>(std::ceil(font.FontSize)) + 2;
  out.value.assign(static_cast<size_t>(out.width) * out.height, 0.0f);
  auto texel = [&](int x, int y) {
    x = std::clamp(x, 0, tw - 1);
    y = std::clamp(y, 0, th - 1);
    return atlas[y * tw + x] / 255.0f;
  };
  float pen = 0;
  for (const char* s = begin; s < end;) {
    unsigned int c = 0;
    s += ImTextCharFromUtf8(&c, s, end);
    const ImFontGlyph* g = font.FindGlyph(static_cast<ImWchar>(c));
    if (g->Visible) {
      for (int py = static_cast<int>(std::floor(g->Y0)); py < std::ceil(g->Y1); ++py)
        for (int px = static_cast<int>(std::floor(pen + g->X0)); px < std::ceil(pen + g->X1); ++px) {
          const float fx = (px + 0.5f - (pen + g->X0)) / (g->X1 - g->X0);
          const float fy = (py + 0.5f - g->Y0) / (g->Y1 - g->Y0);
          if (fx < 0 || fx > 1 || fy < 0 || fy > 1 || px < 0 || py < 0 || px >= out.width || py >= out.height)
            continue;
          const float u = (g->U0 + fx * (g->U1 - g->U0)) * tw - 0.5f;
          const float v = (g->V0 + fy * (g->V1 - g->V0)) * th - 0.5f;
          const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
          const float ax = u - x0, ay = v - y0;
          const float a = (1 - ax) * (1 - ay) * texel(x0, y0) + ax * (1 - ay) * texel(x0 + 1, y0) +
                          (1 - ax) * ay * texel(x0, y0 + 1) + ax * ay * texel(x0 + 1, y0 + 1);
          float& cell = out.value[static_cast<size_t>(py) * out.width + px];
          cell = std::min(1.0f, cell + a);
        }
    }
    pen += g->AdvanceX;
  }
  return out;
}

// The best normalised correlation of the text's coverage with the image's
// brightness, over every placement whose top lies in rows [top, bottom).
double best_match(const RgbaImage& image, const Coverage& text, int top, int bottom) {
  std::vector<float> light(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < light.size(); ++i)
    light[i] = 0.299f * image.pixels[i * 4] + 0.587f * image.pixels[i * 4 + 1] + 0.114f * image.pixels[i * 4 + 2];
  const size_t n = text.value.size();
  double mean_t = 0;
  for (float v : text.value) mean_t += v;
  mean_t /= n;
  double var_t = 0;
  for (float v : text.value) var_t += (v - mean_t) * (v - mean_t);
  double best = -1;
  for (int oy = top; oy < bottom && oy + text.height <= static_cast<int>(image.height); ++oy)
    for (int ox = 0; ox + text.width <= static_cast<int>(image.width); ++ox) {
      double sum = 0, sum2 = 0, cross = 0;
      for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
          const double p = light[static_cast<size_t>(oy + y) * image.width + ox + x];
          const double t = text.value[static_cast<size_t>(y) * text.width + x] - mean_t;
          sum += p;
          sum2 += p * p;
          cross += p * t;
        }
      const double var_p = sum2 - sum * sum / n;
      if (var_p <= 1e-6) continue;
      best = std::max(best, cross / std::sqrt(var_p * var_t));
    }
  return best;
}

class ProgramTest : public UiTest {};

TEST_F(ProgramTest, ScreenshotRunsInAVirtualDisplay) {
  const std::string folder = disk.dir("fixture");
  disk.file("fixture/a.txt", std::string(5000, 'a'));
  disk.file("fixture/sub/b.txt", "bb");
  const std::string test_profile = home.dir("perfil");
  const std::string shot = home.path("a.png");
  // A display server of the test's own: xvfb-run -a can pick a display
  // number another test's server is taking when tests run side by side.
  const VirtualDisplay display;
  ASSERT_FALSE(display.name().empty());
  const std::vector<testing::EnvChange> env{{"TRWK_PERFIL_TESTE", test_profile},
                                                                            {"DISPLAY", display.name()}};
  const std::vector<std::string> xvfb{TARNWICK_PROGRAM};

  auto command = xvfb;
  command.insert(command.end(), {"--screenshot", shot, folder});
  const ProgramRun good = run_program(command, env);
  EXPECT_EQ(good.status, 0) << good.errors;

  auto bytes = read_whole_file(shot, 64 << 20);
  ASSERT_TRUE(bytes) << good.errors;
  auto image = decode_png(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1213u);
  EXPECT_EQ(image->height, 716u);
  std::set<uint32_t> colours;
  for (size_t i = 0; i < image->pixels.size(); i += 4)
    colours.insert(image->pixels[i] << 16 | image->pixels[i + 1] << 8 | image->pixels[i + 2]);
  EXPECT_GT(colours.size(), 10u);

  // The status bar, the window's last 30 rows, says the scan has finished.
  make_app();
  const ImFont& body = *font_of_size(kBodySize);
  const int top = static_cast<int>(image->height) - 30;
  const double finished = best_match(*image, render_text(body, "Concluído em"), top, image->height);
  const double running = best_match(*image, render_text(body, "Analisando"), top, image->height);
  const double elsewhere = best_match(*image, render_text(body, "Concluído em"), 0, top - 20);
  EXPECT_GT(finished, 0.9) << "running " << running << ", elsewhere " << elsewhere;
  EXPECT_LT(running, 0.75);
  EXPECT_LT(elsewhere, 0.75);

  auto history = read_whole_file(test_profile + "/historico.tsv", 1 << 20);
  ASSERT_TRUE(history);
  EXPECT_EQ(std::count(history->begin(), history->end(), '\n'), 1);
  EXPECT_NE(history->find("\t5002\t"), std::string::npos) << *history;
  EXPECT_TRUE(history->ends_with("\t" + folder + "\n")) << *history;

  // A target that names another format: the line, status 1, no file.
  command = xvfb;
  command.insert(command.end(), {"--screenshot", home.path("a.jpg"), folder});
  const ProgramRun jpeg = run_program(command, env);
  EXPECT_EQ(jpeg.status, 1);
  EXPECT_EQ(jpeg.errors, "não foi possível salvar a captura: o formato JPG não pode ser gravado; só PNG\n");
  EXPECT_FALSE(read_whole_file(home.path("a.jpg"), 1).ok());
}

// The top-level window whose class is "tarnwick", or 0.
Window find_program_window(Display* d) {
  Window root_return, parent;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XClassHint hint{};
    if (XGetClassHint(d, children[i], &hint)) {
      if (hint.res_class && std::strcmp(hint.res_class, "tarnwick") == 0) found = children[i];
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

// Closing the window while the analysis is still being read: the scan's
// threads are detached and still working; the program must end at once,
// cleanly, with status 0 and nothing on standard error.
TEST_F(ProgramTest, ClosingTheWindowDuringAScanEndsCleanly) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string test_profile = home.dir("perfil");

  // The whole root file system: big enough that its scan is still running
  // when the window has just opened.
  testing::BackgroundProgram program(
      {TARNWICK_PROGRAM, "--sem-elevar", "/"},
      {{"DISPLAY", display.name()}, {"TRWK_PERFIL_TESTE", test_profile}, {"APPDATA", test_profile}});
  ASSERT_TRUE(program.started());
  Display* d = XOpenDisplay(display.name().c_str());
  ASSERT_NE(d, nullptr);
  Window window = 0;
  for (int i = 0; i < 400 && !window; ++i) {
    window = find_program_window(d);
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(window, 0u) << "the window did not appear";
  // Ask the way a window manager does: WM_DELETE_WINDOW.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &ev);
  XFlush(d);

  const auto end = program.wait_for(std::chrono::seconds(20));
  XCloseDisplay(d);
  ASSERT_TRUE(end) << "the program did not end after its window was closed";
  ASSERT_EQ(end->signal, 0) << "ended by signal " << end->signal;
  EXPECT_EQ(end->status, 0);
  EXPECT_EQ(program.errors(), "");
  // No history line: the scan had not ended when the window closed.
  auto history = read_whole_file(test_profile + "/historico.tsv", 1 << 20);
  EXPECT_FALSE(history.ok() && !history->empty()) << "the scan of / ended before the window closed";
}

TEST_F(ProgramTest, WithoutADisplayTheProgramSaysWhyAndEnds) {
  const ProgramRun bare =
      run_program({TARNWICK_PROGRAM, disk.dir("x")}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
  EXPECT_EQ(bare.status, 1);
  EXPECT_TRUE(bare.errors.starts_with("Error: ")) << bare.errors;
  EXPECT_EQ(std::count(bare.errors.begin(), bare.errors.end(), '\n'), 1) << bare.errors;
}

}  // namespace
}  // namespace tarnwick
