/*
 * Checks the helpers that turn a folder's computed statistics into table rows, quick searches,
 * chart points and texts, fed with hand-made rows, hand-made SubtreeStats or small trees from
 * build_tree. The owner tests follow one path: a tree becomes work items (whole, or in slices
 * through OwnerItemWalk), a name lookup turns the items into per-owner totals, and run_owners_job
 * sends those totals over a channel. A shared cancel flag and progress counter link each stage to
 * its caller. Values at 0 and at the uint64_t maximum are tried throughout, to show that sums and
 * ratios neither divide by zero nor wrap.
 */
#include "ui/views/stats_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <thread>

#include "engine/search.h"
#include "support/tree_access.h"
#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using testing::build_tree;
// The largest 64-bit value, used to push sums past 2^64 and to scale charts at their very top.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(StatsRowsTest, BaseAndShareByMetric) {
  // Row "a" holds size 10, allocated 40 and 1 file, and row "b" holds 30, 0 and 3. So by size the
  // base is 10+30=40 and a's share is 10/40=0.25, and by file count the base is 1+3=4 and its
  // share is 0.25. The percentage mode uses the allocated base, 40+0, which gives a share of 1.0.
  const std::vector<StatsTableRow> rows{{"a", "", 10, 40, 1}, {"b", "", 30, 0, 3}};
  struct Case {
    SizeMetric metric;
    uint64_t base;
    float first_share;
  } cases[] = {
      {SizeMetric::Tamanho, 40, 0.25f},
      {SizeMetric::Alocado, 40, 1.0f},
      {SizeMetric::Porcentagem, 40, 1.0f},
      {SizeMetric::Arquivos, 4, 0.25f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stats_base(rows, c.metric), c.base);
    EXPECT_FLOAT_EQ(share_fraction(stats_measure(rows[0], c.metric), c.base), c.first_share);
  }
  // A zero base yields 0 rather than a division by zero.
  EXPECT_EQ(share_fraction(5, 0), 0.0f) << "a base of 0";
  EXPECT_EQ(share_fraction(kMax, kMax), 1.0f);
  // The share is capped at 1 even when the part exceeds the base.
  EXPECT_EQ(share_fraction(kMax, 1), 1.0f) << "never above 1";
  // Rows adding up past 2^64 share the whole, a half each, not all of it.
  const std::vector<StatsTableRow> huge{{"a", "", kMax, kMax, kMax}, {"b", "", kMax, kMax, kMax}};
  // stats_base must neither wrap nor stop at kMax: kMax over the base of two kMax rows comes out
  // at one half.
  EXPECT_FLOAT_EQ(share_fraction(kMax, stats_base(huge, SizeMetric::Tamanho)), 0.5f);
}

TEST(StatsRowsTest, ExtensionRowsAndTheirSearchMask) {
  SubtreeStats stats;
  stats.extensions = {{"iso", "Imagens de disco", 5, 8, 1}, {"", "Outros", 1, 4, 2}};
  const auto rows = extension_table_rows(stats);
  // The extension is shown with a leading dot and its quick search is the mask "*.iso". The row
  // with an empty extension is labelled "(sem extensão)" and has no search. An index past the end
  // (7) also gives none.
  EXPECT_EQ(rows[0], (StatsTableRow{".iso", "Imagens de disco", 5, 8, 1}));
  EXPECT_EQ(rows[1].first, "(sem extensão)");
  EXPECT_EQ(extension_quick_search(stats, 0), (QuickSearch{"*.iso"}));
  EXPECT_EQ(extension_quick_search(stats, 1), std::nullopt);
  EXPECT_EQ(extension_quick_search(stats, 7), std::nullopt);
}

// The ".so" row's search lists exactly the files counted under it, the
// versioned names included; any other row searches its mask.
TEST(StatsRowsTest, TheSharedLibrariesRowFindsEveryFileCountedUnderIt) {
  // The names mix versioned library files, an upper-case one and near misses around "so", so that
  // the count under "so" and the quick search can disagree if either rule drifts.
  auto built = build_tree({{"lib/libfoo.so.1.2.3", 1},
                           {"lib/libc.so.6", 1},
                           {"lib/LIBX.SO", 1},
                           {"etc/ld.so.conf", 1},
                           {"x.so.1.bak", 1},
                           {".so.1", 1},
                           {"a.iso", 1},
                           {"so.1", 1}});
  const SubtreeStats stats = compute_subtree_stats(built.tree, 0, 0, false, StatsParams{});
  std::set<NodeId> counted;
  // The expected set comes from file_extension itself, the same rule the counting uses, not from a
  // hand-written list.
  visit_files(built.tree, 0, [&](NodeId id) {
    if (file_extension(built.tree.name(id)) == "so") counted.insert(id);
  });
  ASSERT_EQ(counted.size(), 3u);
  std::optional<QuickSearch> search;
  for (size_t row = 0; row < stats.extensions.size(); ++row)
    if (stats.extensions[row].extension == "so") search = extension_quick_search(stats, row);
  ASSERT_TRUE(search);
  FindQuery query;
  query.text = search->text;
  query.is_regex = search->is_regex;
  const auto found = find_files(built.tree, 0, query, 0);
  ASSERT_TRUE(found);
  // Set equality means the search finds no file that was not counted and misses none that was.
  EXPECT_EQ(std::set<NodeId>(found->ids.begin(), found->ids.end()), counted);

  for (size_t row = 0; row < stats.extensions.size(); ++row) {
    if (stats.extensions[row].extension == "iso") {
      // A plain row keeps a wildcard mask with the regex flag off.
      EXPECT_EQ(extension_quick_search(stats, row), (QuickSearch{"*.iso", false}));
    }
  }
}

TEST(StatsRowsTest, AgeValuesByMetric) {
  SubtreeStats stats;
  stats.age_bands = {{100, 300, 3}, {50, 100, 1}};
  EXPECT_EQ(age_band_value(stats.age_bands[0], SizeMetric::Porcentagem), 300u);
  EXPECT_EQ(age_band_value(stats.age_bands[1], SizeMetric::Arquivos), 1u);
  // The percentage is allocated space over the bands' total: 300 / (300 + 100) gives "75,0 %".
  EXPECT_EQ(age_band_value_text(stats, 0, SizeMetric::Porcentagem, SizeUnit::Auto), "75,0 %");
  EXPECT_EQ(age_band_value_text(stats, 1, SizeMetric::Arquivos, SizeUnit::Auto), "1");
  EXPECT_EQ(age_band_value_text(stats, 1, SizeMetric::Tamanho, SizeUnit::Auto), "50 Bytes");
  EXPECT_EQ(age_heading(AgeDateKind::Criacao), "Data de criação. Cada faixa não inclui as mais recentes.");
  SubtreeStats zero;
  zero.age_bands = {{}, {}};
  // All-zero bands print whatever format_percent(0, 0) prints, with no division by zero.
  EXPECT_EQ(age_band_value_text(zero, 0, SizeMetric::Porcentagem, SizeUnit::Auto), format_percent(0, 0));
}

TEST(StatsRowsTest, LargestKeepsOnlyLiveFilesAndTheHeadingNamesThePreference) {
  auto built = build_tree({{"p/a", 5}, {"b", 3}});
  Tree& tree = built.tree;
  const NodeId a = built.id("p/a"), b = built.id("b"), p = built.id("p");
  tree.set_flags(p, tree.flags(p) | kRemoved);
  const std::vector<NodeId> largest{a, b, 999};
  // "a" drops out because its folder p is marked removed, and 999 drops out as an id outside the
  // tree; only "b" stays.
  EXPECT_EQ(live_largest_files(tree, largest), std::vector<NodeId>{b}) << "below a removed folder, out of range";
  EXPECT_EQ(largest_heading(100, false), "Os 100 maiores arquivos desta pasta, por tamanho.");
  EXPECT_EQ(largest_heading(10000, true), "Os 10.000 maiores arquivos desta pasta, por espaço alocado.");
}

TEST(StatsRowsTest, HistoryPoints) {
  const std::vector<HistoryRecord> one{{1000, 5, 5, 1}};
  // The plot keeps an inset of 14 px at the left and 18 px at the top and bottom. With a height of
  // 220 the usable height is 184, so a single record is the maximum and sits at y 220-18-184 = 18.
  EXPECT_EQ(history_points(one, SizeMetric::Tamanho, 0, 0, 228, 220),
            (std::vector<ChartPoint>{{14, 220 - 18 - 184}}))
      << "one record: a dot at the left inset, at the top";
  const std::vector<HistoryRecord> zeros{{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
  const auto flat = history_points(zeros, SizeMetric::Alocado, 10, 20, 128, 220);
  ASSERT_EQ(flat.size(), 3u);
  for (const ChartPoint& p : flat) EXPECT_FLOAT_EQ(p.y, 20 + 220 - 18) << "all zero: on the bottom inset";
  // A width of 128 minus two 14 px insets leaves 100 px for 2 gaps, so the points fall at x 10+14,
  // 10+64 and 10+114.
  EXPECT_FLOAT_EQ(flat[0].x, 24);
  EXPECT_FLOAT_EQ(flat[1].x, 74);
  EXPECT_FLOAT_EQ(flat[2].x, 124);
  const std::vector<HistoryRecord> max{{1, kMax, kMax, kMax}, {2, kMax / 2, 0, 0}};
  const auto big = history_points(max, SizeMetric::Tamanho, 0, 0, 100, 100);
  // With a height of 100 the usable height is 64: kMax reaches the top at 18 and kMax/2 lands
  // halfway at 50, showing the scaling does not overflow.
  EXPECT_FLOAT_EQ(big[0].y, 100 - 18 - 64);
  EXPECT_NEAR(big[1].y, 100 - 18 - 32, 0.01);
}

TEST(StatsRowsTest, DifferenceTexts) {
  struct Case {
    uint64_t before, now;
    SizeUnit unit;
    DifferenceText expected;
  } cases[] = {
      {100, 1636, SizeUnit::Auto, {"+1,5 KB", ChangeKind::Grew}},
      {1636, 100, SizeUnit::Auto, {"\xE2\x88\x92" "1,5 KB", ChangeKind::Shrank}},
      {7, 7, SizeUnit::Auto, {"0 Bytes", ChangeKind::Same}},
      {0, 1000, SizeUnit::GB, {"+0,0 GB", ChangeKind::Grew}},
      {0, kMax, SizeUnit::Auto, {"+" + format_size(kMax, SizeUnit::Auto), ChangeKind::Grew}},
      {kMax, 0, SizeUnit::Auto, {"\xE2\x88\x92" + format_size(kMax, SizeUnit::Auto), ChangeKind::Shrank}},
  };
  for (const Case& c : cases) {
    ComparisonRow row{0, c.before, c.now, 1, 2};
    EXPECT_EQ(difference_text(row, c.unit), c.expected) << c.before << " -> " << c.now;
  }
  // The file counts are shown as before and after, with thousands separated by dots.
  EXPECT_EQ(files_change_text(ComparisonRow{0, 0, 0, 1234, 1250}), "1.234 \xE2\x86\x92 1.250");
}

TEST(StatsRowsTest, OwnerTotalsOrderUnreadableAndCancel) {
  const std::vector<OwnerWorkItem> items{
      {"/a", 10, 100}, {"/b", 20, 50}, {"/gone", 5, 50}, {"/c", 1, 100}, {"/d", 1, 50}};
  const OwnerNameLookup lookup = [](const std::string& path) -> std::optional<std::string> {
    if (path == "/gone") return std::nullopt;
    if (path == "/b" || path == "/d") return "bruno";
    return "ana";
  };
  std::atomic<bool> cancel{false};
  std::atomic<uint64_t> progress{0};
  const auto totals = compute_owner_totals(items, lookup, cancel, progress);
  ASSERT_TRUE(totals);
  EXPECT_EQ(*totals, (std::vector<OwnerTotal>{{"ana", {11, 200, 2}}, {"bruno", {21, 100, 2}},
                                              {"Não identificado", {5, 50, 1}}}));
  // Progress counts one per item looked up, failed lookups included.
  EXPECT_EQ(progress.load(), 5u);

  // A lookup that raises the flag on its second file: nothing comes back,
  // and the counter stops where the job stopped.
  std::atomic<uint64_t> stopped_at{0};
  int calls = 0;
  const OwnerNameLookup stopping = [&](const std::string&) -> std::optional<std::string> {
    if (++calls == 2) cancel.store(true);
    return "ana";
  };
  EXPECT_FALSE(compute_owner_totals(items, stopping, cancel, stopped_at));
  // Once cancel is raised during the second lookup, the whole result is dropped and progress stops
  // at 2.
  EXPECT_EQ(stopped_at.load(), 2u);
}

TEST(StatsRowsTest, OwnersJobSendsOnceOrNothing) {
  const SharedTree items = make_shared_tree(build_tree({{"a", 1}}).tree);
  const OwnerNameLookup lookup = [](const std::string&) { return std::optional<std::string>("ana"); };
  {
    auto [sender, receiver] = make_channel<std::vector<OwnerTotal>>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto progress = std::make_shared<std::atomic<uint64_t>>(0);
    std::thread job([&, sender = std::move(sender)] {
      // The sender was moved into the thread's lambda, so after join no sender is left and the
      // receiver reports the channel as disconnected.
      run_owners_job(testing::AccessFor(items), NodeId{0}, lookup, cancel, progress, sender, RepaintHandle{});
    });
    job.join();
    auto message = receiver.try_receive();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->size(), 1u);
    EXPECT_FALSE(receiver.try_receive());
    EXPECT_TRUE(receiver.disconnected());
  }
  {
    auto [sender, receiver] = make_channel<std::vector<OwnerTotal>>();
    // Cancel is already set before the job starts, so it sends nothing and advances no progress.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    auto progress = std::make_shared<std::atomic<uint64_t>>(0);
    std::thread job([&, sender = std::move(sender)] {
      run_owners_job(testing::AccessFor(items), NodeId{0}, lookup, cancel, progress, sender, RepaintHandle{});
    });
    job.join();
    EXPECT_FALSE(receiver.try_receive()) << "a stopped job sends nothing";
    EXPECT_EQ(progress->load(), 0u);
  }
  {
    // A lookup that throws: a failure sends nothing, never an empty list.
    auto [sender, receiver] = make_channel<std::vector<OwnerTotal>>();
    const OwnerNameLookup failing = [](const std::string&) -> std::optional<std::string> {
      throw std::runtime_error("falha");
    };
    std::thread job([&, sender = std::move(sender)] {
      run_owners_job(testing::AccessFor(items), NodeId{0}, failing, new_cancel_flag(),
                     std::make_shared<std::atomic<uint64_t>>(0), sender, RepaintHandle{});
    });
    job.join();
    EXPECT_FALSE(receiver.try_receive());
  }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The owners job walks in slices, letting the lock go between them: the
// slices add up to the walk in one go, and what is removed between two
// slices is skipped.
TEST(StatsRowsTest, OwnerItemsComeInSlicesThatSkipWhatWasRemovedMeanwhile) {
  auto built = testing::build_tree(
      {{"a/b/c.txt", 3}, {"a/d.txt", 4}, {"e.txt", 5}, {"f/", 0}, {"a/b/g/h.bin", 6}, {"z/y/x.bin", 7}});
  // "f/" is an empty folder, so only the five files become items.
  const auto whole = collect_owner_items(built.tree, 0);
  ASSERT_EQ(whole.size(), 5u);
  for (size_t slice : {size_t{1}, size_t{2}, size_t{4}}) {
    OwnerItemWalk walk(0);
    std::vector<OwnerWorkItem> items;
    size_t calls = 0;
    // next appends up to slice items and returns whether more remain; calls counts every call,
    // including the last.
    for (bool more = true; more; ++calls) more = walk.next(built.tree, slice, items);
    ASSERT_EQ(items.size(), whole.size()) << slice;
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].path, whole[i].path) << slice;
    EXPECT_GE(calls, whole.size() / slice) << slice;
  }

  // After one slice "a" goes (a refresh, the trash): its files still pending are not listed.
  OwnerItemWalk walk(0);
  std::vector<OwnerWorkItem> items;
  ASSERT_TRUE(walk.next(built.tree, 1, items));
  // "a" is removed between two slices of the same walk, while the walk is still in progress.
  remove_node(built.tree, built.id("a"));
  while (walk.next(built.tree, 1, items)) {
  }
  // Paths are rooted at the tree's "/r" root. Nothing under "a" may be listed, while e.txt,
  // outside it, still must be.
  for (const OwnerWorkItem& item : items) EXPECT_FALSE(item.path.starts_with("/r/a/")) << item.path;
  EXPECT_TRUE(std::ranges::any_of(items, [](const OwnerWorkItem& i) { return i.path == "/r/e.txt"; }));
}

TEST(StatsRowsTest, OwnerItemsFollowTheFileVisitWithTheirFullPaths) {
  auto built = testing::build_tree({{"a/b/c.txt", 3}, {"a/d.txt", 4}, {"e.txt", 5}, {"f/", 0}, {"a/b/g/h.bin", 6}});
  std::vector<OwnerWorkItem> expected;
  visit_files(built.tree, 0, [&](NodeId id) {
    expected.push_back({node_path(built.tree, id), built.tree.size(id), built.tree.allocated(id)});
  });
  const auto items = collect_owner_items(built.tree, 0);
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].path, expected[i].path);
    EXPECT_EQ(items[i].size, expected[i].size);
  }
  // Starting at "a/b" yields c.txt and g/h.bin; starting at a file yields just that file.
  EXPECT_EQ(collect_owner_items(built.tree, built.id("a/b")).size(), 2u);
  const auto one = collect_owner_items(built.tree, built.id("e.txt"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].path, "/r/e.txt");

  // A name that is not UTF-8 is reached by its raw bytes.
  Tree raw("/r");
  ScanEntry bad;
  bad.name = "x\xFFy";
  bad.size = 1;
  add_scanned_children(raw, 0, {bad});
  // The name's bytes are copied into the path unchanged, with no UTF-8 conversion.
  EXPECT_EQ(collect_owner_items(raw, 0).at(0).path, "/r/x\xFFy");
}

}  // namespace
}  // namespace tarnwick
