// The main window as a user meets it: the real shell on a virtual display,
// keys and clicks sent as X events, the state and the pixels read back.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <set>

#include "support/real_window.h"

namespace tarnwick {
namespace {

using testing::RealWindow;
using testing::TempTree;
using Ms = std::chrono::milliseconds;

class RealWindowTest : public ::testing::Test {
 protected:
  TempTree disk;
  TempTree scratch;
};

TEST_F(RealWindowTest, KeysAndClicksReachTheWindowAndItsPixelsAreRead) {
  disk.file_of_size("pasta/grande.bin", 300000);
  disk.file_of_size("pasta/pequeno.bin", 2000);
  RealWindow::Options options;
  options.line.path = disk.path("pasta");
  RealWindow window(scratch, options);
  ASSERT_TRUE(window.ok()) << window.failure();
  ASSERT_TRUE(window.wait_for_scan());

  // A drawn window: more than a few colours.
  ASSERT_TRUE(window.settle());
  const RgbaImage image = window.pixels();
  ASSERT_EQ(image.width, 1213u);
  ASSERT_EQ(image.height, 716u);
  std::set<uint32_t> colours;
  for (size_t i = 0; i < image.pixels.size(); i += 4)
    colours.insert(image.pixels[i] << 16 | image.pixels[i + 1] << 8 | image.pixels[i + 2]);
  EXPECT_GT(colours.size(), 20u);
  RealWindow::keep_picture(image, "janela-real");

  // A key: F3 opens Buscar.
  window.key(XK_F3);
  EXPECT_TRUE(window.eventually([](AppState& s) { return s.view == ViewTab::Buscar; }));

  // A click: the file button opens the file page.
  auto button = window.read<Rect>([](AppState& s, Toolkit&) { return s.file_button_rect; });
  ASSERT_TRUE(button);
  window.click(static_cast<int>((button->left + button->right) / 2),
               static_cast<int>((button->top + button->bottom) / 2));
  EXPECT_TRUE(window.eventually([](AppState& s) { return s.file_menu == 0; }));
}

}  // namespace
}  // namespace tarnwick
