// The Detalhes rows of a large folder, sorted by a job: the job's order is
// the row comparison's, the old order stays until the new one is taken in,
// a newer request replaces the job, and a tree changed meanwhile never
// leaves a dead id in the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "support/entries.h"
#include "support/tree_access.h"
#include "ui/jobs/sort_job.h"
#include "ui/panels/status_bar.h"
#include "ui/state/app_state.h"
#include "ui/ui_support.h"
#include "ui/views/view_memo.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using C = ListColumn;

// One folder of `files` files and 40 folders (some holding files of their
// own, so the counts differ), with ties in every column: names equal but
// for their case, sizes and times from a few values, names that are not
// UTF-8 beside names that their stand-in character would order otherwise.
Tree large_folder(size_t files) {
  std::mt19937_64 rng(45);
  const char* const stems[] = {"Relatorio-anual-2024-", "relatorio-anual-2024-", "ébano", "Ébano", "a", "a b", "z",
                               "foto\xff", "foto\xF0\x9F\x98\x80"};
  std::vector<ScanEntry> entries;
  for (size_t i = 0; i < files; ++i) {
    ScanEntry e;
    // Unique in the folder, as names are; every seventh pair equal but for its case.
    e.name = std::string(stems[rng() % std::size(stems)]) + std::to_string(rng() % 40) + "#" + std::to_string(i);
    if (i % 7 == 0) e.name = (i % 14 ? "Dup-" : "dup-") + std::to_string(i / 14);
    e.size = (rng() % 4) * 1000;
    e.allocated = (rng() % 3) * 4096;
    e.modified = static_cast<int64_t>(rng() % 5) - 2;
    e.accessed = static_cast<int64_t>(rng() % 3);
    e.flags = static_cast<NodeFlags>(rng() % 4 == 0 ? kHidden : rng() % 5 == 0 ? kCompressed : 0);
    entries.push_back(std::move(e));
  }
  for (int i = 0; i < 40; ++i)
    entries.push_back(testing::entry("pasta " + std::to_string(i % 20) + (i < 20 ? "" : "B"), 0, kFolder));
  Tree tree("/r");
  const std::vector<NodeId> children = add_scanned_children(tree, 0, std::move(entries));
  for (size_t i = files; i < children.size(); i += 3) {
    std::vector<ScanEntry> inner;
    for (size_t k = 0; k < (i % 4); ++k) inner.push_back(testing::entry("f" + std::to_string(k), 100 * k));
    if (i % 2) inner.push_back(testing::entry("sub", 0, kFolder));
    add_scanned_children(tree, children[i], std::move(inner));
  }
  return tree;
}

// The order the list defines: every pair of rows put by the row comparison.
std::vector<NodeId> compared_order(const Tree& tree, const DetailRowsKey& key) {
  std::vector<NodeId> ids = detail_listing(tree, key.folder, key.files_only);
  if (key.sort.direction == kNoSorting) return ids;
  SortContext context{key.sort.column, key.sort.direction == kDescending, {}};
  std::vector<SortRow> rows = make_sort_rows(tree, ids, key.metric, context);
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const SortRow& a, const SortRow& b) { return compare_rows(context, a, b); });
  for (size_t i = 0; i < rows.size(); ++i) ids[i] = rows[i].id;
  return ids;
}

std::vector<NodeId> compared_order(const SharedTree& shared, const DetailRowsKey& key) {
  const auto locked = shared->read();
  return compared_order(*locked, key);
}

TEST(DetailSortJobTest, TheJobsOrderIsTheRowComparisonsInEveryColumnDirectionAndMetric) {
  const SharedTree shared = make_shared_tree(large_folder(3000));
  for (size_t c = 0; c < kListColumnCount; ++c) {
    for (uint8_t direction : {kAscending, kDescending, kNoSorting}) {
      for (SizeMetric metric : {SizeMetric::Tamanho, SizeMetric::Arquivos, SizeMetric::Porcentagem}) {
        for (bool files_only : {false, true}) {
          const DetailRowsKey key{0, files_only, {direction, static_cast<C>(c)}, metric};
          const std::atomic<bool> cancel{false};
          auto [sender, receiver] = make_channel<DetailSortResult>();
          run_detail_sort_job(testing::AccessFor(shared), key, cancel, sender, RepaintHandle{});
          std::optional<DetailSortResult> result = receiver.try_receive();
          ASSERT_TRUE(result);
          const std::vector<NodeId> expected = compared_order(shared, key);
          EXPECT_EQ(result->rows, expected) << header_caption(key.sort, key.sort.column) << " direction "
                                            << int{direction} << " metric " << static_cast<int>(metric)
                                            << " files only " << files_only;
          EXPECT_EQ(result->rows.size(), files_only ? 3000u : 3040u);
          // The frame's own sort of a small listing takes the same road.
          const auto locked = shared->read();
          EXPECT_EQ(build_detail_rows(*locked, 0, files_only, key.sort, metric), expected);
        }
      }
    }
  }
  // A raised flag sends nothing; a folder gone sends no rows.
  const std::atomic<bool> raised{true};
  auto [sender, receiver] = make_channel<DetailSortResult>();
  run_detail_sort_job(testing::AccessFor(shared), {0, false, {kAscending, C::Nome}, SizeMetric::Alocado}, raised,
                      sender, RepaintHandle{});
  EXPECT_FALSE(receiver.try_receive());
  remove_node(*shared->write(), 3001);
  const std::atomic<bool> lowered{false};
  run_detail_sort_job(testing::AccessFor(shared), {3001, false, {kAscending, C::Nome}, SizeMetric::Alocado}, lowered,
                      sender, RepaintHandle{});
  std::optional<DetailSortResult> gone = receiver.try_receive();
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->rows.empty());
}

// Once the lock is let go a refresh may put another tree in the analysis's
// place and free the old one: keys gathered before sort as they were
// gathered, from nothing of the tree.
TEST(DetailSortJobTest, GatheredKeysOutliveTheTreeTheyCameFrom) {
  const SharedTree shared = make_shared_tree(large_folder(3000));
  for (const C column : {C::Nome, C::Pasta}) {
    for (const uint8_t direction : {kAscending, kDescending}) {
      const DetailRowsKey key{0, false, {direction, column}, SizeMetric::Alocado};
      const std::vector<NodeId> expected = compared_order(shared, key);
      SortKeys keys;
      {
        const auto locked = shared->write();
        keys = gather_sort_keys(*locked, detail_listing(*locked, 0, false), key.sort, key.metric);
        Tree old = std::move(*locked);  // as the merged refresh swaps: the old tree goes
        *locked = large_folder(10);
      }
      EXPECT_EQ(sort_gathered(std::move(keys)), expected) << header_caption(key.sort, column);
      *shared->write() = large_folder(3000);
    }
  }
}

// The window's side, driven without drawing: the test holds the tree's
// write lock while it asks, so the job waits for it and cannot end early.
class DetailRowsTest : public ::testing::Test {
 protected:
  DetailRowsTest() {
    state.analysis = testing::open_tree(large_folder(kRowsSortedInFrame + 500));
    state.view = ViewTab::Detalhes;
    state.repaint = RepaintHandle([this] { ++wakes; });
  }
  // A job still running asks for no frame once the test is gone.
  ~DetailRowsTest() override { state.repaint.disconnect(); }
  const SharedTree& shared() { return state.analysis->tree; }
  DetailRowsKey key(ListSort sort) const { return {0, false, sort, SizeMetric::Alocado}; }
  bool update(const Tree& tree, ListSort sort) { return update_detail_rows(state, shared(), tree, key(sort), false); }
  // Asks under the read lock until no job is pending, at most 20 s.
  bool settle(ListSort sort) {
    for (const auto limit = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < limit;) {
      {
        const auto locked = shared()->read();
        update(*locked, sort);
      }
      if (!state.jobs.find<DetailSortJob>()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  std::atomic<int> wakes{0};  // frames asked for, by the jobs and by the window
  AppState state;
  const ListSort by_alocado{kDescending, C::Alocado};
  const ListSort by_name{kAscending, C::Nome};
  const ListSort by_size{kDescending, C::Tamanho};
};

TEST_F(DetailRowsTest, TheOldOrderStaysUntilTheNewestRequestsRowsAreTakenInInOneStep) {
  {
    // A listing of another folder has no rows to show until its job ends.
    const auto locked = shared()->write();
    EXPECT_FALSE(update(*locked, by_alocado));
    EXPECT_TRUE(state.jobs.find<DetailSortJob>());
  }
  ASSERT_TRUE(settle(by_alocado));
  const std::vector<NodeId> by_alocado_rows = compared_order(shared(), key(by_alocado));
  EXPECT_EQ(state.views.detail_rows_cache.rows, by_alocado_rows);
  EXPECT_EQ(state.views.detail_rows_cache.sort, by_alocado);
  const uint64_t build = state.views.detail_rows_cache.build;
  {
    const auto locked = shared()->write();
    EXPECT_TRUE(update(*locked, by_name));
    const std::shared_ptr<std::atomic<bool>> name_flag = state.jobs.find<DetailSortJob>()->thread().cancel_flag();
    // The rows and their order are the old ones while the job waits.
    EXPECT_EQ(state.views.detail_rows_cache.rows, by_alocado_rows);
    EXPECT_EQ(state.views.detail_rows_cache.sort, by_alocado);
    EXPECT_EQ(state.views.detail_rows_cache.build, build);
    // Asked again for the same order: the same job goes on.
    EXPECT_TRUE(update(*locked, by_name));
    EXPECT_FALSE(name_flag->load());
    // A newer order replaces it: its flag is raised, its rows never shown.
    EXPECT_TRUE(update(*locked, by_size));
    EXPECT_TRUE(name_flag->load());
    EXPECT_EQ(state.views.detail_rows_cache.rows, by_alocado_rows);
  }
  ASSERT_TRUE(settle(by_size));
  EXPECT_EQ(state.views.detail_rows_cache.rows, compared_order(shared(), key(by_size)));
  EXPECT_EQ(state.views.detail_rows_cache.sort, by_size);
  EXPECT_EQ(state.views.detail_rows_cache.build, build + 1) << "taken in once";

  // Asked back for the order shown while a job runs: the job is dropped.
  {
    const auto locked = shared()->write();
    EXPECT_TRUE(update(*locked, by_name));
    const std::shared_ptr<std::atomic<bool>> flag = state.jobs.find<DetailSortJob>()->thread().cancel_flag();
    EXPECT_TRUE(update(*locked, by_size));
    EXPECT_FALSE(state.jobs.find<DetailSortJob>());
    EXPECT_TRUE(flag->load());
  }

  // A folder of few entries is sorted in the frame, without a job.
  {
    const auto locked = shared()->read();
    EXPECT_TRUE(update_detail_rows(state, shared(), *locked, {3000, false, by_name, SizeMetric::Alocado}, false));
    EXPECT_FALSE(state.jobs.find<DetailSortJob>());
    EXPECT_EQ(state.views.detail_rows_cache.rows, compared_order(*locked, {3000, false, by_name, SizeMetric::Alocado}));
  }
}

TEST_F(DetailRowsTest, ATreeChangedMeanwhileLeavesNoDeadIdAndIsSortedAgain) {
  ASSERT_TRUE(settle(by_alocado));
  const std::vector<NodeId> before = state.views.detail_rows_cache.rows;
  const NodeId gone = before[10];
  {
    const auto locked = shared()->write();
    EXPECT_TRUE(update(*locked, by_name));
    const std::shared_ptr<std::atomic<bool>> flag = state.jobs.find<DetailSortJob>()->thread().cancel_flag();
    remove_node(*locked, gone);
    // The job read nothing yet, but it was asked of the tree before: it is
    // replaced, and the rows shown lose the dead id at once.
    EXPECT_TRUE(update(*locked, by_name));
    EXPECT_TRUE(flag->load());
    std::vector<NodeId> expected = before;
    std::erase(expected, gone);
    EXPECT_EQ(state.views.detail_rows_cache.rows, expected);
  }
  ASSERT_TRUE(settle(by_name));
  EXPECT_EQ(state.views.detail_rows_cache.rows, compared_order(shared(), key(by_name)));
  EXPECT_EQ(std::count(state.views.detail_rows_cache.rows.begin(), state.views.detail_rows_cache.rows.end(), gone), 0);
}

// Rows a job sent from a tree that has changed since: dropped when the scan
// has ended; while it runs they may lag, as the memo does, but a dead id is
// left out. A job that ends without rows leaves the sort to the frame.
TEST_F(DetailRowsTest, ARowsMessageOfAnOlderTreeAndAFailedJob) {
  ASSERT_TRUE(settle(by_alocado));
  const std::vector<NodeId> shown = state.views.detail_rows_cache.rows;
  const NodeId gone = shown[3];
  uint64_t old_generation = 0;
  {
    const auto locked = shared()->write();
    old_generation = locked->generation();
    remove_node(*locked, gone);
  }
  struct Case {
    bool scanning;
    bool fails;
  };
  // A job a case left behind asks for its frame when its thread ends: the
  // next case counts its own only.
  std::optional<JobEnd> earlier;
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(::testing::Message() << "scanning " << c.scanning << " fails " << c.fails);
    if (earlier) {
      ASSERT_TRUE(earlier->wait_until(std::chrono::steady_clock::now() + 20s));
    }
    earlier.reset();
    state.views.detail_rows_cache.rows = shown;
    state.views.detail_rows_cache.sort = by_alocado;
    state.views.detail_rows_cache.checked_generation = old_generation;
    state.views.detail_rows_cache.generation = old_generation;
    auto [sender, receiver] = make_channel<DetailSortResult>();
    auto flag = std::make_shared<std::atomic<bool>>(false);
    state.jobs.add(std::make_unique<DetailSortJob>(testing::fed_job(std::move(receiver), flag), key(by_name),
                                                   old_generation, MemoClock::time_point{}));
    {
      auto doomed = std::move(sender);  // the job's sender goes when the job ends
      if (!c.fails) doomed.send({old_generation, std::vector<NodeId>(shown.rbegin(), shown.rend())});
    }
    const auto locked = shared()->write();
    wakes = 0;
    EXPECT_TRUE(update_detail_rows(state, shared(), *locked, key(by_name), c.scanning));
    EXPECT_EQ(wakes.load(), 1) << "a frame more, for the status bar drawn before the list";
    const DetailRowsCache& cache = state.views.detail_rows_cache;
    EXPECT_EQ(std::count(cache.rows.begin(), cache.rows.end(), gone), 0);
    if (c.fails) {
      EXPECT_FALSE(state.jobs.find<DetailSortJob>());
      EXPECT_EQ(cache.rows, compared_order(*locked, key(by_name))) << "sorted in the frame";
    } else if (c.scanning) {
      std::vector<NodeId> lagging(shown.rbegin(), shown.rend());
      std::erase(lagging, gone);
      EXPECT_EQ(cache.rows, lagging);
      EXPECT_EQ(cache.sort, by_name);
      EXPECT_FALSE(state.jobs.find<DetailSortJob>());
    } else {
      EXPECT_EQ(cache.sort, by_alocado) << "the old rows stay";
      ASSERT_TRUE(state.jobs.find<DetailSortJob>()) << "and the order is asked again";
      EXPECT_EQ(state.jobs.find<DetailSortJob>()->generation, locked->generation());
    }
    if (const DetailSortJob* job = state.jobs.find<DetailSortJob>()) earlier = job->thread().end();
    state.jobs.drop<DetailSortJob>();
  }
}

TEST_F(DetailRowsTest, TheStatusBarSaysSoOnlyWhenASortTakesLongAfterTheScan) {
  const auto now = std::chrono::steady_clock::now();
  auto [sender, receiver] = make_channel<DetailSortResult>();
  state.jobs.add(std::make_unique<DetailSortJob>(testing::fed_job(std::move(receiver)), key(by_name), 0, now));
  auto has_note = [&](std::chrono::steady_clock::time_point at) {
    const auto locked = shared()->read();
    const std::vector<StatusItem> items = status_bar_items(state, &*locked, at);
    return std::any_of(items.begin(), items.end(), [](const StatusItem& i) { return i.text == "Ordenando a lista…"; });
  };
  EXPECT_FALSE(has_note(now + 100ms));
  EXPECT_TRUE(has_note(now + 300ms));
  state.analysis->control->done.store(false);
  EXPECT_FALSE(has_note(now + 300ms)) << "a running scan sorts every moment";
  state.analysis->control->done.store(true);
  state.view = ViewTab::Grafico;
  EXPECT_FALSE(has_note(now + 300ms));
}

}  // namespace
}  // namespace tarnwick
