// The keyboard shortcuts read from the frame's key list, the folder-tree
// arrows, the zoom keys and the window title.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <map>

#include "support/tree_builder.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/frame/shortcuts.h"
#include "ui/shell/fonts.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using testing::UiTest;

KeyPress press(int key, int mods = 0) { return {key, mods, false}; }
KeyPress repeat(int key, int mods = 0) { return {key, mods, true}; }

// Commands hold move-only payloads: a queue is built by moving them in.
template <class... C>
CommandQueue queued(C... commands) {
  CommandQueue queue;
  (queue.emplace_back(std::move(commands)), ...);
  return queue;
}

class ShortcutsTest : public UiTest {
 protected:
  ShortcutsTest() {
    make_app();
    app->show_first_steps = false;
  }
  // One run of the step over these presses; returns what it queued.
  CommandQueue shortcuts(KeyList keys, bool text_focus = false) {
    toolkit.keys = std::move(keys);
    ImGui::GetIO().WantTextInput = text_focus;
    CommandQueue queue;
    handle_shortcuts(*app, toolkit, queue);
    return queue;
  }
  // An open analysis of root, a/, a/x/, b/ with its rows as the pane
  // would show them with every folder expanded.
  void open_folders() {
    testing::BuiltTree built = testing::build_tree({{"a/x/", 0}, {"a/f", 10}, {"b/", 0}});
    ids = built.ids;
    app->analysis = testing::open_tree(std::move(built.tree));
    app->tree_view.rows = {row(0), row(id("a")), row(id("a/x")), row(id("a"), true), row(id("b"))};
  }
  static TreeRow row(NodeId node, bool group = false) {
    TreeRow r;
    r.node = node;
    r.is_group = group;
    return r;
  }
  NodeId id(const std::string& path) const { return ids.at(path); }
  std::map<std::string, NodeId> ids;
};

TEST_F(ShortcutsTest, EachKeyOfTheTableQueuesItsCommand) {
  app->current = 7;
  struct Case {
    KeyPress key;
    std::function<Command()> expected;
  };
  const std::vector<Case> cases{
      {press(GLFW_KEY_O, GLFW_MOD_CONTROL), [] { return Command{ChooseFolder{}}; }},
      {press(GLFW_KEY_R, GLFW_MOD_CONTROL), [] { return Command{RefreshFolder{7}}; }},
      {press(GLFW_KEY_F5), [] { return Command{AnalyzeAgain{}}; }},
      {press(GLFW_KEY_F5, GLFW_MOD_SHIFT), [] { return Command{AnalyzeAgain{}}; }},  // Shift is not compared
      {press(GLFW_KEY_F3), [] { return Command{SelectView{ViewTab::Buscar}}; }},
      {press(GLFW_KEY_F, GLFW_MOD_CONTROL), [] { return Command{SelectView{ViewTab::Buscar}}; }},
      {press(GLFW_KEY_LEFT, GLFW_MOD_ALT), [] { return Command{Back{}}; }},
      {press(GLFW_KEY_RIGHT, GLFW_MOD_ALT), [] { return Command{Forward{}}; }},
      {press(GLFW_KEY_UP, GLFW_MOD_ALT), [] { return Command{Up{}}; }},
      {press(GLFW_KEY_ESCAPE), [] { return Command{Stop{}}; }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortcuts({c.key}), queued(c.expected())) << "key " << c.key.key << " mods " << c.key.mods;
    EXPECT_TRUE(toolkit.keys.empty()) << "the press was consumed";
  }
  // Ctrl and Alt must match: Ctrl+F5 and a plain O are not shortcuts.
  EXPECT_TRUE(shortcuts({press(GLFW_KEY_F5, GLFW_MOD_CONTROL), press(GLFW_KEY_O)}).empty());
  EXPECT_EQ(toolkit.keys.size(), 2u);
}

TEST_F(ShortcutsTest, F1OpensTheHelpAtOnce) {
  EXPECT_TRUE(shortcuts({press(GLFW_KEY_F1)}).empty());
  EXPECT_TRUE(app->show_help);
}

TEST_F(ShortcutsTest, NothingActsWhileAWindowOrTheFileMenuIsOpen) {
  const std::vector<std::function<void(AppState&)>> openers{
      [](AppState& s) { s.notice = Notice{"t", "x"}; },
      [](AppState& s) { s.recycle_confirmation = std::vector<NodeId>{1}; },
      [](AppState& s) { s.show_help = true; },
      [](AppState& s) { s.show_unreadable = true; },
      [](AppState& s) { s.show_first_steps = true; },
      [](AppState& s) { s.options_dialog = open_options_dialog(s.prefs, 0); },
      [](AppState& s) { s.file_menu = 0; },
  };
  for (size_t i = 0; i < openers.size(); ++i) {
    make_app();
    app->show_first_steps = false;
    openers[i](*app);
    EXPECT_TRUE(shortcuts({press(GLFW_KEY_F5), press(GLFW_KEY_EQUAL, GLFW_MOD_CONTROL)}).empty()) << i;
    EXPECT_EQ(toolkit.keys.size(), 2u) << "nothing consumed, case " << i;
  }
  // Closing the message box lets the next F5 act.
  app->file_menu = 255;
  EXPECT_EQ(shortcuts({press(GLFW_KEY_F5)}), queued(AnalyzeAgain{}));
}

TEST_F(ShortcutsTest, AQuickPressActsOnceAndAHeldKeyDoesNotRepeat) {
  // Pressed and released between two frames: the press is in the list.
  EXPECT_EQ(shortcuts({press(GLFW_KEY_F5)}), queued(AnalyzeAgain{}));
  // Held: the next frames bring only auto-repeats.
  EXPECT_TRUE(shortcuts({repeat(GLFW_KEY_F5), repeat(GLFW_KEY_F5)}).empty());
  EXPECT_TRUE(shortcuts({repeat(GLFW_KEY_EQUAL, GLFW_MOD_CONTROL)}).empty());
  EXPECT_EQ(toolkit.zoom_steps, 0);
}

TEST_F(ShortcutsTest, F3AndCtrlFTogetherQueueOneViewAndLeaveCtrlF) {
  EXPECT_EQ(shortcuts({press(GLFW_KEY_F, GLFW_MOD_CONTROL), press(GLFW_KEY_F3)}),
            queued(SelectView{ViewTab::Buscar}));
  EXPECT_EQ(toolkit.keys, (KeyList{press(GLFW_KEY_F, GLFW_MOD_CONTROL)}));
}

TEST_F(ShortcutsTest, ATextFieldKeepsEscDeleteAndArrowsButNotTheOthers) {
  open_folders();
  app->selection = {id("a")};
  app->current = id("a");
  const KeyList text_keys{press(GLFW_KEY_ESCAPE), press(GLFW_KEY_DELETE), press(GLFW_KEY_DOWN),
                          press(GLFW_KEY_LEFT)};
  KeyList keys = text_keys;
  keys.push_back(press(GLFW_KEY_R, GLFW_MOD_CONTROL));
  keys.push_back(press(GLFW_KEY_F5));
  keys.push_back(press(GLFW_KEY_LEFT, GLFW_MOD_ALT));
  EXPECT_EQ(shortcuts(keys, /*text_focus=*/true),
            queued(RefreshFolder{id("a")}, AnalyzeAgain{}, Back{}));
  EXPECT_EQ(toolkit.keys, text_keys);
  EXPECT_EQ(app->current, id("a"));
}

TEST_F(ShortcutsTest, DeleteQueuesTheSelectionOnlyWhenThereIsOne) {
  EXPECT_TRUE(shortcuts({press(GLFW_KEY_DELETE)}).empty());
  EXPECT_TRUE(toolkit.keys.empty()) << "consumed even with nothing selected";
  app->selection = {4};
  EXPECT_EQ(shortcuts({press(GLFW_KEY_DELETE)}), queued(MoveToRecycleBin{{4}}));
}

TEST_F(ShortcutsTest, UpAndDownStepThroughTheRows) {
  open_folders();
  const NodeId a = id("a"), x = id("a/x");
  // Down from the root: a becomes current and selected, the root goes back.
  app->forward_stack = {9};
  app->anchor = 3;
  EXPECT_TRUE(shortcuts({press(GLFW_KEY_DOWN)}).empty());
  EXPECT_EQ(app->current, a);
  EXPECT_EQ(app->back_stack, std::vector<NodeId>{0});
  EXPECT_TRUE(app->forward_stack.empty());
  EXPECT_EQ(app->selection, std::unordered_set<NodeId>{a});
  EXPECT_FALSE(app->anchor);
  EXPECT_TRUE(app->tree_view.scroll_to_current);
  // Held Down: the repeats move too, one row each.
  shortcuts({press(GLFW_KEY_DOWN), repeat(GLFW_KEY_DOWN)});
  EXPECT_EQ(app->current, a);
  EXPECT_EQ(app->current_mode, 1) << "a's file-group row";
  EXPECT_TRUE(app->selection.empty()) << "a group row selects nothing";
  EXPECT_EQ(app->back_stack, (std::vector<NodeId>{0, a, x}));
  // Up from the group row to a's own row: same node, history untouched.
  app->tree_view.rows.erase(app->tree_view.rows.begin() + 2);  // a/x's row
  shortcuts({press(GLFW_KEY_UP)});
  EXPECT_EQ(app->current, a);
  EXPECT_EQ(app->current_mode, 0);
  EXPECT_EQ(app->back_stack.size(), 3u);
  // Up on the first row and Down on the last do nothing.
  app->current = 0;
  shortcuts({press(GLFW_KEY_UP)});
  EXPECT_EQ(app->current, 0u);
  app->current = id("b");
  shortcuts({press(GLFW_KEY_DOWN)});
  EXPECT_EQ(app->current, id("b"));
  // A current folder without a row (an ancestor collapsed): nothing.
  app->current = x;
  shortcuts({press(GLFW_KEY_DOWN), press(GLFW_KEY_UP)});
  EXPECT_EQ(app->current, x);
}

// A file row is a position in its folder, as a click on it makes it: the
// folder current on its group row, the file selected alone.
TEST_F(ShortcutsTest, UpAndDownOntoAFileRowKeepItsFolderCurrent) {
  open_folders();
  const NodeId a = id("a"), f = id("a/f"), b = id("b");
  for (const bool grouped : {true, false}) {
    SCOPED_TRACE(grouped ? "under a's group row" : "files listed one by one");
    auto& rows = app->tree_view.rows;
    if (grouped)
      rows = {row(0), row(a), row(id("a/x")), row(a, true), row(f), row(b)};
    else
      rows = {row(0), row(a), row(id("a/x")), row(f), row(b)};
    app->current = id("a/x");
    app->current_mode = 0;
    app->back_stack.clear();
    shortcuts({press(GLFW_KEY_DOWN)});
    if (grouped) shortcuts({press(GLFW_KEY_DOWN)});
    EXPECT_EQ(app->current, a);
    EXPECT_EQ(app->current_mode, 1);
    EXPECT_EQ(app->selection, std::unordered_set<NodeId>{f});
    EXPECT_EQ(app->back_stack, std::vector<NodeId>{id("a/x")}) << "one step into a, none onto its file";
    // The file's row is now the current row: Down leaves it for b, Up
    // comes back to it.
    shortcuts({press(GLFW_KEY_DOWN)});
    EXPECT_EQ(app->current, b);
    EXPECT_EQ(app->selection, std::unordered_set<NodeId>{b});
    shortcuts({press(GLFW_KEY_UP)});
    EXPECT_EQ(app->current, a);
    EXPECT_EQ(app->current_mode, 1);
    EXPECT_EQ(app->selection, std::unordered_set<NodeId>{f});
    // Left climbs to the row the file hangs from.
    EXPECT_TRUE(shortcuts({press(GLFW_KEY_LEFT)}).empty());
    EXPECT_EQ(app->current, a);
    EXPECT_EQ(app->current_mode, grouped ? 1 : 0);
    EXPECT_EQ(app->selection, grouped ? std::unordered_set<NodeId>{} : std::unordered_set<NodeId>{a});
  }
}

TEST_F(ShortcutsTest, ARemovedFolderNeverBecomesCurrent) {
  open_folders();
  remove_node(*app->analysis->tree->write(), id("a"));
  shortcuts({press(GLFW_KEY_DOWN)});
  EXPECT_EQ(app->current, id("b")) << "a and everything in it are skipped";
  shortcuts({press(GLFW_KEY_UP)});
  EXPECT_EQ(app->current, 0u);
}

// Page Up and Down move a page of the rows the pane showed, Home and End to
// either end, as in the statistics tables; rows of removed nodes are passed
// over in the keys' direction, and at an end the nearest live row short of
// it is taken.
TEST_F(ShortcutsTest, PageKeysHomeAndEndMoveThroughTheRows) {
  struct Case {
    const char* what;
    const char* removed;  // a node removed first, or none
    const char* from;
    int key;
    const char* to;
    uint8_t mode;  // of the row reached: 1 for a's group row
  };
  // The rows: the root, a, a/x, a's group row, b; two to a page.
  const Case cases[] = {
      {"End", nullptr, "", GLFW_KEY_END, "b", 0},
      {"Home", nullptr, "b", GLFW_KEY_HOME, "", 0},
      {"Page Down", nullptr, "", GLFW_KEY_PAGE_DOWN, "a/x", 0},
      {"Page Down to the end", nullptr, "a/x", GLFW_KEY_PAGE_DOWN, "b", 0},
      {"Page Down onto a group row", nullptr, "a", GLFW_KEY_PAGE_DOWN, "a", 1},
      {"Page Up", nullptr, "b", GLFW_KEY_PAGE_UP, "a/x", 0},
      {"Page Up past the top", nullptr, "a", GLFW_KEY_PAGE_UP, "", 0},
      {"Page Down over removed rows", "a", "", GLFW_KEY_PAGE_DOWN, "b", 0},
      {"End on a removed row", "b", "", GLFW_KEY_END, "a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_app();
    app->show_first_steps = false;
    open_folders();
    app->tree_view.page_rows = 2;
    if (c.removed) remove_node(*app->analysis->tree->write(), id(c.removed));
    app->current = *c.from ? id(c.from) : 0;
    EXPECT_TRUE(shortcuts({press(c.key)}).empty());
    EXPECT_TRUE(toolkit.keys.empty()) << "the tree took the key";
    EXPECT_EQ(app->current, *c.to ? id(c.to) : 0);
    EXPECT_EQ(app->current_mode, c.mode);
    EXPECT_TRUE(app->tree_view.scroll_to_current);
  }
  // A held key walks on.
  make_app();
  app->show_first_steps = false;
  open_folders();
  app->tree_view.page_rows = 2;
  shortcuts({press(GLFW_KEY_PAGE_DOWN), repeat(GLFW_KEY_PAGE_DOWN)});
  EXPECT_EQ(app->current, id("b"));
}

TEST_F(ShortcutsTest, RightExpandsAndLeftCollapsesLeavesTheGroupOrGoesUp) {
  open_folders();
  const NodeId a = id("a");
  auto& view = app->tree_view;
  // Left on a collapsed folder in mode 0 queues Up.
  app->current = a;
  view.expanded_folders.erase(a);
  EXPECT_EQ(shortcuts({press(GLFW_KEY_LEFT)}), queued(Up{}));
  EXPECT_TRUE(view.scroll_to_current);
  // Right expands; Left on the expanded folder only collapses it.
  view.rows_dirty = false;
  view.scroll_to_current = false;
  shortcuts({press(GLFW_KEY_RIGHT)});
  EXPECT_TRUE(view.expanded_folders.contains(a));
  EXPECT_TRUE(view.rows_dirty);
  EXPECT_TRUE(shortcuts({press(GLFW_KEY_LEFT)}).empty());
  EXPECT_FALSE(view.expanded_folders.contains(a));
  EXPECT_EQ(app->current, a);
  EXPECT_FALSE(view.scroll_to_current);
  // On a's file-group row: Right opens the group; Left closes it, then
  // returns to a's own row and selects it.
  app->current_mode = 1;
  shortcuts({press(GLFW_KEY_RIGHT)});
  EXPECT_TRUE(view.expanded_groups.contains(a));
  EXPECT_FALSE(view.expanded_folders.contains(a));
  shortcuts({press(GLFW_KEY_LEFT)});
  EXPECT_FALSE(view.expanded_groups.contains(a));
  EXPECT_EQ(app->current_mode, 1);
  EXPECT_TRUE(shortcuts({press(GLFW_KEY_LEFT)}).empty());
  EXPECT_EQ(app->current_mode, 0);
  EXPECT_EQ(app->selection, std::unordered_set<NodeId>{a});
  // Without an analysis the arrows are left for the widgets.
  app->analysis.reset();
  shortcuts({press(GLFW_KEY_DOWN)});
  EXPECT_EQ(toolkit.keys.size(), 1u);
}

TEST_F(ShortcutsTest, EveryZoomPressOfAFrameCountsInTheOrderItCame) {
  // The keys: Ctrl with "=" (also shifted, "+"), keypad plus, "-", keypad minus.
  shortcuts({press(GLFW_KEY_EQUAL, GLFW_MOD_CONTROL)});
  EXPECT_EQ(toolkit.zoom_steps, 1);
  EXPECT_EQ(toolkit.window.repaint_after, std::optional(std::chrono::milliseconds(0)));
  shortcuts({press(GLFW_KEY_EQUAL, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT), press(GLFW_KEY_KP_ADD, GLFW_MOD_CONTROL)});
  EXPECT_EQ(toolkit.zoom_steps, 3);
  shortcuts({press(GLFW_KEY_MINUS, GLFW_MOD_CONTROL), press(GLFW_KEY_KP_SUBTRACT, GLFW_MOD_CONTROL)});
  EXPECT_EQ(toolkit.zoom_steps, 1);
  // Twelve presses between two frames: each is a step, the ones past the
  // limit change nothing, and presses after them count from the limit.
  KeyList presses(12, press(GLFW_KEY_EQUAL, GLFW_MOD_CONTROL));
  presses.push_back(press(GLFW_KEY_MINUS, GLFW_MOD_CONTROL));
  EXPECT_TRUE(shortcuts(presses).empty());
  EXPECT_TRUE(toolkit.keys.empty());
  EXPECT_EQ(toolkit.zoom_steps, kMaxZoomSteps - 1);
  // A plain "=" types into whatever has the keyboard; Alt is not Ctrl.
  shortcuts({press(GLFW_KEY_EQUAL), press(GLFW_KEY_MINUS, GLFW_MOD_CONTROL | GLFW_MOD_ALT)});
  EXPECT_EQ(toolkit.keys.size(), 2u);
  EXPECT_EQ(toolkit.zoom_steps, kMaxZoomSteps - 1);
}

TEST_F(ShortcutsTest, FontsAreRasterisedAtTheZoomBetweenFramesAndTheStyleFollows) {
  const float body = font_of_size(kBodySize)->FontSize;
  build_font_atlas(2.0f);
  EXPECT_EQ(ui_zoom(), 2.0f);
  EXPECT_EQ(font_of_size(kBodySize)->FontSize, body * 2);
  EXPECT_EQ(ImGui::GetIO().FontDefault, font_of_size(kBodySize));
  frame();  // draws with the new atlas, in the style of its zoom
  EXPECT_EQ(ImGui::GetStyle().FramePadding.x, make_style(app->dark, 2.0f).FramePadding.x);
  EXPECT_EQ(make_style(true, 2.5f).FramePadding.x, std::floor(make_style(true).FramePadding.x * 2.5f));
}

TEST_F(ShortcutsTest, TheTitleNamesTheAnalysisAndIsSentOncePerChange) {
  app->elevated = false;  // tests may run as root
  frame();
  EXPECT_EQ(toolkit.window.title, "Tarnwick");
  frame();
  EXPECT_FALSE(toolkit.window.title) << "not sent again";
  app->analysis = testing::open_tree(testing::build_tree({{"f", 1}}).tree);
  app->target_text = "/dados/fotos";
  frame();
  EXPECT_EQ(toolkit.window.title, "/dados/fotos - Tarnwick");
  // Editing the target box changes the title as the text changes.
  app->target_text = "/dados/f\not\tos\x7f\xc2\x85!";
  frame();
  EXPECT_EQ(toolkit.window.title, "/dados/f ot os  ! - Tarnwick");
  frame();
  EXPECT_FALSE(toolkit.window.title);
  app->elevated = true;
  app->analysis.reset();
  frame();
  EXPECT_EQ(toolkit.window.title, "Tarnwick (Administrador)");
}

}  // namespace
}  // namespace tarnwick
