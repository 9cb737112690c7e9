#include "engine/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <tuple>
#include <vector>

#include "engine/index.h"
#include "support/entries.h"
#include "support/temp_tree.h"
#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using testing::build_tree;

// A row as the view shows it: its path's text and its figures.
struct Shown {
  std::string path;
  uint64_t size_earlier = 0, size_later = 0, files_earlier = 0, files_later = 0;
  bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& r, std::ostream* os) {
  *os << "{\"" << r.path << "\", " << r.size_earlier << ", " << r.size_later << ", " << r.files_earlier << ", "
      << r.files_later << "}";
}
using Rows = std::vector<Shown>;

Rows shown(const ComparisonRows& rows) {
  Rows out;
  for (const ComparisonRow& r : rows)
    out.push_back({rows.path(r), r.size_earlier, r.size_later, r.files_earlier, r.files_later});
  return out;
}

Rows compared(const Tree& earlier, const Tree& later) { return shown(compare_trees(earlier, later)); }

// The comparison done the plain way, for trees whose sub-folders' names
// all show differently: every folder's path and figures on each side in a
// map, the paths that differ, sorted by the size difference and the paths'
// bytes.
Rows compared_plainly(const Tree& earlier, const Tree& later) {
  using Figures = std::pair<uint64_t, uint64_t>;
  const auto flatten = [](const Tree& t) {
    std::map<std::string, Figures> all;
    std::vector<std::pair<NodeId, std::string>> stack{{0, ""}};
    while (!stack.empty()) {
      const auto [id, path] = stack.back();
      stack.pop_back();
      all[path] = {t.size(id), t.files(id)};
      for (NodeId c : t.children(id))
        if (t.is_folder(c)) stack.emplace_back(c, (path.empty() ? "" : path + "/") + std::string(t.name(c)));
    }
    return all;
  };
  const auto a = flatten(earlier), b = flatten(later);
  std::map<std::string, std::pair<Figures, Figures>> both;
  for (const auto& [path, f] : a) both[path].first = f;
  for (const auto& [path, f] : b) both[path].second = f;
  Rows rows;
  for (const auto& [path, f] : both)
    if (!a.contains(path) || !b.contains(path) || f.first != f.second)
      rows.push_back({path, f.first.first, f.second.first, f.first.second, f.second.second});
  const auto difference = [](const Shown& r) {
    return r.size_later > r.size_earlier ? r.size_later - r.size_earlier : r.size_earlier - r.size_later;
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const Shown& x, const Shown& y) {
    return difference(x) != difference(y) ? difference(x) > difference(y) : x.path < y.path;
  });
  return rows;
}

TEST(CompareTest, IdenticalAnalysesGiveNoRows) {
  const std::vector<testing::Item> items = {{"a/x", 10}, {"a/b/y", 5}, {"vazia/"}, {"z", 1}};
  const auto one = build_tree(items, "/antes");
  const auto two = build_tree(items, "/outra/raiz");  // the roots need not be the same path
  EXPECT_TRUE(compare_trees(one.tree, two.tree).empty());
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
  EXPECT_EQ(compared(earlier.tree, later.tree), want);
}

TEST(CompareTest, DifferencesBeyondSignedRangeOrderExactly) {
  const uint64_t huge = (uint64_t{1} << 63) + 10;
  const auto earlier = build_tree({{"enorme/a", 0}, {"pequena/a", 100}});
  const auto later = build_tree({{"enorme/a", huge}, {"pequena/a", 95}});
  const Rows rows = compared(earlier.tree, later.tree);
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
    const SizeChange d = size_change(ComparisonRow{0, c.earlier, c.later, 0, 0});
    EXPECT_EQ(d.sign, c.sign) << c.earlier << " " << c.later;
    EXPECT_EQ(d.magnitude, c.magnitude) << c.earlier << " " << c.later;
  }
}

// Rows of equal difference come in the order of their paths' bytes, also
// where a name holds a byte that sorts before "/" (so "a-b" comes between
// "a" and "a/x"), and a link to a folder counts as a folder.
TEST(CompareTest, EqualDifferencesComeInTheOrderOfThePathsBytes) {
  const auto earlier = build_tree({{"f", 1}});
  const testing::Item link{"a/lnk", 0, 0, UINT64_MAX, 0, 0, kFolder | kLink};
  const Tree later =
      build_tree({{"f", 1}, {"a/x/"}, link, {"a-b/c/"}, {"a b/"}, {"ab/"}, {"a!/"}, {"\xC3\xA9/z/"}}).tree;
  const Rows rows = compared(earlier.tree, later);
  std::vector<std::string> paths;
  for (const Shown& r : rows) paths.push_back(r.path);
  const std::vector<std::string> want = {"a",     "a b", "a!", "a-b",      "a-b/c",
                                         "a/lnk", "a/x", "ab", "\xC3\xA9", "\xC3\xA9/z"};
  EXPECT_EQ(paths, want);
  EXPECT_EQ(rows, compared_plainly(earlier.tree, later));
}

// Names that are not UTF-8 and differ only in their invalid bytes show
// alike ("x\xff" and "x\xfe" both show "x\uFFFD"), and a saved analysis
// keeps only what shows: such folders cannot be matched, so each gets a row
// of its own side, with the folders below it; a name that shows once on
// each side is matched as always. The saved side here is read back from an
// index file. Narrow folders are matched directly, wide ones (more than 8
// sub-folders on a side) through a table: both give the same rows.
TEST(CompareTest, FoldersWhoseNamesShowAlikeEachGetARow) {
  using testing::entry;
  const std::string replaced = "\xEF\xBF\xBD";  // U+FFFD
  // d/{x\xFF/f 100, caf\xE9/{g 7, s/h 3}, y/i 5, o0/k 1 …} before; now also
  // x\xFE/f 200 (shows like x\xFF), caf\xE8/g 9 (Latin-1 è beside é),
  // y/j 1, and o3/m 2 where the o folders are there.
  const auto make = [](bool now, int others) {
    Tree t("/r");
    const NodeId d = add_scanned_children(t, 0, {entry("d", 0, kFolder)})[0];
    std::vector<ScanEntry> below = {entry("x\xFF", 0, kFolder), entry("caf\xE9", 0, kFolder), entry("y", 0, kFolder)};
    for (int i = 0; i < others; ++i) below.push_back(entry("o" + std::to_string(i), 0, kFolder));
    if (now) below.push_back(entry("x\xFE", 0, kFolder));
    if (now) below.push_back(entry("caf\xE8", 0, kFolder));
    const std::vector<NodeId> f = add_scanned_children(t, d, std::move(below));
    add_scanned_children(t, f[0], {entry("f", 100)});
    const NodeId s = add_scanned_children(t, f[1], {entry("g", 7), entry("s", 0, kFolder)})[0];
    add_scanned_children(t, s, {entry("h", 3)});
    add_scanned_children(
        t, f[2], now ? std::vector<ScanEntry>{entry("i", 5), entry("j", 1)} : std::vector<ScanEntry>{entry("i", 5)});
    for (int i = 0; i < others; ++i)
      add_scanned_children(
          t, f[3 + size_t(i)],
          now && i == 3 ? std::vector<ScanEntry>{entry("k", 1), entry("m", 2)} : std::vector<ScanEntry>{entry("k", 1)});
    if (now) {
      add_scanned_children(t, f[3 + size_t(others)], {entry("f", 200)});
      add_scanned_children(t, f[4 + size_t(others)], {entry("g", 9)});
    }
    return t;
  };
  for (const int others : {0, 40}) {
    SCOPED_TRACE(others ? "a wide folder" : "a narrow folder");
    const Tree current = make(true, others);
    testing::TempTree dir;
    ASSERT_TRUE(write_index_file(make(false, others), dir.path("salva.trwk")).ok());
    const auto saved = read_index_file(dir.path("salva.trwk"));
    ASSERT_TRUE(saved.ok());

    const uint64_t more = others ? 2 : 0, more_files = others ? 1 : 0;
    const uint64_t d_before = 115 + uint64_t(others), d_files = 4 + uint64_t(others);
    Rows want = {
        {"", d_before, d_before + 210 + more, d_files, d_files + 3 + more_files},
        {"d", d_before, d_before + 210 + more, d_files, d_files + 3 + more_files},
        {"d/x" + replaced, 0, 200, 0, 1},  // the two current ones, apart
        {"d/x" + replaced, 0, 100, 0, 1},
        {"d/x" + replaced, 100, 0, 1, 0},  // the saved one
        {"d/caf" + replaced, 0, 10, 0, 2},
        {"d/caf" + replaced, 10, 0, 2, 0},
        {"d/caf" + replaced, 0, 9, 0, 1},
        {"d/caf" + replaced + "/s", 0, 3, 0, 1},
        {"d/caf" + replaced + "/s", 3, 0, 1, 0},
        {"d/y", 5, 6, 1, 2},
    };
    if (others) want.push_back({"d/o3", 1, 3, 1, 2});
    Rows rows = compared(*saved, current);
    // Rows of one path and difference come in no set order.
    const auto key = [](const Shown& r) {
      const uint64_t difference =
          r.size_later > r.size_earlier ? r.size_later - r.size_earlier : r.size_earlier - r.size_later;
      return std::make_tuple(~difference, r.path, r.size_earlier, r.size_later, r.files_earlier, r.files_later);
    };
    const auto sorted = [&](Rows r) {
      std::stable_sort(r.begin(), r.end(), [&](const Shown& x, const Shown& y) { return key(x) < key(y); });
      return r;
    };
    EXPECT_EQ(sorted(rows), sorted(want));
    // The order: by difference, then path.
    for (size_t i = 1; i < rows.size(); ++i) {
      const auto a = key(rows[i - 1]), b = key(rows[i]);
      EXPECT_LE(std::make_pair(std::get<0>(a), std::get<1>(a)), std::make_pair(std::get<0>(b), std::get<1>(b))) << i;
    }
  }
}

// Two saved folders whose names show alike ("x\xff" and "x\xfe" were saved
// as "x\uFFFD" both) against one current folder that shows the same: none
// can be told apart, so each of the three gets a row of its side; none is
// matched and none is missing. Narrow and wide folders (more than 8
// sub-folders) take the two ways of matching.
TEST(CompareTest, SavedFoldersWhoseNamesShowAlikeEachGetARow) {
  using testing::entry;
  const std::string shown_x = "x\xEF\xBF\xBD";  // "x" and U+FFFD
  // Folders below the root, each holding one file of the given size, and
  // `others` folders "o…" holding a file of 1 byte.
  const auto make = [](const std::vector<std::pair<std::string, uint64_t>>& folders, int others) {
    Tree t("/r");
    std::vector<ScanEntry> below;
    for (const auto& f : folders) below.push_back(entry(f.first, 0, kFolder));
    for (int i = 0; i < others; ++i) below.push_back(entry("o" + std::to_string(i), 0, kFolder));
    const std::vector<NodeId> ids = add_scanned_children(t, 0, std::move(below));
    for (size_t i = 0; i < ids.size(); ++i)
      add_scanned_children(t, ids[i], {entry("f", i < folders.size() ? folders[i].second : 1)});
    return t;
  };
  for (const int others : {0, 40}) {
    SCOPED_TRACE(others ? "a wide folder" : "a narrow folder");
    testing::TempTree dir;
    ASSERT_TRUE(write_index_file(make({{"x\xFF", 100}, {"x\xFE", 200}}, others), dir.path("salva.trwk")).ok());
    const auto saved = read_index_file(dir.path("salva.trwk"));
    ASSERT_TRUE(saved.ok());
    const uint64_t o = uint64_t(others);
    const Rows want = {
        {"", 300 + o, 30 + o, 2 + o, 1 + o},
        {shown_x, 200, 0, 1, 0},
        {shown_x, 100, 0, 1, 0},
        {shown_x, 0, 30, 0, 1},
    };
    EXPECT_EQ(compared(*saved, make({{"x\xFD", 30}}, others)), want);
  }
}

// Random pairs of trees, narrow and wide folders, names that sort around
// "/": the rows are those of the plain comparison, in its order.
TEST(CompareTest, RandomTreesGiveThePlainComparisonsRows) {
  const std::vector<std::string> names = {"a", "a-b", "a b", "ab", "a.", "b", "\xC3\xA9", "a0", "Z", "a~"};
  for (unsigned seed = 0; seed < 200; ++seed) {
    std::mt19937 change(seed + 1000);
    // The same shape on both sides, but for a few trees; a few files grow.
    const auto make = [&](unsigned shape, bool changed) {
      std::mt19937 random(shape);
      std::vector<testing::Item> items;
      std::vector<std::string> folders{""};
      for (size_t i = 0; i < folders.size() && folders.size() < 60; ++i) {
        const size_t wide = random() % 7 == 0 ? 12 : 3;
        for (size_t k = 0; k < wide; ++k) {
          if (random() % 3 == 0) continue;
          const std::string name = k < names.size() ? names[k] : "w" + std::to_string(k);
          folders.push_back(folders[i].empty() ? name : folders[i] + "/" + name);
        }
      }
      for (const std::string& f : folders) {
        if (f.empty()) continue;
        items.push_back({f + "/"});
        if (random() % 2) items.push_back({f + "/file", (changed && change() % 4 == 0) ? 7u : 3u});
      }
      return build_tree(items).tree;
    };
    const Tree earlier = make(seed, false);
    const Tree later = make(seed % 7 == 0 ? seed + 1 : seed, seed % 5 != 0);
    ASSERT_EQ(compared(earlier, later), compared_plainly(earlier, later)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace tarnwick
