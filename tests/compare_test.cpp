#include "compare.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "support/entries.h"
#include "support/tree_builder.h"

namespace tarnwick {

void PrintTo(const ComparisonRow& r, std::ostream* os) {
  *os << "{\"" << r.path << "\", " << r.size_earlier << ", " << r.size_later << ", " << r.files_earlier << ", "
      << r.files_later << "}";
}

namespace {

using testing::build_tree;
using Rows = std::vector<ComparisonRow>;

TEST(CompareTest, IdenticalAnalysesGiveNoRows) {
  const std::vector<testing::Item> items = {{"a/x", 10}, {"a/b/y", 5}, {"vazia/"}, {"z", 1}};
  const auto one = build_tree(items, "/antes");
  const auto two = build_tree(items, "/outra/raiz");  // the roots need not be the same path
  EXPECT_EQ(compare_trees(one.tree, two.tree), Rows{});
}

TEST(CompareTest, ChangedFoldersInOrderOfSizeDifference) {
  const auto earlier = build_tree({
      {"cresceu/x", 10},
      {"cresceu/fundo/y", 100},
      {"contagem/y", 5},
      {"antiga/z", 40},
      {"Caixa/w", 8},
      {"igual/w", 3},
      {"so-antes/"},
  });
  const auto later = build_tree({
      {"cresceu/x", 10},
      {"cresceu/fundo/y", 100},
      {"cresceu/fundo/novo", 20},  // +20 in "cresceu" and "cresceu/fundo"
      {"contagem/y", 5},
      {"contagem/vazio", 0},  // file count changes, size does not
      {"nova/z", 40},         // "antiga" renamed
      {"caixa/w", 8},         // renamed in letter case only
      {"igual/w", 3},
      {"so-agora/"},
  });
  const Rows want = {
      {"antiga", 40, 0, 1, 0},     {"nova", 0, 40, 0, 1},
      {"", 166, 186, 6, 8},  // the root, +20 like the two below it
      {"cresceu", 110, 130, 2, 3}, {"cresceu/fundo", 100, 120, 1, 2},
      {"Caixa", 8, 0, 1, 0},       {"caixa", 0, 8, 0, 1},
      {"contagem", 5, 5, 1, 2},  // difference 0, among the smallest
      {"so-agora", 0, 0, 0, 0},  // an empty folder on one side only still counts
      {"so-antes", 0, 0, 0, 0},
  };
  EXPECT_EQ(compare_trees(earlier.tree, later.tree), want);
}

TEST(CompareTest, DifferencesBeyondSignedRangeOrderExactly) {
  const uint64_t huge = (uint64_t{1} << 63) + 10;
  const auto earlier = build_tree({{"enorme/a", 0}, {"pequena/a", 100}});
  const auto later = build_tree({{"enorme/a", huge}, {"pequena/a", 95}});
  const Rows rows = compare_trees(earlier.tree, later.tree);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].path, "enorme");
  EXPECT_EQ(rows[1].path, "");  // 5 bytes less than "enorme"
  EXPECT_EQ(rows[2].path, "pequena");

  struct Case {
    uint64_t earlier, later;
    int sign;
    uint64_t magnitude;
  } cases[] = {
      {0, huge, 1, huge}, {huge, 0, -1, huge}, {UINT64_MAX, 0, -1, UINT64_MAX}, {100, 95, -1, 5}, {7, 7, 0, 0},
  };
  for (const auto& c : cases) {
    const SizeChange d = size_change(ComparisonRow{"", c.earlier, c.later, 0, 0});
    EXPECT_EQ(d.sign, c.sign) << c.earlier << " " << c.later;
    EXPECT_EQ(d.magnitude, c.magnitude) << c.earlier << " " << c.later;
  }
}

TEST(CompareTest, LinksAreFoldersAndTwinPathsKeepTheLastReached) {
  // A damaged tree may list two folders of one name; the walk takes the
  // last child first, so the first listed is reached last and wins.
  Tree earlier("/r");
  using testing::entry;
  const std::vector<NodeId> twins = add_scanned_children(
      earlier, 0, {entry("d", 0, kFolder), entry("d", 0, kFolder), entry("lnk", 0, kFolder | kLink)});
  add_scanned_children(earlier, twins[0], {entry("f", {.size = 7, .allocated = 0})});
  add_scanned_children(earlier, twins[1], {entry("g", {.size = 9, .allocated = 0})});

  const auto later = build_tree({{"d/f", 7}});
  const Rows want = {{"", 16, 7, 2, 1}, {"lnk", 0, 0, 0, 0}};
  EXPECT_EQ(compare_trees(earlier, later.tree), want);
}

}  // namespace
}  // namespace tarnwick
