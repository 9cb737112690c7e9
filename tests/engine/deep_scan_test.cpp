// Folder chains thousands of levels deep: paths far over PATH_MAX, read by
// the scan, the refresh and the duplicate search.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "desktop/listing_seam.h"
#include "engine/duplicates.h"
#include "engine/refresh.h"
#include "engine/scan.h"
#include "support/child_process.h"
#include "support/folder_chain.h"
#include "support/sanitized.h"
#include "support/temp_tree.h"
#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using testing::HookGuard;
using testing::ListingHooks;
using testing::TempTree;

using Totals = testing::NodeTotals;
using testing::totals_of;

// What find(1) counts below a folder (the folder itself left out).
Totals find_totals(const std::string& root) {
  Totals t;
  const testing::ProgramRun run = testing::run_program({"find", root, "-mindepth", "1", "-printf", "%y %s %b\n"});
  std::istringstream lines(run.output);
  char kind;
  unsigned long long size, blocks;
  while (lines >> kind >> size >> blocks) {
    if (kind == 'd') {
      ++t.folders;
    } else {
      ++t.files;
      t.size += size;
      t.allocated += blocks * 512;
    }
  }
  return t;
}

NodeId node_at_level(const Tree& t, int level) {
  NodeId id = 0;
  for (int i = 0; i < level && id != kNoNode; ++i) id = testing::child_named(t, id, "d");
  return id;
}

int open_descriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

class DeepChain : public ::testing::Test {
 protected:
  // Under a sanitizer a shorter chain, still far deeper than PATH_MAX.
  static constexpr int kLevels = testing::kSanitized ? 3000 : 8000;
  static constexpr int kRefreshedLevel = kLevels - kLevels / 8;
  static void SetUpTestSuite() {
    root_ = new TempTree;
    ASSERT_TRUE(testing::make_folder_chain(root_->root(), kLevels));
    const std::string bottom = testing::chain_level_path(root_->root(), kLevels);
    const std::string copy(5000, 'c');
    for (const char* name : {"/par_a.bin", "/par_b.bin"}) {
      auto fd = open_path(bottom + name, O_WRONLY | O_CREAT, 0644);
      ASSERT_TRUE(fd);
      ASSERT_EQ(::write(fd->get(), copy.data(), copy.size()), static_cast<ssize_t>(copy.size()));
    }
  }
  static void TearDownTestSuite() {
    testing::remove_deep_tree(root_->root());
    delete root_;
  }
  static TempTree* root_;
};
TempTree* DeepChain::root_ = nullptr;

TEST_F(DeepChain, ScanRefreshAndDuplicatesReachTheBottom) {
  const int descriptors = open_descriptors();
  ScanControl control;
  const Tree t = scan_tree(root_->root(), {}, control);
  EXPECT_EQ(open_descriptors(), descriptors);  // every folder handle was given back
  EXPECT_EQ(t.error_count(), 0u);
  EXPECT_EQ(totals_of(t, 0), find_totals(root_->root()));
  EXPECT_EQ(t.folders(0), static_cast<uint64_t>(kLevels));

  // A refresh deep in the chain gives what the full scan saw there.
  const NodeId level = node_at_level(t, kRefreshedLevel);
  ASSERT_NE(level, kNoNode);
  const std::string path = node_path(t, level);
  ASSERT_GT(path.size(), static_cast<size_t>(PATH_MAX));
  ASSERT_EQ(path, testing::chain_level_path(root_->root(), kRefreshedLevel));
  for (const bool shallow : {false, true}) {
    std::optional<std::unordered_set<std::string>> known;
    if (shallow) known = std::unordered_set<std::string>{"d"};
    auto outcome = run_folder_rescan(path, known, {}, control);
    auto* rescanned = std::get_if<RefreshRescanned>(&outcome);
    ASSERT_NE(rescanned, nullptr);
    if (!shallow) EXPECT_EQ(totals_of(rescanned->tree, 0), totals_of(t, level));
    else EXPECT_EQ(rescanned->tree.files(0), 1u);
  }

  // The pair at the bottom is found by content; the files of the levels
  // share one size and differ, so every one of them is read.
  DuplicateProgress progress;
  const auto groups = find_duplicates(collect_duplicate_candidates(t, 0, 0), DuplicateCriterion::content, progress);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].entries.size(), 2u);
  const std::string bottom = testing::chain_level_path(root_->root(), kLevels);
  EXPECT_EQ(groups[0].entries[0].path, bottom + "/par_a.bin");
  EXPECT_EQ(groups[0].entries[1].path, bottom + "/par_b.bin");
  EXPECT_EQ(progress.unreadable.load(), 0u);
  EXPECT_EQ(progress.processed.load(), static_cast<uint64_t>(kLevels) + 2);
  EXPECT_EQ(open_descriptors(), descriptors);
}

// A folder swapped for a link while the scan runs is never followed: not the
// folder being opened, and not a folder above folders still waiting.
TEST(DeepScanTest, FolderSwappedForALinkMidScanIsNotFollowed) {
  struct Case {
    const char* what;
    int swapped;       // level replaced by a link ...
    int when_opening;  // ... when this level is opened
    bool unreadable;   // the swapped level ends unreadable
  };
  const Case cases[] = {
      {"the folder being opened", 20, 20, true},
      {"a folder above the one being opened", 10, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree d;
    const std::string chain = d.dir("cadeia"), decoy = d.dir("isca");
    ASSERT_TRUE(testing::make_folder_chain(chain, 40));
    ASSERT_TRUE(testing::make_folder_chain(decoy, 40, 24));
    const Totals before = find_totals(chain);
    const std::string swapped = testing::chain_level_path(chain, c.swapped);
    const std::string trigger = testing::chain_level_path(chain, c.when_opening);
    const std::string target = testing::chain_level_path(decoy, c.swapped);
    auto done = std::make_shared<std::atomic<bool>>(false);
    HookGuard guard(ListingHooks{.open = [=](int dirfd, const char* name, int flags) {
      if (testing::opened_path(dirfd, name) == trigger && !done->exchange(true)) {
        ::rename(swapped.c_str(), (swapped + "_real").c_str());
        ::symlink(target.c_str(), swapped.c_str());
      }
      return ::openat(dirfd, name, flags);
    }});
    ScanControl control;
    const Tree t = scan_tree(chain, {}, control, {4, &testing::hooked_listing_ops()});
    ASSERT_TRUE(done->load());
    EXPECT_EQ(check_tree(t), "");
    // Every file found is one of the chain's own (the decoy's are larger).
    const NodeId level = node_at_level(t, c.swapped);
    ASSERT_NE(level, kNoNode);
    if (c.unreadable) {
      EXPECT_TRUE(t.flags(level) & kUnreadable);
      EXPECT_EQ(t.files(0), static_cast<uint64_t>(c.swapped - 1));
      EXPECT_EQ(t.size(0), 16u * (c.swapped - 1));
      EXPECT_EQ(t.error_count(), 1u);
    } else {
      EXPECT_EQ(t.error_count(), 0u);
      EXPECT_EQ(t.files(0), 40u);
      // The levels below were read in the real folders, now under "d_real".
      EXPECT_EQ(totals_of(t, 0), before);
    }
    EXPECT_EQ(node_at_level(t, 41), kNoNode);
  }
}

// Folder totals while a scan runs and when it ends. A tree shallower than
// the levels where totals wait is exact at every moment; a deeper one shows
// at least its upper levels' totals, and every folder's totals are exact
// once the pool has returned, whether it read everything or was stopped.
TEST(DeepScanTest, TotalsAreCurrentWhileScanningAndExactAtTheEnd) {
  struct Case {
    const char* what;
    int levels;
    bool side_folders;
    int looked_at;  // the tree is read when this level is opened ...
    bool stop;      // ... and the scan is stopped there
  };
  const int eager = static_cast<int>(kEagerLevels);
  const Case cases[] = {
      {"shallower than the waiting levels", eager - 1, true, eager - 2, false},
      {"a deep chain with a folder beside every level", 5 * eager, true, 4 * eager, false},
      {"a deep chain stopped midway", 5 * eager, false, 3 * eager + 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree d;
    const std::string chain = d.dir("cadeia");
    ASSERT_TRUE(testing::make_folder_chain(chain, c.levels, 16, c.side_folders));
    SharedTree tree = make_shared_tree(new_tree(chain));
    ScanControl control;
    const std::string trigger = testing::chain_level_path(chain, c.looked_at);
    auto seen = std::make_shared<std::atomic<int>>(0);  // 1: looked, 2: and it was as expected
    HookGuard guard(ListingHooks{.open = [=, &tree, &control](int dirfd, const char* name, int flags) {
      if (testing::opened_path(dirfd, name) == trigger && seen->load() == 0) {
        auto t = tree->read();
        const uint64_t files = t->files(0);
        bool good = files >= static_cast<uint64_t>(std::min(c.looked_at, eager) - 1) &&
                    files < static_cast<uint64_t>(c.looked_at);
        if (c.levels < eager) good = good && check_tree(*t).empty();
        seen->store(good ? 2 : 1);
        if (c.stop) control.cancel = true;
      }
      return ::openat(dirfd, name, flags);
    }});
    ScanFilter filter = build_scan_filter({});
    run_scan_workers({{0, chain}}, tree, control, filter, {4, &testing::hooked_listing_ops()});
    EXPECT_EQ(seen->load(), 2);
    const auto t = tree->read();
    EXPECT_EQ(check_tree(*t), "");
    if (c.stop) {
      EXPECT_GT(t->files(0), static_cast<uint64_t>(c.looked_at - 2));
      EXPECT_LT(t->files(0), static_cast<uint64_t>(c.levels));
    } else {
      EXPECT_EQ(totals_of(*t, 0), find_totals(chain));
    }
  }
}

// A chain whose every level also holds a side folder keeps a handle open for
// each level whose side folder still waits; the scan keeps their number
// bounded and still reads everything with few descriptors to spare.
TEST(DeepScanTest, HandlesStayBoundedInAWideDeepTree) {
  TempTree d;
  ASSERT_TRUE(testing::make_folder_chain(d.root(), 600, 16, /*side_folders=*/true));
  EXPECT_TRUE(testing::child_succeeds([&] {
    const rlimit low{kMaxAnchoredFolders + 64, kMaxAnchoredFolders + 64};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return false;
    ScanControl control;
    const Tree t = scan_tree(d.root(), {}, control, {8, nullptr});
    return t.error_count() == 0 && t.folders(0) == 1200 && t.files(0) == 600;
  }));
  testing::remove_deep_tree(d.root());
  ::mkdir(d.root().c_str(), 0755);
}

// getdents64 with the chain's folder "d" moved to the end of its batch. The
// scan takes a listing's last sub-folder first, so every level's side folder
// then waits, holding its level's handle, while the chain goes on down.
long read_with_chain_last(int fd, void* buffer, size_t size) {
  const long got = system_listing_ops().read_batch(fd, buffer, size);
  if (got <= 0) return got;
  char* const records = static_cast<char*>(buffer);
  std::string chain, others;
  for (long at = 0; at < got;) {
    const auto* record = reinterpret_cast<const dirent64*>(records + at);
    (std::strcmp(record->d_name, "d") == 0 ? chain : others).append(records + at, record->d_reclen);
    at += record->d_reclen;
  }
  others += chain;
  std::memcpy(records, others.data(), others.size());
  return got;
}

// Past the handles the scan keeps open, sub-folders are opened by several
// names at once below a folder further up. When that call is refused as a
// whole (a sandbox that forbids it, a system without it, flags it does not
// know), folders are reached one name at a time instead: everything is read,
// and the refused call is not tried again.
TEST(DeepScanTest, ARefusedMultiNameOpenFallsBackToOneNameAtATime) {
  TempTree d;
  const int levels = kMaxAnchoredFolders + 72;
  ASSERT_TRUE(testing::make_folder_chain(d.root(), levels, 16, /*side_folders=*/true));
  const Totals expected = find_totals(d.root());
  ASSERT_EQ(expected.folders, 2u * levels);
  for (const int refusal : {EPERM, ENOSYS, EINVAL}) {
    SCOPED_TRACE(std::strerror(refusal));
    auto calls = std::make_shared<std::atomic<int>>(0);
    HookGuard guard(ListingHooks{.read = read_with_chain_last,
                                 .open_below = [=](int, const char*, struct open_how*, size_t) -> long {
                                   calls->fetch_add(1);
                                   errno = refusal;
                                   return -1;
                                 }});
    const auto ops = testing::fresh_hooked_listing_ops();
    ScanControl control;
    const Tree t = scan_tree(d.root(), {}, control, {1, ops.get()});  // one worker: a known order
    EXPECT_EQ(t.error_count(), 0u) << (t.errors().empty() ? "" : t.errors()[0]);
    EXPECT_EQ(totals_of(t, 0), expected);
    EXPECT_TRUE(ops->open_below_refused.load());
    EXPECT_EQ(calls->load(), 1);
  }
}

}  // namespace
}  // namespace tarnwick
