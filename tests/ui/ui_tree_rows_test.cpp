// The folder tree's rows: building them, when they are rebuilt, revealing a
// node, and what the pane shows and does with a click.
#include <gtest/gtest.h>

#include "support/tree_builder.h"
#include "ui/panels/tree_view.h"
#include "ui/state/app_state.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using testing::build_folder_chain;
using testing::build_tree;
using testing::BuiltTree;
using testing::Item;
using testing::open_tree;
using Clock = std::chrono::steady_clock;

// (node, is group, depth, measure, parent measure, files, has children)
using RowTuple = std::tuple<NodeId, bool, uint16_t, uint64_t, uint64_t, uint64_t, bool>;
// Flattens each row into a tuple, so a whole row list can be compared in one EXPECT_EQ and printed
// field by field when it differs.
std::vector<RowTuple> tuples(const TreeViewState& state) {
  std::vector<RowTuple> out;
  for (const TreeRow& r : state.rows)
    out.emplace_back(r.node, r.is_group, r.depth, r.measure, r.parent_measure, r.files, r.has_children);
  return out;
}

// A folder with three sub-folders and five files. "b" ties with the file
// group (60), "a" and "c" tie with each other (10).
BuiltTree mixed_folder() {
  // Worked numbers: p's folders hold 10 + 60 + 10 = 80 and its files 5 + 20 + 5 + 20 + 10 = 60 in
  // 5 files, so p measures 140. That 140 is the parent measure of every child row below, and the
  // file group measures 60.
  return build_tree({
      {"p/a/x", 10},
      {"p/b/y", 60},
      {"p/c/z", 10},
      {"p/f1", 5},
      {"p/f2", 20},
      {"p/f3", 5},
      {"p/f4", 20},
      {"p/f5", 10},
      {"p/e/", 0},
  });
}

class TreeRowsTest : public ::testing::Test {
 protected:
  // Under Tamanho a row's measure is the size given to build_tree, which the expected tuples below
  // rely on.
  TreeRowsTest() { app.metric = SizeMetric::Tamanho; }
  // Setting rows_dirty forces update_tree_rows to rebuild whatever the time, and the ASSERT checks
  // that it reported a rebuild; inside this void helper a failed ASSERT ends only the helper.
  void rebuild(const Tree& tree) {
    app.tree_view.rows_dirty = true;
    ASSERT_TRUE(update_tree_rows(app.tree_view, app, tree, now));
  }
  AppState app;
  // A fixed time point keeps the throttle test deterministic; its offsets, including a negative
  // one, are taken from it.
  Clock::time_point now = Clock::time_point(1000s);
};

TEST_F(TreeRowsTest, AFreshStateShowsTheRootExpandedWithItsChildren) {
  const BuiltTree t = build_tree({{"a/x", 1}, {"f", 2}});
  ASSERT_EQ(app.tree_view.rows.size(), 0u);
  // Trace: the root measures 1 + 2 = 3 with 2 files. Its group row holds f (measure 2, 1 file) and
  // precedes folder a (measure 1) because 2 > 1. A group row carries its folder's id, here 0, and
  // its folder's depth + 1.
  EXPECT_TRUE(update_tree_rows(app.tree_view, app, t.tree, now));
  EXPECT_EQ(tuples(app.tree_view), (std::vector<RowTuple>{{0, false, 0, 3, 3, 2, true},
                                                          {0, true, 1, 2, 3, 1, true},
                                                          {t.id("a"), false, 1, 1, 3, 1, true}}));
  // The false flag asks about expanded folders, not expanded groups, so a fresh state already has
  // the root open.
  EXPECT_TRUE(tree_state_contains(app.tree_view, 0, false));
}

TEST_F(TreeRowsTest, ChildrenAreOrderedByMeasureWithTheGroupFirstOnTiesAndIdsAfter) {
  const BuiltTree t = mixed_folder();
  const NodeId p = t.id("p");
  app.tree_view.expanded_folders.insert(p);
  rebuild(t.tree);
  const auto rows = tuples(app.tree_view);
  // The group ties with b at 60 and goes first; a and c tie at 10 and follow in id order; empty e,
  // at 0, comes last.
  ASSERT_EQ(rows.size(), 7u);  // root, p, group, b, a, c, e
  EXPECT_EQ(rows[2], (RowTuple{p, true, 2, 60, 140, 5, true}));
  EXPECT_EQ(rows[3], (RowTuple{t.id("p/b"), false, 2, 60, 140, 1, true}));
  EXPECT_EQ(rows[4], (RowTuple{t.id("p/a"), false, 2, 10, 140, 1, true}));
  EXPECT_EQ(rows[5], (RowTuple{t.id("p/c"), false, 2, 10, 140, 1, true}));
  EXPECT_EQ(rows[6], (RowTuple{t.id("p/e"), false, 2, 0, 140, 0, false}));  // an empty folder has no children

  // Files one by one: eight child rows, no group, files without children.
  app.prefs.arvore_arquivos = true;
  rebuild(t.tree);
  ASSERT_EQ(app.tree_view.rows.size(), 2u + 9u);
  for (const TreeRow& r : app.tree_view.rows) EXPECT_FALSE(r.is_group);
  EXPECT_FALSE(app.tree_view.rows[4].has_children);  // f2 or f4 (20) after b (60)
}

TEST_F(TreeRowsTest, AnExpandedGroupListsItsFilesLargestFirstInChildrenOrderOnTies) {
  const BuiltTree t = mixed_folder();
  const NodeId p = t.id("p");
  app.tree_view.expanded_folders.insert(p);
  // The group's files only appear because p itself is expanded too; the group row sits at index 2,
  // so its files fill indexes 3 to 7.
  app.tree_view.expanded_groups.insert(p);
  rebuild(t.tree);
  const std::vector<RowTuple> rows = tuples(app.tree_view);
  ASSERT_GE(rows.size(), 8u);
  const std::vector<RowTuple> files(rows.begin() + 3, rows.begin() + 8);
  // File rows sit one level below the group, and their parent measure is the group's 60, not the
  // folder's 140. The ties f2/f4 and f1/f3 keep the children's order.
  EXPECT_EQ(files, (std::vector<RowTuple>{{t.id("p/f2"), false, 3, 20, 60, 1, false},
                                          {t.id("p/f4"), false, 3, 20, 60, 1, false},
                                          {t.id("p/f5"), false, 3, 10, 60, 1, false},
                                          {t.id("p/f1"), false, 3, 5, 60, 1, false},
                                          {t.id("p/f3"), false, 3, 5, 60, 1, false}}));
}

TEST_F(TreeRowsTest, ExpandToLevel) {
  const BuiltTree t = build_tree({{"a/b/c/f", 1}, {"a/g", 1}, {"h", 1}});
  // Level 0 without groups closes every folder, including the root, so only the root row is left.
  expand_all_folders(app.tree_view, t.tree, 0, false);
  rebuild(t.tree);
  EXPECT_EQ(app.tree_view.rows.size(), 1u);  // "Recolher tudo" leaves even the root closed

  // Level 2 opens the folders at depth 1, here a, and with true also their file groups. a/b shows
  // as a row but stays closed.
  expand_all_folders(app.tree_view, t.tree, 2, true);
  rebuild(t.tree);
  EXPECT_TRUE(tree_state_contains(app.tree_view, t.id("a"), false));
  EXPECT_TRUE(tree_state_contains(app.tree_view, t.id("a"), true));
  EXPECT_FALSE(tree_state_contains(app.tree_view, t.id("a/b"), false));
  for (const TreeRow& r : app.tree_view.rows) EXPECT_NE(r.node, t.id("a/b/c"));  // below depth 2
  EXPECT_EQ(app.tree_view.rows.size(), 7u);  // root, a, a's group, g, b, the root's group, h
}

TEST_F(TreeRowsTest, SwitchingTheMetricRebuildsAtOnceAndReorders) {
  // By size big (100) leads wide (10); by allocated space wide (500) leads big (10), so the order
  // flips with the metric.
  BuiltTree t = build_tree({{"big/x", 100, 0, 10}, {"wide/y", 10, 0, 500}});
  rebuild(t.tree);
  EXPECT_EQ(app.tree_view.rows[1].node, t.id("big"));
  // Nothing changed since the last build, so no rebuild is reported.
  EXPECT_FALSE(update_tree_rows(app.tree_view, app, t.tree, now));
  app.metric = SizeMetric::Porcentagem;  // ordered by allocated space
  // A metric change rebuilds at once, without rows_dirty.
  EXPECT_TRUE(update_tree_rows(app.tree_view, app, t.tree, now));
  EXPECT_EQ(app.tree_view.rows[1].node, t.id("wide"));
  EXPECT_EQ(app.tree_view.rows[1].measure, 500u);
}

TEST_F(TreeRowsTest, DuringAScanAGrowingTreeIsFoldedInOnlyAfterMoreThan300Ms) {
  // done=false makes the analysis look like a scan still running, which turns on the time
  // throttle; the const_cast lets the test bump the generation of the tree the analysis reads.
  app.analysis = open_tree(build_tree({{"f", 1}}).tree, /*done=*/false);
  Tree& tree = const_cast<Tree&>(*app.analysis->tree->read());
  rebuild(tree);
  // A newer generation only rebuilds once strictly more than 300 ms have passed since the last
  // build. Exactly 300 ms, or a clock earlier than that build, waits.
  tree.bump_generation();
  struct Case {
    Clock::duration after;
    bool rebuilds;
  };
  for (const Case& c : {Case{299ms, false}, Case{300ms, false}, Case{-5s, false}, Case{300ms + 1ns, true}}) {
    SCOPED_TRACE(c.after.count());
    EXPECT_EQ(update_tree_rows(app.tree_view, app, tree, now + c.after), c.rebuilds);
  }
  tree.bump_generation();
  // The build at now + 300 ms + 1 ns restarts the wait, so a bump at that same instant waits.
  EXPECT_FALSE(update_tree_rows(app.tree_view, app, tree, now + 300ms + 1ns));  // the last build is the new base
  app.analysis->control->done.store(true);
  // The scan's end rebuilds immediately, only 1 ns after the last build.
  EXPECT_TRUE(update_tree_rows(app.tree_view, app, tree, now + 300ms + 2ns));  // the scan ended
  EXPECT_FALSE(update_tree_rows(app.tree_view, app, tree, now + 10s));
}

TEST_F(TreeRowsTest, RevealingAFileOpensItsAncestorsAndItsFolderGroup) {
  const BuiltTree t = build_tree({{"a/b/f", 7}, {"a/b/g", 1}});
  // Closing everything first makes the reveal responsible for every folder it opens.
  expand_all_folders(app.tree_view, t.tree, 0, false);
  rebuild(t.tree);
  app.tree_view.reveal = t.id("a/b/f");
  // The reveal is consumed and only marks rows dirty and asks for a scroll; the rows are rebuilt
  // by the next update.
  apply_tree_reveal(app.tree_view, app, t.tree);
  EXPECT_FALSE(app.tree_view.reveal);
  EXPECT_TRUE(app.tree_view.scroll_to_current);
  EXPECT_TRUE(app.tree_view.rows_dirty);
  for (const char* folder : {"", "a", "a/b"}) EXPECT_TRUE(tree_state_contains(app.tree_view, t.id(folder), false));
  EXPECT_TRUE(tree_state_contains(app.tree_view, t.id("a/b"), true));
  EXPECT_FALSE(tree_state_contains(app.tree_view, t.id("a/b/f"), false));  // not the node itself
  rebuild(t.tree);
  // With a/b's group open, its files are listed largest first: f (7), then g (1) last.
  EXPECT_EQ(app.tree_view.rows.back().node, t.id("a/b/g"));

  // With files listed one by one, no group is opened.
  app.prefs.arvore_arquivos = true;
  // Groups are cleared first, so an empty set afterwards shows that the reveal opened none.
  app.tree_view.expanded_groups.clear();
  app.tree_view.reveal = t.id("a/b/f");
  apply_tree_reveal(app.tree_view, app, t.tree);
  EXPECT_TRUE(app.tree_view.expanded_groups.empty());
}

TEST_F(TreeRowsTest, ARevealBelowARemovedFolderOrOutsideTheTreeIsDropped) {
  BuiltTree t = build_tree({{"a/b/f", 7}});
  // Two targets fail: f sits below the removed folder a, and id 999 is not in the tree. Each is
  // dropped without scrolling, and the fresh state's single expanded folder is left as it was.
  remove_node(t.tree, t.id("a"));
  for (NodeId target : {t.id("a/b/f"), NodeId{999}}) {
    app.tree_view = new_tree_view_state();
    app.tree_view.reveal = target;
    apply_tree_reveal(app.tree_view, app, t.tree);
    EXPECT_FALSE(app.tree_view.reveal);
    EXPECT_FALSE(app.tree_view.scroll_to_current);
    EXPECT_EQ(app.tree_view.expanded_folders.size(), 1u);
  }
  // Rows of a removed folder and below it are marked so the pane skips them.
  app.tree_view.rows.clear();
  app.tree_view.expanded_folders.insert(t.id("a"));
  // Flattening directly from the removed folder still emits rows for a and b, but marks both not
  // live.
  flatten_tree_rows(app.tree_view, t.tree, SizeMetric::Tamanho, t.id("a"), 1, 7, false);
  ASSERT_EQ(app.tree_view.rows.size(), 2u);
  EXPECT_FALSE(app.tree_view.rows[0].live);
  EXPECT_FALSE(app.tree_view.rows[1].live);
}

TEST_F(TreeRowsTest, AMillionLevelChainIsRevealedAtItsDeepestNodeWithoutRecursion) {
  Tree tree("/r");
  // A chain of a million nested folders; the reveal must open every ancestor for the deepest node
  // to get a row.
  const NodeId deepest = build_folder_chain(tree, 0, 1'000'000);
  app.tree_view.reveal = deepest;
  apply_tree_reveal(app.tree_view, app, tree);
  rebuild(tree);
  // One row for the root plus one for each of the million folders.
  ASSERT_EQ(app.tree_view.rows.size(), 1'000'001u);
  EXPECT_EQ(app.tree_view.rows.back().node, deepest);
  // depth is a uint16_t; row 65,535 is the first to reach its maximum, and deeper rows stay there
  // instead of wrapping.
  EXPECT_EQ(app.tree_view.rows[65'535].depth, 65'535);
  EXPECT_EQ(app.tree_view.rows.back().depth, 65'535);  // saturated
  // The current node is the root, found at row 0.
  EXPECT_EQ(current_tree_row(app.tree_view, app, tree), std::optional<size_t>(0));
}

TEST_F(TreeRowsTest, AFileGroupPastTwoToTheSixtyFourShowsTheLargestSize) {
  // Three sparse files of 2^63 - 1 bytes: their sum does not fit in 64 bits.
  constexpr uint64_t kHalf = (uint64_t{1} << 63) - 1;
  const BuiltTree t = build_tree({{"a", kHalf}, {"b", kHalf}, {"c", kHalf}});
  rebuild(t.tree);
  // The files sit at the root with no folders, so only the root row and its group row are built.
  ASSERT_EQ(app.tree_view.rows.size(), 2u);
  const TreeRow& group = app.tree_view.rows[1];
  ASSERT_TRUE(group.is_group);
  EXPECT_EQ(group.files, 3u);
  EXPECT_EQ(group.measure, std::numeric_limits<uint64_t>::max()) << "saturated, not wrapped";
  EXPECT_EQ(tree_row_size_text(app, group), format_size(std::numeric_limits<uint64_t>::max(), SizeUnit::Auto));
}

// Sizes cycle through 0 to 999, with allocated equal to size.
TEST_F(TreeRowsTest, AFolderOfAMillionFilesIsOneGroupRowThenExpanded) {
  Tree tree("/r");
  std::vector<ScanEntry> files(1'000'000);
  for (size_t i = 0; i < files.size(); ++i) {
    files[i].name = "f" + std::to_string(i);
    files[i].size = files[i].allocated = i % 1000;
  }
  add_scanned_children(tree, 0, std::move(files));
  rebuild(tree);
  // Collapsed, a million files cost one group row.
  ASSERT_EQ(app.tree_view.rows.size(), 2u);
  EXPECT_EQ(app.tree_view.rows[1].files, 1'000'000u);
  app.tree_view.expanded_groups.insert(0);
  rebuild(tree);
  // Expanded: the root, the group and 1,000,000 file rows.
  ASSERT_EQ(app.tree_view.rows.size(), 1'000'002u);
  // Largest first: the first file row measures 999 and the last 0.
  EXPECT_EQ(app.tree_view.rows[2].measure, 999u);
  EXPECT_EQ(app.tree_view.rows.back().measure, 0u);
}

// [SECTION] What the pane shows and does

TEST_F(TreeRowsTest, LabelsSizesAndBars) {
  // half and other each hold 50 of the root's 100, so half's bar fraction is 0.5.
  BuiltTree t = build_tree({{"half/x", 50}, {"other/y", 50}, {"f", 0}});
  const NodeId half = t.id("half");
  // Each flag and the recycling mark adds one suffix, in the order the expected label shows.
  t.tree.set_flags(half, kFolder | kLink | kUnreadable);
  app.recycling_ids.insert(half);
  rebuild(t.tree);
  const TreeRow& row = app.tree_view.rows[1];
  ASSERT_EQ(row.node, half);
  EXPECT_EQ(tree_row_label(app, t.tree, row),
            "half  (atalho, não seguido)  (leitura incompleta)  (movendo para a Lixeira…)");
  app.metric = SizeMetric::Porcentagem;
  // 50 out of a parent measure of 100, written with a decimal comma.
  EXPECT_EQ(tree_row_size_text(app, row), "50,0 %");
  EXPECT_FLOAT_EQ(tree_row_fraction(row), 0.5f);
  EXPECT_EQ(tree_row_fraction(TreeRow{5, 0}), 0.0f);  // parent measure 0: no bar
  // Group labels count files, singular for one and with a thousands dot for 1,234.
  EXPECT_EQ(tree_row_label(app, t.tree, TreeRow{0, 0, 1, 0, 1, true}), "[1 arquivo]");
  EXPECT_EQ(tree_row_label(app, t.tree, TreeRow{0, 0, 1234, 0, 1, true}), "[1.234 arquivos]");
  // Depths 24 and 30 start at the same x, so the indent stops growing by depth 24.
  EXPECT_EQ(tree_row_x0(10, 30), tree_row_x0(10, 24));
  EXPECT_EQ(tree_row_x0(10, 2), 10 + 4 + 30);
}

TEST_F(TreeRowsTest, AMoveChangesTheCurrentPositionSelectionAndStacks) {
  const BuiltTree t = build_tree({{"a/f", 1}, {"b/g", 1}});
  const NodeId a = t.id("a"), f = t.id("a/f");
  struct Case {
    TreeMove move;
    NodeId current;
    uint8_t mode;
    std::unordered_set<NodeId> selection;
  };
  // A group row's move keeps its folder current in mode 1 and clears the selection, while a file's
  // move goes to its folder's group row.
  const Case cases[] = {
      {{a, false, true}, a, 0, {a}},     // a folder row
      {{a, true, true}, a, 1, {}},       // its group row
      {{f, false, false}, a, 1, {f}},    // a file: its folder's group row, the file alone selected
      {{0, false, true}, 0, 0, {}},      // the root is never selected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move.node);
    // Every case starts from b, with a forward entry, an anchor and a selection, so each move must
    // push b onto the back stack and reset the rest.
    app.current = t.id("b");
    app.current_mode = 0;
    app.back_stack.clear();
    app.forward_stack = {7};
    app.anchor = 3;
    app.selection = {9, 10};
    apply_tree_move(app, t.tree, c.move);
    EXPECT_EQ(app.current, c.current);
    EXPECT_EQ(app.current_mode, c.mode);
    EXPECT_EQ(app.selection, c.selection);
    EXPECT_EQ(app.back_stack, std::vector<NodeId>{t.id("b")});
    EXPECT_TRUE(app.forward_stack.empty());
    EXPECT_FALSE(app.anchor);
  }
  // Staying in the same folder pushes nothing.
  app.back_stack.clear();
  // The current folder is already 0 after the last case, so moving to its group row pushes
  // nothing.
  apply_tree_move(app, t.tree, {0, true, true});
  EXPECT_TRUE(app.back_stack.empty());
}

}  // namespace
}  // namespace tarnwick
