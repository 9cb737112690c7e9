// The main window as a user meets it: the real shell on a virtual display,
// keys and clicks sent as X events, the state and the pixels read back.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/real_window.h"

// Last: Xlib defines macros such as Status and None.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

// A busy machine draws frames slowly. Whatever their pace, a key held down
// over a slow frame is one press, a key sent to the window is read once,
// and two clicks sent as a double click are one double click.
TEST_F(RealWindowTest, InputIsReadOnceWhenFramesAreSlow) {
  std::atomic<int> listed = 0, pressed = 0, doubled = 0;
  std::atomic<bool> slow = false;
  RealWindow window(scratch, {});
  ASSERT_TRUE(window.ok()) << window.failure();
  ASSERT_TRUE(window.settle());
  window.every_frame([&](AppState&, Toolkit& toolkit) {
    for (const auto& press : toolkit.keys) listed += press.key == GLFW_KEY_F12;
    pressed += ImGui::IsKeyPressed(GLFW_KEY_F12);
    doubled += ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    if (slow) std::this_thread::sleep_for(Ms(400));
  });

  // Held down for longer than the server's repeat delay (660 ms) while a
  // frame is being drawn.
  Display* d = XOpenDisplay(window.display().c_str());
  ASSERT_NE(d, nullptr);
  const KeyCode f12 = XKeysymToKeycode(d, XK_F12);
  EXPECT_TRUE(window.in_one_frame([&] {
    XTestFakeKeyEvent(d, f12, True, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(Ms(1500));
    XTestFakeKeyEvent(d, f12, False, CurrentTime);
    XSync(d, False);
  }));
  XCloseDisplay(d);
  ASSERT_TRUE(window.settle());
  EXPECT_EQ(listed, 1) << "a key held over a slow frame came again";
  EXPECT_EQ(pressed, 1);

  // Frames 400 ms apart: longer than the toolkit's key repeat delay and its
  // double-click time.
  slow = true;
  listed = pressed = 0;
  window.key(XK_F12);
  ASSERT_TRUE(window.settle(Ms(1500), Ms(60000)));
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(pressed, 1) << "a key read by slow frames repeated";
  window.double_click(1200, 700);
  ASSERT_TRUE(window.settle(Ms(1500), Ms(60000)));
  EXPECT_EQ(doubled, 1) << "a double click read by slow frames";
  window.every_frame({});
}

// The item under the pointer in the window's last frame is the one drawn
// with `label` in the window under the pointer.
bool hovers(RealWindow& window, const char* label) {
  return window
      .read<bool>([&](AppState&, Toolkit&) {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        return g.HoveredWindow && g.HoveredId != 0 && g.HoveredId == ImHashStr(label, 0, g.HoveredWindow->ID);
      })
      .value_or(false);
}

// Moves the pointer along the line from (x, y) by (dx, dy) until it rests
// on the item `label`, at most `steps` times.
std::optional<std::pair<int, int>> find_item(RealWindow& window, const char* label, int x, int y, int dx, int dy,
                                             int steps) {
  for (int i = 0; i < steps; ++i, x += dx, y += dy) {
    window.move(x, y);
    if (hovers(window, label)) return std::pair{x, y};
  }
  return std::nullopt;
}

// "1,5" typed into Buscar's "Tamanho mínimo:" with real keys is one and a
// half megabytes: the search lists the files of at least 1,572,864 bytes.
TEST_F(RealWindowTest, ADecimalCommaInTheMinimumSizeFindsTheLargerFiles) {
  disk.file_of_size("pasta/abaixo.bin", 1'572'863);
  disk.file_of_size("pasta/exato.bin", 1'572'864);
  disk.file_of_size("pasta/medio.bin", 3'000'000);
  disk.file_of_size("pasta/grande.bin", 20'000'000);
  RealWindow::Options options;
  options.line.path = disk.path("pasta");
  RealWindow window(scratch, options);
  ASSERT_TRUE(window.ok()) << window.failure();
  ASSERT_TRUE(window.wait_for_scan());
  window.key(XK_F3);
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.view == ViewTab::Buscar; }));
  ASSERT_TRUE(window.settle());
  const auto page = window.window_rect("##central");
  ASSERT_TRUE(page);

  // The filter row: the name field first, then the minimum size and the
  // button on its right, or on the next line when the page is narrow.
  const auto name = find_item(window, "##nome", page->left + 120, page->top + 2, 0, 4, 40);
  ASSERT_TRUE(name) << "the name field";
  std::optional<std::pair<int, int>> minimum;
  for (int line = 0; line < 3 && !minimum; ++line)
    minimum = find_item(window, "##megabytes", page->left + 8, name->second + line * 28, 12, 0,
                        (page->right - page->left) / 12);
  ASSERT_TRUE(minimum) << "the minimum size field";
  // On a busy machine both clicks may fall into one frame, which the toolkit
  // takes for a single click: then the pair is sent again.
  bool typing = false;
  for (int attempt = 0; attempt < 5 && !typing; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(Ms(500));  // past the double-click time
    window.double_click(minimum->first, minimum->second);
    typing = window
                 .read<bool>([](AppState&, Toolkit&) {
                   const ImGuiContext& g = *ImGui::GetCurrentContext();
                   return g.ActiveId != 0 && g.ActiveId == g.TempInputId;
                 })
                 .value_or(false);
  }
  ASSERT_TRUE(typing) << "the field takes text after a double click";
  window.type("1,5");
  window.key(XK_Return);
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.find.min_mb == 1.5; })) << "1,5 megabytes stored";

  std::optional<std::pair<int, int>> search;
  for (int line = 0; line < 3 && !search; ++line)
    search =
        find_item(window, "Buscar", page->left + 8, name->second + line * 28, 12, 0, (page->right - page->left) / 12);
  ASSERT_TRUE(search) << "the Buscar button";
  window.click(search->first, search->second);
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.find.result.has_value(); }));
  ASSERT_TRUE(window.settle());
  RealWindow::keep_picture(window.pixels(), "buscar-1,5");
  const auto hits = window.read<std::vector<std::string>>([](AppState& s, Toolkit&) {
    std::vector<std::string> names;
    const auto tree = s.analysis->tree->read();
    for (NodeId id : s.find.result->ids) names.emplace_back(tree->name(id));
    return names;
  });
  ASSERT_TRUE(hits);
  EXPECT_EQ(*hits, (std::vector<std::string>{"grande.bin", "medio.bin", "exato.bin"}));
}

}  // namespace
}  // namespace tarnwick
