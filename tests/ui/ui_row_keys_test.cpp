// The keys that move the current row of a table the keyboard walks (the
// statistics tables, the history, the drives): how far each key goes, and
// the rows they reach in whole frames of the window, read as a screen
// reader reads them, from the row that holds the focus.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "support/tree_builder.h"
#include "ui/access/accessibility.h"
#include "ui/ui_support.h"
#include "ui/widgets/focus.h"

namespace tarnwick {
namespace {

using testing::build_tree;

// Each key from every row of lists of a few sizes: where it lands once the
// caller keeps it on the list, as the tables do.
TEST(RowKeyStep, EachKeyGoesItsWayAndOthersAreNotTaken) {
  const struct {
    int key;
    const char* name;
    int (*lands)(int from, int page, int last);
  } cases[] = {
      {GLFW_KEY_UP, "Up", [](int from, int, int) { return std::max(from - 1, 0); }},
      {GLFW_KEY_DOWN, "Down", [](int from, int, int last) { return std::min(from + 1, last); }},
      {GLFW_KEY_PAGE_UP, "Page Up", [](int from, int page, int) { return std::max(from - page, 0); }},
      {GLFW_KEY_PAGE_DOWN, "Page Down", [](int from, int page, int last) { return std::min(from + page, last); }},
      {GLFW_KEY_HOME, "Home", [](int, int, int) { return 0; }},
      {GLFW_KEY_END, "End", [](int, int, int last) { return last; }},
  };
  for (const auto& c : cases) {
    for (int rows : {1, 2, 7, 40}) {
      for (int page : {1, 3, 10}) {
        const std::optional<int> step = row_key_step(c.key, page, rows);
        ASSERT_TRUE(step) << c.name;
        for (int from = 0; from < rows; ++from)
          EXPECT_EQ(std::clamp(from + *step, 0, rows - 1), c.lands(from, page, rows - 1))
              << c.name << " from row " << from << " of " << rows << ", a page of " << page;
      }
    }
    // An empty list still takes the key (the table swallows it), and moves nothing.
    EXPECT_TRUE(row_key_step(c.key, 10, 0)) << c.name;
  }
  for (int other : {GLFW_KEY_LEFT, GLFW_KEY_RIGHT, GLFW_KEY_ENTER, GLFW_KEY_SPACE, GLFW_KEY_TAB, GLFW_KEY_A})
    EXPECT_EQ(row_key_step(other, 10, 40), std::nullopt) << other;
}

// The bridge's side of the layer: nothing to tell in these frames.
class Unheard : public AccessibleSink {
 public:
  void created(AccessibleNode&) override {}
  void added(AccessibleNode&, size_t, AccessibleNode&) override {}
  void removed(AccessibleNode&, size_t, AccessibleNode&) override {}
  void destroyed(AccessibleNode&) override {}
  void renamed(AccessibleNode&) override {}
  void state_changed(AccessibleNode&, AccessibleStates, bool) override {}
  void focus_moved(AccessibleNode*, AccessibleNode*) override {}
};

// Whole frames of the window with the accessibility layer on, as the shell
// runs them: the focus and the current row are what a reader is told.
class RowKeysTest : public testing::UiTest {
 protected:
  void SetUp() override {
    make_app();
    app->show_first_steps = false;
    set_accessibility_layer(&layer_);
  }
  void TearDown() override { set_accessibility_layer(nullptr); }

  // One frame that reads `key`.
  void step(std::optional<int> key = std::nullopt) {
    if (key) toolkit.keys.push_back(KeyPress{*key, 0, false});
    layer_.begin_frame();
    frame();
    toolkit.keys.clear();
    layer_.end_frame(AccessibleWindow{"Tarnwick", true, ImGui::GetFocusID(), {}}, AccessibilityLayer::Clock::now(),
                     unheard_);
  }
  // The focus is in the table named `table`: on it (-1) or on its current row.
  std::optional<int> row_in(const std::string& table) const {
    const AccessibleNode* focus = layer_.focused();
    if (!focus) return std::nullopt;
    if (focus->role == AccessibleRole::Table && focus->name == table) return -1;
    if (focus->parent && focus->parent->name == table) return focus->row;
    return std::nullopt;
  }
  // Tab until the table named `table` has the focus.
  bool tab_to(const std::string& table) {
    step();
    for (int i = 0; i < 200 && !row_in(table); ++i) step(GLFW_KEY_TAB);
    // The keyboard may have come by itself, from the page that went: the
    // window draws the frame such a move asks for, which shows its row.
    step();
    return row_in(table).has_value();
  }

  // Walks `table` of `rows` rows (more than three pages) with the keys;
  // after each, the current row is where it should be.
  void walk(const std::string& table, int rows) {
    SCOPED_TRACE(table);
    ASSERT_TRUE(tab_to(table));
    EXPECT_EQ(row_in(table), 0) << "the keys start on the first row";
    const int last = rows - 1;
    step(GLFW_KEY_PAGE_DOWN);
    const int page = row_in(table).value_or(-1);
    ASSERT_GT(page, 1) << "Page Down goes a page";
    ASSERT_LT(3 * page, last) << "the table holds more than three pages";
    const struct {
      int key;
      const char* name;
      int row;
    } keys[] = {
        {GLFW_KEY_PAGE_DOWN, "Page Down", 2 * page},
        {GLFW_KEY_PAGE_UP, "Page Up", page},
        {GLFW_KEY_UP, "Up", page - 1},
        {GLFW_KEY_HOME, "Home", 0},
        {GLFW_KEY_UP, "Up before the first row", 0},
        {GLFW_KEY_PAGE_UP, "Page Up on the first row", 0},
        {GLFW_KEY_END, "End", last},
        {GLFW_KEY_DOWN, "Down past the last row", last},
        {GLFW_KEY_PAGE_DOWN, "Page Down on the last row", last},
        {GLFW_KEY_PAGE_UP, "Page Up from the last row", last - page},
        {GLFW_KEY_DOWN, "Down", last - page + 1},
        {GLFW_KEY_PAGE_DOWN, "Page Down near the last row", last},
    };
    for (const auto& k : keys) {
      step(k.key);
      EXPECT_EQ(row_in(table), k.row) << k.name;
    }
  }

 private:
  AccessibilityLayer layer_{"Tarnwick", "Tarnwick"};
  Unheard unheard_;
};

TEST_F(RowKeysTest, TheStatisticsTablesTheHistoryAndTheDrivesWalkTheirRowsWithTheKeys) {
  // Extensões: one row per extension, the largest first.
  std::vector<testing::Item> files;
  for (int i = 0; i < 90; ++i) files.push_back({"arquivo." + std::to_string(1000 + i), 1000u + i});
  app->analysis = testing::open_tree(build_tree(files).tree);
  app->view = ViewTab::Extensoes;
  walk("Extensões", 90);

  app->view = ViewTab::Historico;
  app->history.rows = std::vector<HistoryRecord>(45);
  for (size_t i = 0; i < app->history.rows->size(); ++i)
    (*app->history.rows)[i].time = 1'700'000'000 + static_cast<int64_t>(i) * 86'400;
  walk("Histórico", 45);

  app->drives.clear();
  for (int i = 0; i < 40; ++i) app->drives.push_back(DriveInfo{"/mnt/disco" + std::to_string(i), true, 1000, 500});
  walk("Unidades", 40);

  // An empty list takes the keys and has no row to move to.
  app->drives.clear();
  ASSERT_TRUE(tab_to("Unidades"));
  for (int key : {GLFW_KEY_DOWN, GLFW_KEY_END, GLFW_KEY_PAGE_DOWN, GLFW_KEY_HOME, GLFW_KEY_UP}) {
    step(key);
    EXPECT_EQ(row_in("Unidades"), -1) << key;
  }
}

}  // namespace
}  // namespace tarnwick
