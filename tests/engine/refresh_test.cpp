#include "engine/refresh.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "desktop/listing_seam.h"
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

// What the window does with a refresh of node `id`: a folder gone from the
// disk leaves the analysis (the root stays), any other is refreshed.
void refresh_or_remove(Tree& main, NodeId id, bool shallow, const PoolSettings& settings, const ScanOptions& options) {
  struct stat st;
  if (::lstat(node_path(main, id).c_str(), &st) == 0) {
    ASSERT_TRUE(refresh(main, id, shallow, settings, options)) << node_path(main, id);
    return;
  }
  ScanControl control;
  ASSERT_TRUE(std::holds_alternative<RefreshFolderGone>(
      run_folder_rescan(node_path(main, id), std::nullopt, options, control, settings)));
  remove_node(main, id);
}

// The program's move of node `id` to the trash, as the end of a move takes
// it: gone from the disk and from the analysis, then its folder refreshed.
void move_to_trash(Tree& main, NodeId id, bool shallow, const PoolSettings& settings, const ScanOptions& options) {
  testing::remove_all(node_path(main, id));
  const NodeId folder = main.parent(id);
  remove_node(main, id);
  refresh_or_remove(main, folder, shallow, settings, options);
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
          const NodeId id = testing::node_at(main, step.path);
          ASSERT_NE(id, kNoNode) << step.path;
          if (step.trashed)
            move_to_trash(main, id, shallow, one_worker, options);
          else
            refresh_or_remove(main, id, shallow, one_worker, options);
          EXPECT_EQ(check_tree(main), "") << "after the step at '" << step.path << "'";
          const Tree fresh = scan_tree(d.root(), options, ScanControl{}, one_worker);
          EXPECT_EQ(folder_totals(main), folder_totals(fresh)) << "after the step at '" << step.path << "'";
        }
      }
    }
  }
}

// Random changes on disk, one to three at a time, then a refresh that
// covers each (of the changed folder, deep or shallow, or deep of a folder
// above it; of a folder removed, itself or its folder), or the program's own
// move to the trash: after each round every folder's totals are those of a
// fresh scan with one worker. Names of one file come and go in folders read
// at different times; hard links are counted once in most trees, every
// time in the others. A bounded number of rounds; TARNWICK_REFRESH_ROUNDS
// asks for more in a longer hunt.
TEST(RefreshTest, RandomChangesAndRefreshesKeepTheTotalsOfAFreshScan) {
  namespace fs = std::filesystem;
  const PoolSettings one_worker{1, nullptr};
  const char* asked = std::getenv("TARNWICK_REFRESH_ROUNDS");
  const int rounds = asked ? std::max(1, std::atoi(asked)) : 240;
  const int per_tree = 30;
  const auto below = [](const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
  };
  const auto folder_of = [](const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  };
  for (int first = 0; first < rounds; first += per_tree) {
    std::mt19937 random(static_cast<unsigned>(first));
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const ScanOptions options = make_scan_options({}, {}, /*count_hard_links_once=*/first % 4 != 3, true);
    TempTree d;
    d.file_of_size("a/f", 100000);
    d.file_of_size("a/s/g", 5000);
    d.file_of_size("b/h", 300000);
    d.hard_link("b/t/h2", "b/h");
    d.dir("c");
    Tree main = scan_tree(d.root(), options, ScanControl{}, one_worker);
    int made = 0;
    for (int round = first; round < std::min(rounds, first + per_tree); ++round) {
      std::string what;                  // the changes of the round
      std::vector<std::string> changed;  // the folders whose own entries changed
      for (size_t change = 0, changes = 1 + pick(3); change < changes; ++change) {
        // What is on disk now, as paths below the root ("" is the root).
        std::vector<std::string> folders{""}, files;
        for (const auto& e : fs::recursive_directory_iterator(d.root())) {
          const std::string rel = e.path().string().substr(d.root().size() + 1);
          (e.is_directory() ? folders : files).push_back(rel);
        }
        const std::string folder = folders[pick(folders.size())];
        const std::string file = files.empty() ? "" : files[pick(files.size())];
        const std::string name = "n" + std::to_string(++made);
        switch (files.empty() ? pick(2) : pick(8)) {
          case 0: {
            const uint64_t sizes[] = {0, 1, 5000, 100000, 300000};
            d.file_of_size(below(folder, name), sizes[pick(5)]);
            what += "; file made in '" + folder + "'";
            changed.push_back(folder);
            break;
          }
          case 1:
            d.dir(below(folder, name));
            if (!file.empty() && pick(2)) d.hard_link(below(folder, name) + "/l", file);
            what += "; folder made in '" + folder + "'";
            changed.push_back(folder);
            break;
          case 2:
            if (folder.empty()) continue;
            testing::remove_all(d.path(folder));
            what += "; folder '" + folder + "' removed";
            changed.push_back(pick(2) ? folder : folder_of(folder));  // itself, or its folder
            break;
          case 3:
          case 4:
            d.hard_link(below(folder, name), file);
            what += "; a name in '" + folder + "' for '" + file + "'";
            changed.push_back(folder);
            break;
          case 5:
            d.remove(file);
            what += "; '" + file + "' removed";
            changed.push_back(folder_of(file));
            break;
          case 6: {
            // A file, or a folder into one that is not below it, moved.
            const std::string item = pick(2) || folder.empty() ? file : folder;
            const std::string to = folders[pick(folders.size())];
            if ((to + "/").rfind(item + "/", 0) == 0) continue;
            ASSERT_EQ(::rename(d.path(item).c_str(), d.path(below(to, name)).c_str()), 0);
            what += "; '" + item + "' moved into '" + to + "'";
            changed.push_back(folder_of(item));
            changed.push_back(to);
            break;
          }
          default: {
            const std::string item = pick(3) || folder.empty() ? file : folder;
            const NodeId id = testing::node_at(main, item);
            if (id == kNoNode) continue;  // a change of this round made it
            what += "; '" + item + "' moved to the trash";
            move_to_trash(main, id, pick(2), one_worker, options);
            break;
          }
        }
      }
      SCOPED_TRACE("round " + std::to_string(round) + what +
                   (options.count_hard_links_once ? "" : ", counted every time"));
      for (std::string folder : changed) {
        // The changed folder, deep or shallow, or a folder above it, deep.
        bool shallow = pick(2);
        if (pick(3) == 0) {
          shallow = false;
          while (!folder.empty() && pick(2)) folder = folder_of(folder);
        }
        // A folder that a refresh before this one removed from the
        // analysis, with a folder above it, is dropped (as the window
        // drops it).
        const NodeId id = testing::node_at(main, folder);
        if (id != kNoNode) refresh_or_remove(main, id, shallow, one_worker, options);
      }
      ASSERT_EQ(check_tree(main), "");
      const Tree fresh = scan_tree(d.root(), options, ScanControl{}, one_worker);
      ASSERT_EQ(folder_totals(main), folder_totals(fresh));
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
