/*
 * Tests for subtree statistics. file_extension and extension_group give a file's extension and
 * group, and age_in_days and age_band_index place the file's chosen time in a band.
 * compute_subtree_stats walks a subtree once to build extension rows, group totals, age-band
 * totals and the largest-file list. params_with bundles the groups, band starts and largest count
 * into StatsParams. The tests pin ordering and tie rules, saturation at integer limits,
 * recycle-bin and system-volume folders being left out of the largest list only, and a
 * million-folder chain.
 */
#include "engine/stats.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/entries.h"
#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using testing::build_folder_chain;
using testing::build_tree;
using testing::Item;

constexpr int64_t kDay = 86400;
constexpr int64_t kNow = 1700000000;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Defaults give bands starting at 0, 30 and 91 days and keep ten largest files. Other StatsParams
// fields, such as date_kind, keep their defaults.
StatsParams params_with(std::vector<FileTypeGroup> groups, AgeBands bands = {0, 30, 91}, uint64_t largest = 10) {
  StatsParams p;
  p.type_groups = std::move(groups);
  p.band_starts = std::move(bands);
  p.largest_count = largest;
  return p;
}

// The extension is the text after the last dot, lowered with Unicode rules. A name whose only dot
// is its first character, or that ends in a dot, has none. After a non-empty stem, .so followed
// only by all-digit dotted parts gives so. a.so.1a and a.so.1..2 fall back to the last part, and
// .so.1 or so.1 give 1.
TEST(StatsTest, FileExtension) {
  struct Case {
    const char* name;
    const char* extension;
  } cases[] = {
      {"a.tar.gz", "gz"},
      {"README", ""},
      {"nome.", ""},
      {".bashrc", ""},
      {".config.json", "json"},
      {"FOTO.JPG", "jpg"},
      {"ÁRVORE.ÉXT", "éxt"},
      {"a..b", "b"},
      {".", ""},
      {"..", ""},
      {"x.İ", "i̇"},
      {"Straße.TXT", "txt"},
      {"bad\xFF.A\xFF", "a\xFF"},
      {"", ""},
      // A shared library's version is not its extension.
      {"libfoo.so.1.2.3", "so"},
      {"libc.so.6", "so"},
      {"LIBX.SO.10", "so"},
      {"libbar.so", "so"},
      {"ld.so.conf", "conf"},
      {"a.so.1.bak", "bak"},
      {"a.so.1..2", "2"},
      {"a.so.1a", "1a"},
      {"foto.1.2", "2"},
      {".so.1", "1"},
      {"so.1", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_extension(c.name), c.extension) << c.name;
}

TEST(StatsTest, ExtensionGroup) {
  // An extension listed in no group, or an empty one, falls into Outros, and so does every
  // extension when the group list is empty.
  const std::vector<FileTypeGroup> groups = {
      {"Fotos", {"JPG", "png"}}, {"Imagens", {"jpg", "gif"}}, {"Acentos", {"ÉXT"}}};
  struct Case {
    const char* extension;
    std::string_view group;
  } cases[] = {
      {"jpg", "Fotos"},  // listed in upper case, and also by a later group: the first wins
      {"PNG", "Fotos"},  // ASCII letters compare without regard to case
      {"gif", "Imagens"}, {"bmp", "Outros"}, {"", "Outros"}, {"éxt", "Outros"},  // only ASCII letters fold
      {"ÉXT", "Acentos"},
  };
  for (const auto& c : cases) EXPECT_EQ(extension_group(groups, c.extension), c.group) << c.extension;
  EXPECT_EQ(extension_group({}, "jpg"), "Outros");
}

// Rows sort by allocated descending, then by extension text. jpg (4096 + 4096), log and png tie at
// 8192 in text order, then '' and xyz at 4096. LEIAME and the unlisted xyz fall into Outros, and
// the empty folder adds nothing.
TEST(StatsTest, TotalsByExtensionAndGroup) {
  const auto b = build_tree({
      {"a.JPG", 100, 0, 4096},
      {"sub/b.jpg", 50, 0, 4096},
      {"sub/c.Png", 10, 0, 8192},
      {"d.log", 7, 0, 8192},  // same allocated as png: listed after it by text
      {"LEIAME", 3, 0, 4096},
      {"e.xyz", 1, 0, 4096},
      {"vazia/"},
  });
  const auto groups = std::vector<FileTypeGroup>{{"Imagens", {"jpg", "png"}}, {"Outros", {"log"}}};
  const SubtreeStats s = compute_subtree_stats(b.tree, 0, kNow, false, params_with(groups));

  const std::vector<ExtensionRow> want_ext = {
      {"jpg", "Imagens", 150, 8192, 2}, {"log", "Outros", 7, 8192, 1}, {"png", "Imagens", 10, 8192, 1},
      {"", "Outros", 3, 4096, 1},       {"xyz", "Outros", 1, 4096, 1},
  };
  ASSERT_EQ(s.extensions.size(), want_ext.size());
  for (size_t i = 0; i < want_ext.size(); ++i) {
    const ExtensionRow& got = s.extensions[i];
    const ExtensionRow& want = want_ext[i];
    EXPECT_EQ(got.extension, want.extension) << i;
    EXPECT_EQ(got.group, want.group) << i;
    EXPECT_EQ(got.size, want.size) << i;
    EXPECT_EQ(got.allocated, want.allocated) << i;
    EXPECT_EQ(got.files, want.files) << i;
  }
  // A user group named "Outros" shares the row of the unlisted extensions.
  ASSERT_EQ(s.groups.size(), 2u);
  EXPECT_EQ(s.groups[0].group, "Imagens");
  // Imagens sums jpg and png: 150 + 10 = 160 bytes and 8192 + 8192 = 16384 allocated. It comes
  // first on name, since both groups have 16384 allocated.
  EXPECT_EQ(s.groups[0].size, 160u);
  EXPECT_EQ(s.groups[0].allocated, 16384u);
  EXPECT_EQ(s.groups[0].files, 3u);
  EXPECT_EQ(s.groups[1].group, "Outros");
  // Outros is log (7, 8192) plus LEIAME (3, 4096) and xyz (1, 4096): 11 bytes, 16384 allocated, 3
  // files.
  EXPECT_EQ(s.groups[1].size, 11u);
  EXPECT_EQ(s.groups[1].allocated, 16384u);
  EXPECT_EQ(s.groups[1].files, 3u);

  // Only the subtree counts; a file as the start counts itself.
  const SubtreeStats sub = compute_subtree_stats(b.tree, b.id("sub"), kNow, false, params_with(groups));
  ASSERT_EQ(sub.extensions.size(), 2u);
  // Within sub, png's 8192 allocated beats jpg's 4096.
  EXPECT_EQ(sub.extensions[0].extension, "png");
  EXPECT_EQ(sub.extensions[1].extension, "jpg");
  const SubtreeStats one = compute_subtree_stats(b.tree, b.id("d.log"), kNow, false, params_with(groups));
  ASSERT_EQ(one.extensions.size(), 1u);
  EXPECT_EQ(one.largest, std::vector<NodeId>{b.id("d.log")});
}

TEST(StatsTest, VersionedSharedLibrariesAreCountedUnderSo) {
  const auto b = build_tree({{"libfoo.so.1.2.3", 10, 0, 4096},
                             {"libc.so.6", 20, 0, 8192},
                             {"libbar.so", 5, 0, 4096},
                             {"ld.so.conf", 1, 0, 4096}});
  const auto groups = std::vector<FileTypeGroup>{{"Programas e sistema", {"so"}}};
  // Three names reduce to so, giving 10 + 20 + 5 = 35 bytes in one row. ld.so.conf keeps conf and
  // lands in Outros, the second group.
  const SubtreeStats s = compute_subtree_stats(b.tree, 0, kNow, false, params_with(groups));
  ASSERT_EQ(s.extensions.size(), 2u);
  EXPECT_EQ(s.extensions[0].extension, "so");
  EXPECT_EQ(s.extensions[0].group, "Programas e sistema");
  EXPECT_EQ(s.extensions[0].files, 3u);
  EXPECT_EQ(s.extensions[0].size, 35u);
  EXPECT_EQ(s.extensions[1].extension, "conf");
  ASSERT_EQ(s.groups.size(), 2u);
  EXPECT_EQ(s.groups[0].group, "Programas e sistema");
  EXPECT_EQ(s.groups[0].files, 3u);
}

TEST(StatsTest, EqualGroupTotalsComeInNameOrder) {
  const auto b = build_tree({{"a.b", 1}, {"c.a", 1}, {"d.c", 1}});
  const auto groups = std::vector<FileTypeGroup>{{"Zeta", {"a"}}, {"Alfa", {"b"}}};
  // Every group and row totals one 1-byte file, so ties fall back to names: Alfa, Outros, Zeta.
  const SubtreeStats s = compute_subtree_stats(b.tree, 0, kNow, false, params_with(groups));
  ASSERT_EQ(s.extensions.size(), 3u);
  EXPECT_EQ(s.extensions[0].extension, "a");
  EXPECT_EQ(s.extensions[1].extension, "b");
  EXPECT_EQ(s.extensions[2].extension, "c");
  ASSERT_EQ(s.groups.size(), 3u);
  EXPECT_EQ(s.groups[0].group, "Alfa");
  EXPECT_EQ(s.groups[1].group, "Outros");
  EXPECT_EQ(s.groups[2].group, "Zeta");
}

TEST(StatsTest, FolderWithoutFiles) {
  const auto b = build_tree({{"vazia/"}, {"vazia/mais/"}});
  const SubtreeStats s = compute_subtree_stats(b.tree, b.id("vazia"), kNow, true, params_with({}));
  EXPECT_TRUE(s.extensions.empty());
  EXPECT_TRUE(s.groups.empty());
  EXPECT_TRUE(s.largest.empty());
  // With no files, age_bands still has one zeroed entry per band start, while the other lists are
  // empty.
  ASSERT_EQ(s.age_bands.size(), 3u);
  for (const Totals& band : s.age_bands) EXPECT_EQ(band.files + band.size + band.allocated, 0u);
}

TEST(StatsTest, AgeInDaysSaturates) {
  struct Case {
    int64_t now, time, days;
  } cases[] = {
      {kNow, kNow - 29 * kDay, 29},
      {kNow, kNow - 30 * kDay + 1, 29},  // truncated toward zero
      {kNow, kNow + 5, 0},               // in the future
      {kNow, 0, kNow / kDay},            // no time: aged from 1970
      {kNow, kMin, kMax / kDay},         // crafted times: no overflow
      {kMax, kMin, kMax / kDay},
      {kMin, kMax, 0},
      {kMax, kMax, 0},
      {kMin, kMin, 0},
      {0, -kDay * 3, 3},  // before 1970
  };
  // Ages are whole days, clamped at 0 for future times and saturated when now minus time would
  // exceed the int64 range.
  for (const auto& c : cases) EXPECT_EQ(age_in_days(c.now, c.time), c.days) << c.now << " " << c.time;
}

TEST(StatsTest, AgeBands) {
  struct Case {
    AgeBands bands;
    int64_t days;
    size_t band;
  } cases[] = {
      {{0, 30, 91}, 29, 0}, {{0, 30, 91}, 30, 1}, {{0, 30, 91}, 90, 1}, {{0, 30, 91}, 91, 2}, {{0, 30, 91}, kMax, 2},
      {{0, 30, 91}, 0, 0},  {{}, 500, 0},         {{10, 20}, 5, 0},  // below the first threshold
  };
  // The band is the last one whose start is at most days. Days below the first start, or an empty
  // start list, give band 0.
  for (const auto& c : cases) EXPECT_EQ(age_band_index(c.bands, c.days), c.band) << c.days;

  // The chosen time of each file puts it in a band; sums per band.
  const auto b = build_tree({
      {"29d", 1, kNow - 29 * kDay, UINT64_MAX, kNow - 100 * kDay},
      {"30d", 2, kNow - 30 * kDay, UINT64_MAX, kNow},
      {"91d", 4, kNow - 91 * kDay},
      {"futuro", 8, kNow + 1000 * kDay},
      {"sem-data", 16, 0},
      {"minimo", 32, kMin},
      {"maximo", 64, kMax},
  });
  const SubtreeStats s = compute_subtree_stats(b.tree, 0, kNow, false, params_with({}, {0, 30, 91}));
  ASSERT_EQ(s.age_bands.size(), 3u);
  // By modification time, 29d, futuro and maximo (both age 0) fill band 0 with 1 + 8 + 64. 30d is
  // alone in band 1. 91d, sem-data and minimo go to band 2.
  EXPECT_EQ(s.age_bands[0].size, 1u + 8 + 64);
  EXPECT_EQ(s.age_bands[1].size, 2u);
  EXPECT_EQ(s.age_bands[2].size, 4u + 16 + 32);
  EXPECT_EQ(s.age_bands[2].files, 3u);

  StatsParams by_access = params_with({}, {0, 30, 91});
  by_access.date_kind = AgeDateKind::Acesso;
  const SubtreeStats a = compute_subtree_stats(b.tree, 0, kNow, false, by_access);
  // Only 29d and 30d carry an access time, and 29d's is 100 days old, so by access only 30d stays
  // in band 0.
  EXPECT_EQ(a.age_bands[0].size, 2u);                         // accessed now
  EXPECT_EQ(a.age_bands[2].size, 1u + 4 + 8 + 16 + 32 + 64);  // no access time: from 1970

  // With no band starts, one band still holds all seven files, even at now = kMin.
  const SubtreeStats single = compute_subtree_stats(b.tree, 0, kMin, false, params_with({}, {}));
  ASSERT_EQ(single.age_bands.size(), 1u);
  EXPECT_EQ(single.age_bands[0].files, 7u);
}

TEST(StatsTest, LargestFiles) {
  const auto b = build_tree({
      {"a", 10, 0, 8192},
      {"b", 30, 0, 4096},
      {"c", 20, 0, 4096},
      {"d", 20, 0, 4096},
      {"sub/e", 25, 0, 16384},
  });
  struct Case {
    bool by_allocated;
    uint64_t count;
    std::vector<std::string> want;
  } cases[] = {
      {false, 10, {"b", "sub/e", "d", "c", "a"}},  // equal sizes: larger id first
      {false, 3, {"b", "sub/e", "d"}},
      {true, 2, {"sub/e", "a"}},
      {false, 0, {"b"}},  // 0 reads as 1
  };
  for (const auto& c : cases) {
    // Ranking uses size or allocated, with ties going to the larger id. By allocated, sub/e
    // (16384) leads a (8192).
    const SubtreeStats s = compute_subtree_stats(b.tree, 0, kNow, c.by_allocated, params_with({}, {}, c.count));
    std::vector<NodeId> want;
    for (const std::string& p : c.want) want.push_back(b.id(p));
    EXPECT_EQ(s.largest, want) << c.by_allocated << " " << c.count;
  }
}

TEST(StatsTest, LargestKeepsTheFirstVisitedOfATie) {
  // Listed last, "y" is visited first; its file gets the smaller id, so a
  // tie settled by id instead of by visit order would pick the other file.
  Tree tree("/r");
  std::vector<ScanEntry> folders(2);
  folders[0].name = "x";
  folders[0].flags = kFolder;
  folders[1].name = "y";
  folders[1].flags = kFolder;
  const std::vector<NodeId> xy = add_scanned_children(tree, 0, std::move(folders));
  const ScanEntry file = testing::entry("f", 5);
  add_scanned_children(tree, xy[1], {file});
  add_scanned_children(tree, xy[0], {file});
  std::vector<NodeId> order;
  visit_files(tree, 0, [&](NodeId id) { order.push_back(id); });
  // This confirms the premise: the first file visited has the smaller id.
  ASSERT_LT(order.front(), order.back());

  const SubtreeStats s = compute_subtree_stats(tree, 0, kNow, false, params_with({}, {}, 1));
  // Both files have size 5. Here the first visited is kept, not the larger id that other ties
  // keep.
  EXPECT_EQ(s.largest, std::vector<NodeId>{order.front()});
}

TEST(StatsTest, SystemFoldersNeverHoldLargestFiles) {
  const auto b = build_tree({
      {"$ReCyCle.BiN/lixo.iso", 1000},
      {"System Volume Information/x/idx.dat", 900},
      {"system volume information2/ok.dat", 800},
      {"normal.txt", 5},
      {"pasta/$recycle.bin.txt", 700},  // a file of that name is no folder
  });
  // Files anywhere below a folder named $Recycle.Bin or System Volume Information, in any case,
  // are left out of largest. A longer folder name, or a file with that name, excludes nothing.
  const SubtreeStats s = compute_subtree_stats(b.tree, 0, kNow, false, params_with({}, {}, 10));
  std::vector<NodeId> want = {b.id("system volume information2/ok.dat"), b.id("pasta/$recycle.bin.txt"),
                              b.id("normal.txt")};
  EXPECT_EQ(s.largest, want);
  uint64_t files = 0;
  for (const ExtensionRow& r : s.extensions) files += r.files;
  EXPECT_EQ(files, 5u);  // still counted in the totals
  EXPECT_EQ(s.age_bands[0].files, 5u);

  // Starting inside such a folder excludes as well.
  const SubtreeStats inside =
      compute_subtree_stats(b.tree, b.id("System Volume Information/x"), kNow, false, params_with({}, {}, 10));
  EXPECT_TRUE(inside.largest.empty());
  EXPECT_EQ(inside.extensions.size(), 1u);

  // As the analysis root itself it excludes nothing.
  const auto root = build_tree({{"a.iso", 3}, {"sub/b.iso", 4}}, "$RECYCLE.BIN");
  const SubtreeStats r = compute_subtree_stats(root.tree, 0, kNow, false, params_with({}, {}, 10));
  // Both files are kept in size order, since the excluded name belongs to the root itself.
  EXPECT_EQ(r.largest, (std::vector<NodeId>{root.id("sub/b.iso"), root.id("a.iso")}));
}

TEST(StatsTest, SumsSaturate) {
  const uint64_t big = std::numeric_limits<uint64_t>::max() - 1;
  const auto b = build_tree({{"a.bin", big, kMax}, {"b.bin", 5, kMin}, {"c.BIN", 7}});
  // big + 5 + 7 would wrap, so the sums stop at the uint64 maximum. All three names fold to bin,
  // and the single band takes every file.
  const SubtreeStats s = compute_subtree_stats(b.tree, 0, kMax, true, params_with({}, {0}));
  ASSERT_EQ(s.extensions.size(), 1u);
  EXPECT_EQ(s.extensions[0].size, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(s.extensions[0].files, 3u);
  EXPECT_EQ(s.groups[0].allocated, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(s.age_bands[0].size, std::numeric_limits<uint64_t>::max());
}

TEST(StatsTest, MillionFolderChainDoesNotExhaustTheStack) {
  Tree tree("/r");
  const NodeId bottom = build_folder_chain(tree, 0, 1000000);
  add_scanned_children(tree, bottom, {testing::entry("fundo.TXT", {.size = 42, .allocated = 4096})});
  // The single file at the bottom of a million nested folders must still be reached, giving one
  // txt row of 42 bytes and the only largest entry.
  const SubtreeStats s = compute_subtree_stats(tree, 0, kNow, false, params_with({}, {0}));
  ASSERT_EQ(s.extensions.size(), 1u);
  EXPECT_EQ(s.extensions[0].extension, "txt");
  EXPECT_EQ(s.extensions[0].size, 42u);
  ASSERT_EQ(s.largest.size(), 1u);
  EXPECT_EQ(tree.name(s.largest[0]), "fundo.TXT");
}

}  // namespace
}  // namespace tarnwick
