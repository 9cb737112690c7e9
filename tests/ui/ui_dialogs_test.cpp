// The dialog host driven frame by frame without a display: which window
// takes Esc, backdrop clicks, the default buttons, the trash confirmation's
// pipeline and the notice queue.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <thread>
#include <imgui_internal.h>

#include "support/tree_builder.h"
#include "ui/dialogs/dialog_windows.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::open_tree;

class DialogTest : public testing::UiTest {
 protected:
  void SetUp() override { make_app(); }
  void press(int key, int mods = 0) { toolkit.keys.push_back(KeyPress{key, mods, false}); }
  // A key as the window system delivers it: in the frame's key list, and
  // held down for one frame for the toolkit's keyboard navigation.
  void stroke(int key, int mods = 0) {
    ImGuiIO& io = ImGui::GetIO();
    press(key, mods);
    io.KeysDown[key] = true;
    io.KeyShift = (mods & GLFW_MOD_SHIFT) != 0;
    frame();
    toolkit.keys.clear();  // the shell hands each frame its own presses
    io.KeysDown[key] = false;
    io.KeyShift = false;
    frame();
  }
  // A left click (press in one frame, release in the next) at `at`.
  void click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  }
  // Frames until the windows that just opened are measured and on screen:
  // keys and clicks count for a window from the frame after that.
  void settle() {
    frame();
    frame();
    for (int i = 0; i < 8 && toolkit.window.repaint_after == std::chrono::milliseconds(0); ++i) frame();
  }
  // The rectangle of a modal window drawn in the last frame.
  ImRect window_rect(const char* id) {
    ImGuiWindow* w = ImGui::FindWindowByName((std::string("##janela-") + id).c_str());
    EXPECT_NE(w, nullptr);
    return w ? w->Rect() : ImRect();
  }
  testing::BuiltTree files() {
    return build_tree({{"a.txt", 100}, {"pasta/b.bin", 1000}, {"pasta/c.bin", 10}, {"linha\nnova.txt", 1}});
  }
};

TEST_F(DialogTest, TopmostWindowTakesEscapeOthersStay) {
  app->options_dialog = open_options_dialog(app->prefs, 0);
  app->show_first_steps = true;
  show_message(*app, "Título", "Texto");
  EXPECT_EQ(open_dialog_windows(*app), (std::vector{DialogWindow::Options, DialogWindow::MessageBox}));
  settle();
  press(GLFW_KEY_ESCAPE);
  frame();
  EXPECT_FALSE(app->notice);
  EXPECT_TRUE(app->options_dialog);
  EXPECT_TRUE(toolkit.keys.empty());  // consumed
  // With the message box gone, the first steps show again and take the next Esc.
  EXPECT_EQ(topmost_dialog_window(*app), DialogWindow::Options);
  press(GLFW_KEY_ESCAPE);
  frame();
  EXPECT_FALSE(app->options_dialog);
  EXPECT_TRUE(app->show_first_steps);
  settle();
  press(GLFW_KEY_ESCAPE);
  frame();
  EXPECT_FALSE(app->show_first_steps);
  // Nothing open: Esc is left for the shortcuts, which stop a running scan.
  app->analysis = open_tree(Tree("/r"), /*done=*/false);
  press(GLFW_KEY_ESCAPE);
  frame();
  EXPECT_TRUE(app->analysis->control->cancel.load());
  app->analysis->control->done.store(true);
}

TEST_F(DialogTest, BackdropClickClosesOnlyTheTopWindow) {
  app->options_dialog = open_options_dialog(app->prefs, 0);
  app->show_help = true;
  frame();
  frame();
  const ImRect help = window_rect("ajuda");
  EXPECT_NEAR(help.GetCenter().x, testing::kWindowWidth / 2, 1);
  click(ImVec2(3, 3));
  EXPECT_FALSE(app->show_help);
  EXPECT_TRUE(app->options_dialog);
  // A click inside the window is not a backdrop click.
  app->show_help = true;
  frame();
  frame();
  click(window_rect("ajuda").GetCenter());
  EXPECT_TRUE(app->show_help);
}

TEST_F(DialogTest, EnterOrSpacePressDefaultButtons) {
  app->analysis = open_tree(files().tree);
  app->recycle_confirmation = std::vector<NodeId>{1};
  // A key pressed before the window was ever on screen is not meant for it.
  press(GLFW_KEY_ENTER);
  frame();
  EXPECT_TRUE(app->recycle_confirmation);
  toolkit.keys.clear();
  frame();
  press(GLFW_KEY_ENTER);
  frame();
  EXPECT_FALSE(app->recycle_confirmation);  // "Cancelar"
  EXPECT_TRUE(app->recycling_ids.empty());
  EXPECT_FALSE(app->jobs.find<RecycleJob>());

  show_message(*app, "Um", "primeiro");
  app->notice_queue.push_back(Notice{"Dois", "segundo"});
  app->notice_queue.push_back(Notice{"Três", "terceiro"});
  frame();
  frame();
  press(GLFW_KEY_SPACE);
  frame();
  EXPECT_EQ(app->notice, (Notice{"Dois", "segundo"}));
  // Nor is a key pressed before the next notice was on screen in its place.
  press(GLFW_KEY_KP_ENTER);
  frame();
  EXPECT_EQ(app->notice, (Notice{"Dois", "segundo"}));
  toolkit.keys.clear();
  frame();
  press(GLFW_KEY_KP_ENTER);
  frame();
  EXPECT_EQ(app->notice, (Notice{"Três", "terceiro"}));
  EXPECT_TRUE(app->notice_queue.empty());
  frame();
  // Ctrl+Enter is somebody else's shortcut.
  press(GLFW_KEY_ENTER, GLFW_MOD_CONTROL);
  frame();
  EXPECT_TRUE(app->notice);
  toolkit.keys.clear();
  press(GLFW_KEY_ENTER);
  frame();
  EXPECT_FALSE(app->notice);
}

// A message far longer than a box shows keeps its first 8 KB, cut between
// characters, and the box draws it: the window goes on, and Enter closes it.
TEST_F(DialogTest, AMessageOfAMegabyteIsCutAndItsBoxDraws) {
  std::string e_run;
  for (int i = 0; i < (1 << 19); ++i) e_run += "é";
  // The limit falls between the two bytes of an "é".
  show_message(*app, "Longa", "x" + e_run);
  std::string kept = "x";
  for (int i = 0; i < 4095; ++i) kept += "é";
  EXPECT_EQ(app->notice, (Notice{"Longa", kept + "…"}));
  settle();
  EXPECT_NE(ImGui::FindWindowByName("##janela-mensagem"), nullptr);
  press(GLFW_KEY_ENTER);
  frame();
  EXPECT_FALSE(app->notice);
}

TEST_F(DialogTest, ClickingMoveStartsTheMoveOfWhatWasShown) {
  auto built = files();
  const NodeId a = built.id("a.txt"), b = built.id("pasta/b.bin"), c = built.id("pasta/c.bin");
  remove_node(built.tree, c);
  app->analysis = open_tree(std::move(built.tree));
  app->recycle_confirmation = std::vector<NodeId>{a, c, b};
  frame();
  frame();
  const ImRect rect = window_rect("lixeira");
  const ImGuiStyle& style = ImGui::GetStyle();
  const float cancel_width = ImGui::CalcTextSize("Cancelar").x + 2 * style.FramePadding.x;
  const float y = rect.Max.y - style.WindowPadding.y - ImGui::GetFrameHeight() / 2;
  click(ImVec2(rect.Min.x + style.WindowPadding.x + cancel_width + style.ItemSpacing.x + 20, y));
  EXPECT_FALSE(app->recycle_confirmation);
  ASSERT_TRUE(app->jobs.find<RecycleJob>());
  ASSERT_EQ(app->jobs.find<RecycleJob>()->items.size(), 2u);
  EXPECT_EQ(app->jobs.find<RecycleJob>()->items[0].node, a);
  EXPECT_EQ(app->jobs.find<RecycleJob>()->items[0].path, "/r/a.txt");
  EXPECT_EQ(app->jobs.find<RecycleJob>()->items[1].node, b);
  EXPECT_EQ(app->recycling_ids, (std::unordered_set<NodeId>{a, b}));
}

TEST_F(DialogTest, ConfirmStopsARefreshAndQueuesBehindAMove) {
  auto built = files();
  const NodeId a = built.id("a.txt"), b = built.id("pasta/b.bin"), folder = built.id("pasta");
  app->analysis = open_tree(std::move(built.tree));

  // A refresh of the same folder is already queued: the flags merge into it.
  auto channel = make_channel<RefreshResult>();
  app->jobs.add(testing::fed_refresh(std::move(channel.second), RefreshRequest{folder, true, false},
                                     std::make_shared<ScanControl>()));
  const auto control = app->jobs.find<RefreshJob>()->control;
  app->refresh_queue.push_back(RefreshRequest{folder, false, true});
  app->recycle_confirmation = std::vector<NodeId>{a};
  confirm_recycle(*app, toolkit);
  EXPECT_TRUE(control->cancel.load());
  EXPECT_FALSE(app->jobs.find<RefreshJob>());
  EXPECT_EQ(app->refresh_queue, (std::deque<RefreshRequest>{{folder, true, true}}));
  ASSERT_TRUE(app->jobs.find<RecycleJob>());

  // A second confirmation waits behind the running move; an id already moving is left out.
  app->recycle_confirmation = std::vector<NodeId>{a, b};
  confirm_recycle(*app, toolkit);
  ASSERT_EQ(app->recycle_queue.size(), 1u);
  ASSERT_EQ(app->recycle_queue[0].items.size(), 1u);
  EXPECT_EQ(app->recycle_queue[0].items[0].node, b);

  // Nothing left to move: nothing starts, nothing is queued, the window closes.
  app->recycle_confirmation = std::vector<NodeId>{a, b};
  confirm_recycle(*app, toolkit);
  EXPECT_FALSE(app->recycle_confirmation);
  EXPECT_EQ(app->recycle_queue.size(), 1u);
}

TEST(RecycleConfirmation, ShowsOnlyWhatWouldMoveOneLineEach) {
  auto built = build_tree({{"a.txt", 0}, {"pasta/b.bin", 1000}, {"pasta/c.bin", 10}, {"linha\nnova.txt", 5}});
  const NodeId a = built.id("a.txt"), b = built.id("pasta/b.bin"), c = built.id("pasta/c.bin"),
               odd = built.id("linha\nnova.txt"), folder = built.id("pasta");
  remove_node(built.tree, folder);
  const auto view = recycle_confirmation_view(&built.tree, {odd, b, a, c, a}, {});
  ASSERT_EQ(view.paths.size(), 2u);  // b and c lie under a removed folder; a counts once
  EXPECT_EQ(view.paths[0], "/r/linha\xEF\xBF\xBDnova.txt");
  EXPECT_EQ(view.total, 5u);
  EXPECT_EQ(recycle_confirmation_view(&built.tree, {a}, {a}).paths.size(), 0u);
  EXPECT_EQ(recycle_confirmation_view(nullptr, {a}, {}).total, 0u);

  EXPECT_EQ(recycle_confirmation_caption(1, 0), "1 item(ns), " + format_size(0, SizeUnit::Auto) + " no total:");
  EXPECT_EQ(recycle_confirmation_caption(3000, 0).substr(0, 13), "3000 item(ns)");
}

TEST(RecycleConfirmation, MemoFollowsRemovalsAndMovingIds) {
  auto built = build_tree({{"a.txt", 1}, {"b.txt", 2}});
  const NodeId a = built.id("a.txt"), b = built.id("b.txt");
  RecycleConfirmationMemo memo;
  EXPECT_EQ(memo_recycle_confirmation_view(memo, &built.tree, {a, b}, {}).total, 3u);
  remove_node(built.tree, a);
  EXPECT_EQ(memo_recycle_confirmation_view(memo, &built.tree, {a, b}, {}).total, 2u);
  EXPECT_EQ(memo_recycle_confirmation_view(memo, &built.tree, {a, b}, {b}).total, 0u);
}

TEST(UnreadablePlaces, MoreLabel) {
  EXPECT_EQ(unreadable_more_label(1234, 500), "… e mais 734.");
  EXPECT_EQ(unreadable_more_label(500, 500), std::nullopt);
  EXPECT_EQ(unreadable_more_label(12500, 500), "… e mais " + format_count(12000) + ".");
}

TEST(DialogSizes, SmallScreensKeepPositiveSizes) {
  EXPECT_FLOAT_EQ(message_box_width(1213), 400);
  EXPECT_FLOAT_EQ(message_box_width(400), 320);  // narrower than 480: screen − 80
  EXPECT_GT(message_box_width(50), 100);
  EXPECT_FLOAT_EQ(fixed_dialog_width(560, 400), 360);
  EXPECT_FLOAT_EQ(scroll_height_limit(300, 300, 150), 150);
  EXPECT_GT(scroll_height_limit(300, 0, 150), 0);
}

TEST_F(DialogTest, LongNoticeScrollsAndOkStaysInView) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "linha " + std::to_string(i) + "\n";
  text += std::string(100 * 1024, 'x');
  show_message(*app, "Longo", text);
  frame();
  frame();
  const ImRect rect = window_rect("mensagem");
  EXPECT_LE(rect.GetHeight(), testing::kWindowHeight);
  EXPECT_NEAR(rect.GetWidth(), 400 + 40, 1);
  // "OK" sits at the bottom right, inside the window.
  click(ImVec2(rect.Max.x - 20 - 48, rect.Max.y - 16 - 15));
  EXPECT_FALSE(app->notice);
}

TEST_F(DialogTest, KeyboardNavigationOnlyWhileAWindowIsOpen) {
  app->show_first_steps = false;
  frame();
  EXPECT_FALSE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard);
  app->show_help = true;
  frame();
  EXPECT_TRUE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard);
  frame();
  press(GLFW_KEY_ESCAPE);
  frame();
  EXPECT_FALSE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard);
}

TEST_F(DialogTest, TabArrowsEnterAndSpaceReachEveryControl) {
  app->show_first_steps = false;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const auto control = [&](const char* window, const char* label) {
    ImGuiWindow* w = ImGui::FindWindowByName((std::string("##janela-") + window).c_str());
    return w ? w->GetID(label) : 0;
  };
  const auto highlighted = [&] { return g.NavDisableHighlight ? ImGuiID(0) : g.NavId; };

  // The message box comes up with "OK", its default button, showing the
  // focus; Tab stays there round the end.
  show_message(*app, "Título", "Texto");
  frame();
  frame();
  frame();
  const ImGuiID ok = control("mensagem", "OK");
  EXPECT_EQ(highlighted(), ok);
  for (int i = 0; i < 2; ++i) {
    stroke(GLFW_KEY_TAB);
    EXPECT_EQ(highlighted(), ok);
  }
  stroke(GLFW_KEY_TAB, GLFW_MOD_SHIFT);
  EXPECT_EQ(highlighted(), ok);
  EXPECT_TRUE(app->notice);
  stroke(GLFW_KEY_SPACE);
  EXPECT_FALSE(app->notice);

  // The confirmation comes up with "Cancelar", its default button, showing
  // the focus; Tab and Shift+Tab go round both buttons, the arrows move
  // between them, Enter presses the one highlighted.
  auto built = files();
  const NodeId a = built.id("a.txt"), b = built.id("pasta/b.bin");
  app->analysis = open_tree(std::move(built.tree));
  app->recycle_confirmation = std::vector<NodeId>{a};
  frame();
  frame();
  frame();
  const ImGuiID cancel = control("lixeira", "Cancelar"), move = control("lixeira", "Mover para a Lixeira");
  ASSERT_NE(cancel, move);
  EXPECT_EQ(highlighted(), cancel);
  const std::pair<int, ImGuiID> steps[] = {{GLFW_KEY_TAB, move},
                                           {GLFW_KEY_TAB, cancel},
                                           {-GLFW_KEY_TAB, move},
                                           {GLFW_KEY_LEFT, cancel},
                                           {GLFW_KEY_RIGHT, move}};
  for (const auto& [key, expected] : steps) {
    stroke(std::abs(key), key < 0 ? GLFW_MOD_SHIFT : 0);
    EXPECT_EQ(highlighted(), expected) << "key " << key;
  }
  EXPECT_TRUE(app->recycle_confirmation);
  // Enter presses the focused button, here the move (with nothing focused
  // it would cancel).
  stroke(GLFW_KEY_ENTER);
  EXPECT_FALSE(app->recycle_confirmation);
  // The move started for exactly what was shown. Its item is not on the
  // disk, so it may already have failed by now, with a message naming it.
  const std::string a_path = node_path(*app->analysis->tree->read(), a);
  EXPECT_TRUE(app->jobs.find<RecycleJob>() ? app->recycling_ids == std::unordered_set<NodeId>{a}
                                           : app->notice && app->notice->text.find(a_path) != std::string::npos);

  // Let that move end before the next confirmation, so no message box comes
  // up over it; the refresh of its folder that follows ends too.
  for (int i = 0;
       i < 4000 && (app->jobs.find<RecycleJob>() || app->jobs.find<RefreshJob>() || !app->refresh_queue.empty()); ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(app->jobs.find<RecycleJob>());
  ASSERT_TRUE(app->notice);
  EXPECT_NE(app->notice->text.find(a_path), std::string::npos) << app->notice->text;
  app->notice.reset();
  app->notice_queue.clear();

  app->recycle_confirmation = std::vector<NodeId>{b};
  frame();
  frame();
  frame();
  EXPECT_EQ(highlighted(), cancel);
  stroke(GLFW_KEY_SPACE);
  EXPECT_FALSE(app->recycle_confirmation);
  EXPECT_TRUE(app->recycling_ids.empty());  // cancelled: nothing more moves
  EXPECT_FALSE(app->jobs.find<RecycleJob>());
}

TEST_F(DialogTest, FileMenuPageClosesOnOutsidePressAndEscape) {
  app->file_menu = 0;
  frame();
  EXPECT_EQ(app->file_menu, 0);
  ImGuiWindow* page = ImGui::FindWindowByName("##pagina-arquivo");
  ASSERT_NE(page, nullptr);
  EXPECT_FLOAT_EQ(page->Pos.x, app->file_button_rect.left);  // under the "  Arquivo  " button
  click(ImVec2(testing::kWindowWidth - 5, testing::kWindowHeight - 5));
  EXPECT_EQ(app->file_menu, 255);

  // A press on the "Arquivo" button is left to the tab row's toggle.
  app->file_menu = 0;
  app->file_button_rect = Rect{10, 2, 70, 24};
  click(ImVec2(70, 24));
  EXPECT_EQ(app->file_menu, 0);
  // Over the page, a message box takes the clicks on it and Esc first.
  show_message(*app, "T", "x");
  settle();
  const ImRect box = window_rect("mensagem");
  const ImRect page_rect = ImGui::FindWindowByName("##pagina-arquivo")->Rect();
  const ImVec2 on_box(box.Max.x - 10, box.Min.y + 10);
  ASSERT_FALSE(page_rect.Contains(on_box));
  click(on_box);
  EXPECT_EQ(app->file_menu, 0);
  EXPECT_TRUE(app->notice);
  press(GLFW_KEY_ESCAPE);
  frame();
  EXPECT_FALSE(app->notice);
  EXPECT_EQ(app->file_menu, 0);
  press(GLFW_KEY_ESCAPE);
  frame();
  EXPECT_EQ(app->file_menu, 255);
}

}  // namespace
}  // namespace tarnwick
