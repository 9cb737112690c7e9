#include "refresh.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "listing_seam.h"
#include "support/child_process.h"
#include "support/refresh_cases.h"
#include "support/temp_tree.h"
#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using testing::child_named;
using testing::folder_totals;
using testing::HookGuard;
using testing::ListingHooks;
using testing::TempTree;

Tree scan(const std::string& root, const PoolSettings& settings = {}) {
  ScanControl control;
  return scan_tree(root, {}, control, settings);
}

// Refreshes node `id` of `main` (deep, or shallow with its current
// sub-folders) and applies the result; false when it was not Rescanned.
// The same result is also merged ahead, whatever its size, into a copy of
// `main`: that copy must come out as `main` does, node for node.
bool refresh(Tree& main, NodeId id, bool shallow, const PoolSettings& settings = {}, const ScanOptions& options = {}) {
  ScanControl control;
  std::optional<std::unordered_set<std::string>> names;
  if (shallow) names = known_subfolders(main, id);  // as the window's job step chooses them
  RefreshOutcome outcome = run_folder_rescan(node_path(main, id), names, options, control, settings);
  auto* rescanned = std::get_if<RefreshRescanned>(&outcome);
  if (!rescanned) return false;
  const LockedTree shared(main.copy());
  RefreshOutcome ahead = RefreshRescanned{rescanned->tree.copy(), rescanned->kept_folders};
  merge_ahead(ahead, shared, id, control.cancel, 0);
  apply_folder_rescan(main, id, rescanned->tree, rescanned->kept_folders);
  const auto* merged = std::get_if<RefreshMerged>(&ahead);
  EXPECT_TRUE(merged) << "not merged ahead";
  if (merged) {
    EXPECT_EQ(merged->base_generation, shared.read()->generation());
    EXPECT_EQ(testing::first_difference(merged->tree, main), "") << "merged ahead";
  }
  return true;
}

// root: top.txt(1) docs/{r.pdf(100) deep/x(10)}
struct Fixture {
  TempTree d;
  Tree main{""};
  NodeId docs = kNoNode, deep = kNoNode;
  Fixture() {
    d.file_of_size("top.txt", 1);
    d.file_of_size("docs/r.pdf", 100);
    d.file_of_size("docs/deep/x", 10);
    main = scan(d.root());
    docs = child_named(main, 0, "docs");
    deep = child_named(main, docs, "deep");
  }
};

TEST(RefreshTest, FolderGoneOrReplaced) {
  Fixture f;
  f.d.dir("other");
  auto outcome_of = [&](const std::string& path) {
    ScanControl control;
    return run_folder_rescan(path, std::nullopt, {}, control);
  };
  f.d.remove("docs");
  EXPECT_TRUE(std::holds_alternative<RefreshFolderGone>(outcome_of(f.d.path("docs"))));
  f.d.symlink("docs", f.d.path("other"));  // a link of the same name in its place
  EXPECT_TRUE(std::holds_alternative<RefreshFolderGone>(outcome_of(f.d.path("docs"))));
  EXPECT_TRUE(std::holds_alternative<RefreshFolderGone>(outcome_of(f.d.path("top.txt"))));
  EXPECT_TRUE(std::holds_alternative<RefreshFolderGone>(outcome_of(f.d.path("top.txt/below"))));
}

TEST(RefreshTest, ShallowReadsOnlyNewSubFolders) {
  Fixture f;
  f.d.file_of_size("docs/new.txt", 7);
  f.d.file_of_size("docs/deep/unseen", 1000);  // a known sub-folder is not read again
  f.d.file_of_size("docs/novo/z", 3);
  f.d.file_of_size("docs/DEEP/y", 5);  // differs from a known name only by case: new
  const uint64_t generation = f.main.generation();
  ASSERT_TRUE(refresh(f.main, f.docs, /*shallow=*/true));
  EXPECT_EQ(check_tree(f.main), "");
  EXPECT_EQ(f.main.generation(), generation + 1);
  EXPECT_EQ(child_named(f.main, f.docs, "deep"), f.deep);
  EXPECT_EQ(f.main.files(f.deep), 1u);
  EXPECT_EQ(f.main.size(f.docs), 100u + 10 + 7 + 3 + 5);
  EXPECT_EQ(f.main.size(0), 1u + 100 + 10 + 7 + 3 + 5);
  EXPECT_EQ(f.main.files(0), 6u);
  const NodeId novo = child_named(f.main, f.docs, "novo");
  ASSERT_NE(novo, kNoNode);
  EXPECT_EQ(f.main.size(child_named(f.main, novo, "z")), 3u);
  EXPECT_EQ(f.main.files(child_named(f.main, f.docs, "DEEP")), 1u);
}

TEST(RefreshTest, DeepRefreshReplacesRenamedFile) {
  Fixture f;
  const NodeId old_pdf = child_named(f.main, f.docs, "r.pdf");
  ASSERT_EQ(::rename(f.d.path("docs/r.pdf").c_str(), f.d.path("docs/s.pdf").c_str()), 0);
  f.d.file_of_size("docs/deep/more", 4);
  ASSERT_TRUE(refresh(f.main, f.docs, /*shallow=*/false));
  EXPECT_EQ(check_tree(f.main), "");
  EXPECT_TRUE(f.main.flags(old_pdf) & kRemoved);
  const NodeId new_pdf = child_named(f.main, f.docs, "s.pdf");
  ASSERT_NE(new_pdf, kNoNode);
  EXPECT_NE(new_pdf, old_pdf);
  EXPECT_EQ(child_named(f.main, f.docs, "deep"), f.deep);
  EXPECT_EQ(f.main.size(f.deep), 14u);  // read again in full
  EXPECT_EQ(f.main.size(0), 115u);
}

// A file with several names: wherever the names lie, every folder refreshed
// deep or shallow keeps the totals a fresh scan gives, with hard links counted
// once (the file's space counted for one name only) and with them counted
// every time.
TEST(RefreshTest, HardLinkedFilesKeepTheTotalsOfAFreshScan) {
  struct Case {
    const char* what;
    std::vector<const char*> names;  // further names of x/a
    const char* made_after;          // one more, in a new folder made after the scan (read apart when shallow)
  };
  const Case cases[] = {
      {"the other names inside the folder", {"x/a2", "x/s/a3"}, nullptr},
      {"the other name outside", {"y/b"}, nullptr},
      {"inside and outside", {"x/s/a3", "y/b"}, nullptr},
      {"a new sub-folder holding one", {}, "x/novo/a4"},
      {"a new sub-folder holding one, one outside", {"y/b"}, "x/novo/a4"},
  };
  // One worker: every scan takes the folders in the same order and so
  // counts the same name, which makes the folders' totals comparable.
  const PoolSettings one_worker{1, nullptr};
  for (const Case& c : cases) {
    TempTree d;
    d.file_of_size("x/a", 200000);
    d.file_of_size("x/s/f", 10);
    d.file_of_size("y/f", 20);
    for (const char* name : c.names) d.hard_link(name, "x/a");
    const std::string made_after = c.made_after ? c.made_after : "";
    const std::string new_folder = made_after.substr(0, made_after.rfind('/') + 1);
    for (const bool once : {true, false}) {
      const ScanOptions options = make_scan_options({}, {}, once, true);
      if (c.made_after) {
        d.remove(new_folder);
        d.hard_link(made_after, "x/a");
      }
      const Tree fresh = scan_tree(d.root(), options, ScanControl{}, one_worker);
      const auto expected = folder_totals(fresh);
      const uint64_t file_space = testing::allocated_space(d.path("x/a"));
      ASSERT_GT(file_space, 0u);
      const size_t names = 1 + c.names.size() + (c.made_after ? 1 : 0);
      EXPECT_EQ(
          fresh.allocated(0) - testing::allocated_space(d.path("x/s/f")) - testing::allocated_space(d.path("y/f")),
          file_space * (once ? 1 : names))
          << c.what;
      for (const bool shallow : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (once ? ", counted once" : ", counted every time") +
                     (shallow ? ", shallow" : ", deep"));
        if (c.made_after) d.remove(new_folder);
        Tree main = scan_tree(d.root(), options, ScanControl{}, one_worker);
        if (c.made_after) {
          d.hard_link(made_after, "x/a");
        } else {
          ASSERT_EQ(folder_totals(main), expected);
        }
        for (const char* folder : {"x", "y", "x/s", "x", ""}) {
          const NodeId id = testing::node_at(main, folder);
          ASSERT_TRUE(refresh(main, id, shallow, one_worker, options)) << folder;
          EXPECT_EQ(check_tree(main), "") << folder;
          EXPECT_EQ(folder_totals(main), expected) << "after refreshing '" << folder << "'";
        }
      }
    }
  }
}

// Names of one file made, removed or moved since the scan, and links to
// folders that became folders and back: after each refresh, deep or
// shallow, with hard links counted once or every time, every folder's
// totals are those of a fresh scan with one worker (whose order decides
// which name carries a file's space), and the tree's invariants hold.
TEST(RefreshTest, EveryChangeLeavesTheTotalsOfAFreshScan) {
  const PoolSettings one_worker{1, nullptr};
  for (const testing::RefreshCase& c : testing::refresh_cases()) {
    for (const bool once : {true, false}) {
      for (const bool shallow : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (once ? ", counted once" : ", counted every time") +
                     (shallow ? ", shallow" : ", deep"));
        const ScanOptions options = make_scan_options({}, {}, once, true);
        TempTree d;
        c.make(d);
        Tree main = scan_tree(d.root(), options, ScanControl{}, one_worker);
        for (const testing::RefreshStep& step : c.change(d, main)) {
          if (step.first) step.first(d);
          NodeId id = testing::node_at(main, step.path);
          ASSERT_NE(id, kNoNode) << step.path;
          if (step.trashed) {
            // As the end of a move does: the item leaves the analysis, its
            // folder is read again.
            d.remove(step.path);
            const NodeId folder = main.parent(id);
            remove_node(main, id);
            id = folder;
          }
          struct stat st;
          if (::lstat(node_path(main, id).c_str(), &st) != 0) {
            ScanControl control;
            ASSERT_TRUE(std::holds_alternative<RefreshFolderGone>(
                run_folder_rescan(node_path(main, id), std::nullopt, options, control, one_worker)));
            remove_node(main, id);  // as the window does with a folder gone
          } else {
            ASSERT_TRUE(refresh(main, id, shallow, one_worker, options)) << step.path;
          }
          EXPECT_EQ(check_tree(main), "") << "after the step at '" << step.path << "'";
          const Tree fresh = scan_tree(d.root(), options, ScanControl{}, one_worker);
          EXPECT_EQ(folder_totals(main), folder_totals(fresh)) << "after the step at '" << step.path << "'";
        }
      }
    }
  }
}

// A re-read is merged ahead only when it is big enough, its folder is still
// in the analysis and no cancel came; the analysis is only read.
TEST(RefreshTest, MergeAheadOnlyForBigLiveUncancelledReReads) {
  struct Case {
    const char* what;
    size_t min_nodes;
    bool folder_removed;
    bool cancel;
    int outcome;  // the index of the alternative it ends as
  } cases[] = {
      {"big enough", 4, false, false, 4},
      {"too small", 5, false, false, 0},
      {"folder removed meanwhile", 0, true, false, 0},
      {"cancelled", 0, false, true, 2},
  };
  for (const Case& c : cases) {
    Fixture f;
    ScanControl control;
    RefreshOutcome outcome = run_folder_rescan(node_path(f.main, f.docs), std::nullopt, {}, control);
    ASSERT_EQ(std::get<RefreshRescanned>(outcome).tree.node_count(), 4u) << c.what;  // docs, r.pdf, deep, x
    if (c.folder_removed) remove_node(f.main, f.docs);
    const LockedTree shared(f.main.copy());
    control.cancel.store(c.cancel);
    merge_ahead(outcome, shared, f.docs, control.cancel, c.min_nodes);
    EXPECT_EQ(outcome.index(), static_cast<size_t>(c.outcome)) << c.what;
    EXPECT_EQ(testing::first_difference(*shared.read(), f.main), "") << c.what;
  }
}

TEST(RefreshTest, FailedAndCancelled) {
  Fixture f;
  // The first batch of the folder fails: it comes back unreadable and empty.
  HookGuard guard(ListingHooks{.read = [](int, void*, size_t) -> long {
    errno = EIO;
    return -1;
  }});
  const PoolSettings failing{0, &testing::hooked_listing_ops()};
  ScanControl control;
  for (bool shallow : {false, true}) {
    std::optional<std::unordered_set<std::string>> names;
    if (shallow) names.emplace();
    RefreshOutcome outcome = run_folder_rescan(f.d.path("docs"), names, {}, control, failing);
    auto* failed = std::get_if<RefreshFailed>(&outcome);
    ASSERT_NE(failed, nullptr) << shallow;
    EXPECT_EQ(failed->text, shallow ? "erro do sistema 5" : "a pasta não pôde ser lida");
  }
  // A raised cancel flag is reported before any failure.
  control.cancel = true;
  EXPECT_TRUE(std::holds_alternative<RefreshCancelled>(
      run_folder_rescan(f.d.path("docs"), std::nullopt, {}, control, failing)));
}

TEST(RefreshTest, FolderThatCannotBeOpenedFails) {
  TempTree d;
  ASSERT_EQ(::chmod(d.root().c_str(), 0755), 0);
  d.file_of_size("closed/f", 1);
  ASSERT_EQ(::chmod(d.path("closed").c_str(), 0), 0);
  const std::string closed = d.path("closed");
  const bool refused = testing::child_succeeds(
      [&] {
        ScanControl control;
        RefreshOutcome outcome = run_folder_rescan(closed, std::nullopt, {}, control);
        auto* failed = std::get_if<RefreshFailed>(&outcome);
        return failed && failed->text == "acesso negado";
      },
      {.as_nobody = true});
  EXPECT_TRUE(refused);
}

// Folders whose path ends in one of `denied` cannot be opened; an item named
// "broken" cannot be queried (its folder is read only in part).
struct Denials {
  std::set<std::string> denied;
  bool broken = false;
};
Denials g_denials;

ListingHooks denying_hooks() {
  return ListingHooks{
      .open =
          [](int dirfd, const char* name, int flags) {
            const std::string path = testing::opened_path(dirfd, name);
            for (const std::string& end : g_denials.denied) {
              if (path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0) {
                errno = EACCES;
                return -1;
              }
            }
            return ::openat(dirfd, name, flags);
          },
      .query =
          [](int dirfd, const char* name, int flags, unsigned mask, struct statx* out) {
            if (g_denials.broken && std::string(name) == "broken") {
              errno = EACCES;
              return -1;
            }
            return ::statx(dirfd, name, flags, mask, out);
          },
  };
}

TEST(RefreshTest, ErrorBookkeeping) {
  struct Case {
    bool shallow;
    uint64_t count;  // after the refresh
    std::vector<std::string> messages;  // relative to the root
  };
  const Case cases[] = {
      // Deep: the folder's own message and the three below it go; one comes back.
      {false, 2, {"ab/w: acesso negado", "a/z: acesso negado"}},
      // Shallow with known sub-folders: only the folder's own message goes.
      {true, 4, {"a/x: acesso negado", "a/y: acesso negado", "a/z: acesso negado", "ab/w: acesso negado"}},
  };
  for (const Case& c : cases) {
    TempTree d;
    for (const char* p : {"a/x/f", "a/y/f", "a/z/f", "a/broken", "ab/w/f"}) d.file_of_size(p, 1);
    HookGuard guard(denying_hooks());
    const PoolSettings one_worker{1, &testing::hooked_listing_ops()};  // messages in a known order
    g_denials = {{"/a/x", "/a/y", "/a/z", "/ab/w"}, true};
    Tree main = scan(d.root(), one_worker);
    ASSERT_EQ(main.error_count(), 5u);
    ASSERT_EQ(main.errors().size(), 5u);
    std::vector<std::string> before = main.errors();

    g_denials = {{"/a/z"}, false};
    const NodeId a = child_named(main, 0, "a");
    ASSERT_TRUE(refresh(main, a, c.shallow, one_worker));
    EXPECT_EQ(check_tree(main), "");
    EXPECT_EQ(main.error_count(), c.count) << c.shallow;
    std::vector<std::string> expected;
    if (c.shallow) {
      // The remaining messages keep their order.
      for (const std::string& m : before)
        if (m.find("/a: ") == std::string::npos) expected.push_back(m);
    } else {
      for (const std::string& m : c.messages) expected.push_back(d.path(m));
    }
    EXPECT_EQ(main.errors(), expected) << c.shallow;
    EXPECT_EQ(std::count(before.begin(), before.end(), d.path("a") + ": leitura incompleta (acesso negado)"), 1);
    g_denials = {};
  }
}

}  // namespace
}  // namespace tarnwick
