// The zoom in the real window: key presses through the window system, the
// fonts of a new zoom rasterised in the background, and the pixels of the
// rows and of the whole window.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <optional>

#include "support/real_window.h"
#include "ui/shell/fonts.h"

namespace tarnwick {
namespace {

using testing::RealWindow;
using testing::TempTree;
using Ms = std::chrono::milliseconds;

// A folder name drawn as a row of filled squares: its glyphs are solid in
// the text colour, so their height can be read from the pixels.
constexpr const char* kSquares = "\u25A0\u25A0\u25A0\u25A0\u25A0\u25A0\u25A0\u25A0\u25A0\u25A0\u25A0\u25A0";

class ZoomWindowTest : public ::testing::Test {
 protected:
  void open(int width = 1213, int height = 716) {
    disk.file_of_size(std::string("pasta/") + kSquares + "/grande.bin", 300000);
    disk.file_of_size("pasta/pequeno.bin", 2000);
    RealWindow::Options options;
    options.line.path = disk.path("pasta");
    options.line.dark_switch = true;
    options.width = width;
    options.height = height;
    window.emplace(scratch, options);
    ASSERT_TRUE(window->ok()) << window->failure();
    ASSERT_TRUE(window->wait_for_scan());
    // The pointer away from the window: no hover or tooltip in the pictures.
    window->move(width + 30, height + 30);
  }

  // Presses of a key with Ctrl, each standing until the window has seen it.
  void presses(unsigned long key, int count) {
    for (int i = 0; i < count; ++i) window->key(key, testing::kCtrl);
  }

  std::optional<int> steps() {
    return window->read<int>([](AppState&, Toolkit& t) { return t.zoom_steps; });
  }
  std::optional<float> zoom_in_force() {
    return window->read<float>([](AppState&, Toolkit&) { return ui_zoom(); });
  }
  // Waits until the fonts of `steps` are in force (they are rasterised in
  // the background) and the window has drawn with them.
  bool fonts_reach(int wanted) {
    const bool reached = window->eventually([&](AppState&) { return ui_zoom() == zoom_of_steps(wanted); }, Ms(30000));
    return reached && window->settle();
  }

  TempTree disk;
  TempTree scratch;
  std::optional<RealWindow> window;
};

// What `presses` single steps do from `from`, one press at a time.
int after_single_steps(int from, int presses) {
  Toolkit model;
  model.zoom_steps = from;
  for (int i = 0; i < std::abs(presses); ++i) step_zoom(model, presses > 0 ? 1 : -1);
  return model.zoom_steps;
}

// Twelve presses that arrive between two frames and twelve that come one a
// frame both end where twelve single steps do: none is lost, also past a
// limit, and twelve in one frame move the fonts once.
TEST_F(ZoomWindowTest, EveryPressCountsWhetherItComesWithOthersOrAlone) {
  ASSERT_NO_FATAL_FAILURE(open());
  // The largest change of the steps from one frame to the next; both are
  // touched on the GUI thread only.
  int largest_jump = 0, last = 0;
  uint64_t seen = 0;  // frames since
  window->every_frame([&](AppState&, Toolkit& t) {
    largest_jump = std::max(largest_jump, std::abs(t.zoom_steps - last));
    last = t.zoom_steps;
    ++seen;
  });
  auto read = [&](const int& value) { return *window->read<int>([&](AppState&, Toolkit&) { return value; }); };
  auto read_frames = [&] { return *window->read<uint64_t>([&](AppState&, Toolkit&) { return seen; }); };
  auto in_one_frame = [&](unsigned long key, int count) {
    ASSERT_TRUE(window->presses_in_one_frame(key, testing::kCtrl, count)) << "no frame to hold";
  };
  // Each press waits for the frame that takes it.
  auto one_a_frame = [&](unsigned long key, int count) {
    for (int i = 0; i < count; ++i) {
      const int before = *steps();
      const bool at_limit = before == (key == XK_minus ? kMinZoomSteps : kMaxZoomSteps);
      const uint64_t at_press = read_frames();
      window->key(key, testing::kCtrl);
      ASSERT_TRUE(window->wait_until([&] { return at_limit ? seen > at_press + 1 : last != before; }, Ms(20000)))
          << "press " << i << " was not taken";
    }
  };
  struct Case {
    const char* what;
    unsigned long key;
    int presses;  // signed: up or down
    bool together;
  };
  const Case cases[] = {
      {"12 up in one frame, past the limit", XK_equal, 12, true},
      {"12 down, one a frame", XK_minus, -12, false},
      {"4 down, one a frame, to the limit", XK_minus, -4, false},
      {"12 up in one frame, within the range", XK_equal, 12, true},
      {"12 down, one a frame, past the limit", XK_minus, -12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int from = *steps();
    ASSERT_TRUE(window->on_gui([&](AppState&, Toolkit&) { largest_jump = 0; }));
    if (c.together)
      ASSERT_NO_FATAL_FAILURE(in_one_frame(c.key, std::abs(c.presses)));
    else
      ASSERT_NO_FATAL_FAILURE(one_a_frame(c.key, std::abs(c.presses)));
    const int expected = after_single_steps(from, c.presses);
    ASSERT_TRUE(window->eventually([&](AppState&) { return last == expected; }))
        << "the steps stayed at " << read(last) << ", not " << expected;
    EXPECT_EQ(read(largest_jump), c.together ? std::abs(expected - from) : 1) << "steps taken in one frame";
    ASSERT_TRUE(fonts_reach(expected));
    EXPECT_EQ(zoom_in_force(), zoom_of_steps(expected));
  }
  window->every_frame({});
}

// The height of the squares of kSquares in the picture: the longest run of
// image rows in which many pixels are exactly the text colour.
int squares_height(const RgbaImage& image, uint8_t text) {
  int best = 0, run = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    int solid = 0;
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
      solid += p[0] == text && p[1] == text && p[2] == text;
    }
    run = solid >= 40 ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// The rows of the folder tree and of the list grow with the zoom like the
// ribbon does: their text at 1.1^4 (the step nearest 1.5) is that much
// taller than at 100 %.
TEST_F(ZoomWindowTest, RowTextGrowsWithTheZoom) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(window->settle());
  const uint8_t text = palette(true).text.r;
  const RgbaImage at_one = window->pixels();
  presses(XK_equal, 4);
  ASSERT_TRUE(fonts_reach(4));
  const RgbaImage zoomed = window->pixels();
  RealWindow::keep_picture(at_one, "zoom-linhas-1,0");
  RealWindow::keep_picture(zoomed, "zoom-linhas-1,46");
  const int h1 = squares_height(at_one, text), h2 = squares_height(zoomed, text);
  ASSERT_GE(h1, 5) << "the row of squares was not found";
  const double ratio = static_cast<double>(h2) / h1;
  EXPECT_GT(ratio, 1.25) << h1 << " px at 100 %, " << h2 << " px zoomed";
  EXPECT_LT(ratio, 1.75) << h1 << " px at 100 %, " << h2 << " px zoomed";
}

// Five steps up and five down: the window as it was, pixel for pixel.
TEST_F(ZoomWindowTest, FiveStepsUpAndFiveDownGiveBackTheSameWindow) {
  ASSERT_NO_FATAL_FAILURE(open());
  // A key first (Esc, with nothing to stop), as the zoom keys show the
  // outline of the control that holds the keyboard.
  window->key(XK_Escape);
  ASSERT_TRUE(window->settle());
  const RgbaImage before = window->pixels();
  presses(XK_equal, 5);
  ASSERT_TRUE(fonts_reach(5));
  const RgbaImage up = window->pixels();
  presses(XK_minus, 5);
  ASSERT_TRUE(fonts_reach(0));
  EXPECT_EQ(zoom_in_force(), 1.0f);
  const RgbaImage after = window->pixels();
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  EXPECT_NE(up.pixels, before.pixels) << "the zoom changed nothing";
  size_t differing = 0;
  for (size_t i = 0; i < before.pixels.size(); i += 4)
    differing += !std::equal(&before.pixels[i], &before.pixels[i] + 3, &after.pixels[i]);
  EXPECT_EQ(differing, 0u) << "pixels differ after five steps up and five down";
  if (differing != 0) {
    RealWindow::keep_picture(before, "zoom-antes");
    RealWindow::keep_picture(after, "zoom-depois");
  }
}

}  // namespace
}  // namespace tarnwick
