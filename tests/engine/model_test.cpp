/*
 * Tests for the Tree model of a scanned folder hierarchy. add_scanned_children fills a folder from
 * a listing and adds the new totals to every ancestor. remove_node marks a subtree removed and
 * subtracts its totals, while merge_and_reaggregate folds a freshly scanned Tree into an existing
 * folder and keeps the ids of matched items. Each test builds its own Tree, uses generation() to
 * check that an edit bumps it by one, and uses check_tree, which returns "" when the invariants
 * hold. Shared appends must go begin_shared_appends, reserve_children, write_reserved,
 * link_prepared_children in reservation order, then end_shared_appends.
 */
#include "engine/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "support/entries.h"
#include "support/temp_tree.h"
#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using testing::entry;

// Copies a brace list into a vector, since add_scanned_children takes its listing by value.
std::vector<ScanEntry> list(std::initializer_list<ScanEntry> entries) { return std::vector<ScanEntry>(entries); }

// A fresh tree has exactly one node, id 0, named with the whole path it was given, and its
// generation starts at 1.
TEST(ModelTest, NewTreeHasOneFolderRoot) {
  Tree t("/data");
  EXPECT_EQ(t.node_count(), 1u);
  EXPECT_EQ(t.name(0), "/data");
  EXPECT_EQ(t.parent(0), kNoNode);
  EXPECT_EQ(t.flags(0), kFolder);
  EXPECT_EQ(t.files(0), 0u);
  EXPECT_EQ(t.generation(), 1u);
  EXPECT_EQ(node_path(t, 0), "/data");
}

TEST(ModelTest, NewTreeReadsRootTimes) {
  testing::TempTree dir;
  dir.set_mtime("", 1600000000);
  // new_tree reads the root's times from disk. Created stays 0 here, and a path that does not
  // exist gives zero times rather than an error.
  Tree t = new_tree(dir.root());
  EXPECT_EQ(t.modified(0), 1600000000);
  EXPECT_EQ(t.created(0), 0);
  Tree missing = new_tree(dir.path("nothing-here"));
  EXPECT_EQ(missing.modified(0), 0);
  EXPECT_EQ(missing.accessed(0), 0);
}

TEST(ModelTest, AddScannedChildrenAddsTotalsAlongTheChain) {
  Tree t("/r");
  // Both folders count in folders(0), which is 2, but only the plain folder is returned for
  // further listing, so a link is never descended into.
  auto sub = add_scanned_children(t, 0,
                                  list({entry("a.txt", {.size = 10, .modified = 100}), entry("sub", 0, kFolder),
                                        entry("lnk", 0, kFolder | kLink)}));
  ASSERT_EQ(sub.size(), 1u);  // the link folder is counted but not returned
  EXPECT_EQ(t.name(sub[0]), "sub");
  EXPECT_EQ(t.folders(0), 2u);
  EXPECT_EQ(t.files(0), 1u);
  auto deeper = add_scanned_children(
      t, sub[0],
      list({entry("b", {.size = 5, .modified = 50}), entry("c", {.size = 7, .allocated = 4096, .modified = 300})}));
  EXPECT_TRUE(deeper.empty());
  // Each listing adds its sums to the listed folder: 5 + 7 = 12 bytes, and 4096 from c plus 5 from
  // b for the allocated space.
  EXPECT_EQ(t.size(sub[0]), 12u);
  EXPECT_EQ(t.allocated(sub[0]), 4101u);
  // The root got 10 from a.txt plus 12 from sub, so 22. The newest time, 300, reaches it through
  // sub, and two appends took the generation from 1 to 3.
  EXPECT_EQ(t.size(0), 22u);
  EXPECT_EQ(t.files(0), 3u);
  EXPECT_EQ(t.modified(0), 300);
  EXPECT_EQ(t.generation(), 3u);
  EXPECT_EQ(check_tree(t), "");
  // deeper is empty, so this always takes first_child(sub[0]), the first entry listed, "b".
  EXPECT_EQ(node_path(t, deeper.empty() ? t.first_child(sub[0]) : 0), "/r/sub/b");
}

TEST(ModelTest, EmptyListingEmptiesChildrenAndKeepsTotals) {
  Tree t("/r");
  add_scanned_children(t, 0, list({entry("a", 10)}));
  const uint64_t gen = t.generation();
  // An empty listing drops the children but subtracts nothing, so the root still reports 10 bytes;
  // the generation is bumped all the same.
  auto ids = add_scanned_children(t, 0, {});
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(t.children(0).empty());
  EXPECT_EQ(t.size(0), 10u);
  EXPECT_EQ(t.generation(), gen + 1);
}

TEST(ModelTest, FolderTimeIsNewestOfOwnAndFilesAtEveryLevel) {
  Tree t("/r");
  t.set_modified(0, 500);
  ScanEntry a = entry("a", 0, kFolder);
  a.modified = 1000;
  ScanEntry b = entry("b", 0, kFolder);
  b.modified = 10;
  auto ids = add_scanned_children(t, 0, list({a, b}));
  add_scanned_children(t, ids[0], list({entry("old", {.size = 1, .modified = 200})}));
  add_scanned_children(t, ids[1], list({entry("new", {.size = 1, .modified = 2000})}));
  // A folder's modified time is the larger of its own time and the times of the files below it,
  // and this holds at every level up to the root.
  EXPECT_EQ(t.modified(ids[0]), 1000);  // own time newer than its file
  EXPECT_EQ(t.modified(ids[1]), 2000);  // file newer than the folder
  EXPECT_EQ(t.modified(0), 2000);
}

TEST(ModelTest, RawNamesAndPaths) {
  Tree t("/r");
  // 0xFF is not valid UTF-8. name() gives a display form with U+FFFD, while raw_name, node_name
  // and node_path keep the original bytes.
  auto ids = add_scanned_children(t, 0, list({entry("bad\xFFname", 0, kFolder)}));
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(t.name(ids[0]), "bad\uFFFDname");
  EXPECT_EQ(t.raw_name(ids[0]), "bad\xFFname");
  EXPECT_EQ(node_name(t, ids[0]), "bad\xFFname");
  EXPECT_EQ(node_path(t, ids[0]), "/r/bad\xFFname");
  add_scanned_children(t, ids[0], list({entry("ok", 1)}));
  EXPECT_EQ(node_path(t, t.first_child(ids[0])), "/r/bad\xFFname/ok");
  // With a root of "/" no second slash is inserted, so the child's path is "/etc" and not "//etc".
  Tree slash("/");
  add_scanned_children(slash, 0, list({entry("etc", 1)}));
  EXPECT_EQ(node_path(slash, 1), "/etc");
}

TEST(ModelTest, ExtremeTimesSurviveTheCompactLayout) {
  Tree t("/r");
  // Values beyond 32 bits, negatives and both int64 extremes must all read back unchanged for the
  // modified, accessed and created times.
  const int64_t times[] = {0, 1, -1, -86400 * 365, 4294967294LL, 4294967295LL, INT64_MAX, INT64_MIN};
  for (int64_t v : times) {
    ScanEntry e = entry("f", {.size = 1, .modified = v});
    e.accessed = v;
    e.created = v;
    // Each listing into the root replaces its children, so first_child(0) below is always the
    // entry just added.
    add_scanned_children(t, 0, list({e}));
    const NodeId id = t.first_child(0);
    EXPECT_EQ(t.modified(id), v);
    EXPECT_EQ(t.accessed(id), v);
    EXPECT_EQ(t.created(id), v);
  }
}

// File ids keep one device per range of nodes; the others are held apart,
// whichever came first, device 0 included.
TEST(ModelTest, FileIdsKeepTheirDevices) {
  Tree t("/r");
  std::vector<ScanEntry> files;
  // With 70000 siblings, a and far are far apart in id, while a, b and c are neighbours.
  for (int i = 0; i < 70000; ++i) files.push_back(entry("f" + std::to_string(i), 1));  // two ranges of ids
  const NodeId first = t.node_count();
  add_scanned_children(t, 0, std::move(files));
  const NodeId a = first, b = first + 1, c = first + 2, far = first + 69999;
  // A node never given an id reads as the default FileId, and the count stays 0.
  EXPECT_EQ(t.file_id(a), FileId{});
  EXPECT_EQ(t.file_id_count(), 0u);
  // Device 0 is set first in the range, then device 7 beside it; both must survive.
  t.set_file_id(a, {0, 5});
  t.set_file_id(b, {7, 6});
  t.set_file_id(c, {7, 8});
  t.set_file_id(far, {9, 1});
  EXPECT_EQ(t.file_id(a), (FileId{0, 5}));
  EXPECT_EQ(t.file_id(b), (FileId{7, 6}));
  EXPECT_EQ(t.file_id(c), (FileId{7, 8}));
  EXPECT_EQ(t.file_id(far), (FileId{9, 1}));
  EXPECT_EQ(t.file_id_count(), 4u);
  // Clearing with a default FileId lowers the count from 4 to 3, and moving c back to device 0
  // leaves a unchanged.
  t.set_file_id(b, {});
  t.set_file_id(c, {0, 8});
  EXPECT_EQ(t.file_id(b), FileId{});
  EXPECT_EQ(t.file_id(c), (FileId{0, 8}));
  EXPECT_EQ(t.file_id(a), (FileId{0, 5}));
  EXPECT_EQ(t.file_id_count(), 3u);
  EXPECT_EQ(t.file_id(0), FileId{});  // folders hold none
}

TEST(ModelTest, ErrorMessagesKeepFiveHundredAndCountAll) {
  Tree t("/r");
  // The first 500 messages are stored in order. Later ones only raise error_count, though each
  // call still bumps the generation and flags the node unreadable.
  for (int i = 0; i < 500; ++i) mark_unreadable(t, 0, "m" + std::to_string(i));
  EXPECT_EQ(t.errors().size(), 500u);
  EXPECT_EQ(t.errors().back(), "m499");
  const uint64_t gen = t.generation();
  mark_unreadable(t, 0, "m500");
  EXPECT_EQ(t.errors().size(), 500u);
  EXPECT_EQ(t.error_count(), 501u);
  EXPECT_EQ(t.generation(), gen + 1);
  EXPECT_TRUE(t.flags(0) & kUnreadable);
}

TEST(ModelTest, RemoveNodeCases) {
  Tree t("/r");
  auto ids = add_scanned_children(t, 0, list({entry("a", 0, kFolder), entry("f", 3)}));
  auto inner = add_scanned_children(t, ids[0], list({entry("b", 0, kFolder), entry("g", 5)}));
  // Siblings from one listing get consecutive ids, so "g" is the first child's id plus one.
  const NodeId g = t.first_child(ids[0]) + 1;
  ASSERT_EQ(t.name(g), "g");

  struct Case {
    const char* what;
    NodeId id;
  } noops[] = {{"root", 0}, {"out of range", 9999}};
  for (const auto& c : noops) {
    const uint64_t gen = t.generation();
    remove_node(t, c.id);
    EXPECT_EQ(t.generation(), gen) << c.what;
  }

  // Removing "a" subtracts its 5 bytes and both folders it accounts for ("a" and "b"), leaving
  // only f's 3 bytes and one file at the root.
  remove_node(t, ids[0]);
  EXPECT_TRUE(t.flags(ids[0]) & kRemoved);
  EXPECT_EQ(t.size(0), 3u);
  EXPECT_EQ(t.files(0), 1u);
  EXPECT_EQ(t.folders(0), 0u);
  EXPECT_EQ(check_tree(t), "");
  // Nodes inside a removed folder stop being live even though only the folder itself carries
  // kRemoved.
  EXPECT_FALSE(t.is_live(inner[0]));

  // Already removed, or below a removed folder: nothing at all changes.
  const uint64_t gen = t.generation();
  remove_node(t, ids[0]);
  remove_node(t, g);
  EXPECT_EQ(t.generation(), gen);
  EXPECT_EQ(t.size(0), 3u);
  EXPECT_FALSE(t.flags(g) & kRemoved);
}

// A copy answers as the original for every id, removed and renamed nodes,
// raw names, wide times, file ids of two devices and messages included, and
// edits of either leave the other alone.
TEST(ModelTest, CopyHoldsEveryNodeAndStaysApart) {
  Tree t("/r");
  auto top = add_scanned_children(
      t, 0,
      list({entry("a", 0, kFolder), entry("gone", 0, kFolder), entry("bad\xFFname", {.size = 3, .modified = INT64_MAX}),
            entry("f", {.size = 5, .accessed = -7, .created = 4294967295LL, .flags = kLinked})}));
  // f is the fourth entry of the listing, so it is the first child's id plus 3.
  const NodeId a = top[0], gone = top[1], f = t.first_child(0) + 3;
  add_scanned_children(t, a, list({entry("x", 2), entry("y", 4)}));
  add_scanned_children(t, gone, list({entry("z", 9)}));
  t.set_file_id(f, {7, 70});
  t.set_file_id(t.first_child(a), {8, 80});
  t.set_name(t.first_child(a), "renamed", "");
  remove_node(t, gone);
  mark_unreadable(t, a, "/r/a: acesso negado");

  // first_difference returns "" when the two trees answer alike for every node.
  Tree copy = t.copy();
  EXPECT_EQ(testing::first_difference(t, copy), "");
  EXPECT_EQ(check_tree(copy), "");

  // Edits to the copy must not reach t. The copy gains one node, t keeps "a" live, and its root
  // keeps 14 bytes with "gone" and its 9 bytes excluded.
  remove_node(copy, a);
  add_scanned_children(copy, 0, list({entry("new", 1)}));
  EXPECT_TRUE(t.is_live(a));
  EXPECT_EQ(t.node_count() + 1, copy.node_count());
  EXPECT_EQ(t.size(0), 2u + 4u + 3u + 5u);
}

TEST(ModelTest, RemoveSaturatesAtZero) {
  Tree t("/r");
  auto ids = add_scanned_children(t, 0, list({entry("a", 0, kFolder)}));
  add_scanned_children(t, ids[0], list({entry("big", 100)}));
  // Lowers the root's totals below the 100 bytes beneath it, so the removal below would underflow
  // without clamping.
  t.set_totals(0, 10, 10, 0, 0);  // an earlier inconsistency
  // Subtracting 100 from 10 clamps to 0 instead of wrapping, both in the root and in folder "a".
  remove_node(t, t.first_child(ids[0]));
  EXPECT_EQ(t.size(0), 0u);
  EXPECT_EQ(t.allocated(0), 0u);
  EXPECT_EQ(t.files(0), 0u);
  EXPECT_EQ(t.size(ids[0]), 0u);
}

TEST(ModelTest, VisitFilesOrderIsDepthFirstLastChildFirst) {
  Tree t("/r");
  auto ids = add_scanned_children(t, 0, list({entry("1", 1), entry("d", 0, kFolder), entry("2", 1)}));
  add_scanned_children(t, ids[0], list({entry("3", 1), entry("4", 1)}));
  std::vector<std::string> seen;
  // Children were listed as 1, d, 2. The walk yields the last child first and descends into
  // folders: 2, then d's 4 and 3, then 1.
  visit_files(t, 0, [&](NodeId id) { seen.emplace_back(t.name(id)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "4", "3", "1"}));
  seen.clear();
  // Started at a file node, the visit yields only that file.
  visit_files(t, 1, [&](NodeId id) { seen.emplace_back(t.name(id)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"1"}));
}

// Builds the "other" tree of a refresh: a copy of the folder as read again.
Tree rescan_of(std::initializer_list<ScanEntry> entries) {
  // The rescan's root stands for the refreshed folder, so its listed entries take ids from 1
  // upward in listing order.
  Tree o("/r/a");
  add_scanned_children(o, 0, std::vector<ScanEntry>(entries));
  return o;
}

TEST(ModelTest, MergeKeepsIdsAndFlagsVanishedItems) {
  Tree t("/r");
  auto top = add_scanned_children(t, 0, list({entry("a", 0, kFolder)}));
  const NodeId a = top[0];
  auto subs =
      add_scanned_children(t, a, list({entry("same", 1), entry("old-name", 2), entry("x", 0, kFolder), entry("x", 4)}));
  const NodeId same = t.first_child(a);
  const NodeId old_name = same + 1;
  const NodeId x_folder = subs[0];
  const NodeId x_file = same + 3;
  add_scanned_children(t, x_folder, list({entry("inner", 8)}));

  // In o, node 1 is "same", 2 is "new-name", 3 is folder "x" and 4 is file "x", hence the listing
  // into node 3.
  Tree o = rescan_of({entry("same", 10), entry("new-name", 2), entry("x", 0, kFolder), entry("x", 4)});
  add_scanned_children(o, 3, list({entry("inner", 9)}));
  const uint64_t gen = t.generation();
  // An empty kept set means every folder of the rescan replaces what t held for it.
  merge_and_reaggregate(t, a, o, {});
  EXPECT_EQ(t.generation(), gen + 1);

  // Items are matched by name and by whether they are folders. A match keeps its old id and takes
  // the rescan's figures.
  EXPECT_EQ(t.size(same), 10u);                   // same id, new size
  EXPECT_TRUE(t.flags(old_name) & kRemoved);       // renamed item: old node gone
  EXPECT_FALSE(t.flags(x_folder) & kRemoved);     // file and folder "x" matched separately
  EXPECT_FALSE(t.flags(x_file) & kRemoved);
  EXPECT_EQ(t.size(x_folder), 9u);
  const std::vector<NodeId> kids = t.children(a).to_vector();
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(kids[0], same);
  // An unmatched new item is appended after every existing node, so its id is above all older
  // ones.
  EXPECT_GT(kids[1], x_file);  // "new-name" is a new node with a new id
  EXPECT_EQ(t.name(kids[1]), "new-name");
  // The root is summed again as 10 + 2 + 9 + 4 = 25, with "inner" now at 9 bytes.
  EXPECT_EQ(t.size(0), 25u);
  EXPECT_EQ(check_tree(t), "");
}

TEST(ModelTest, MergeWithKeptFoldersLeavesThemUntouched) {
  Tree t("/r");
  auto top = add_scanned_children(t, 0, list({entry("a", 0, kFolder)}));
  auto subs = add_scanned_children(t, top[0], list({entry("keep", 0, kFolder)}));
  add_scanned_children(t, subs[0], list({entry("deep", 50)}));

  Tree o = rescan_of({entry("keep", 0, kFolder), entry("added", 5)});
  // A kept folder keeps its old contents in t ("deep", 50 bytes) instead of the rescan's empty
  // listing, so a reports 50 + 5 = 55.
  merge_and_reaggregate(t, top[0], o, {1});  // node 1 of the rescan is "keep"
  EXPECT_EQ(t.size(subs[0]), 50u);
  EXPECT_EQ(t.child_count(subs[0]), 1u);
  EXPECT_EQ(t.size(top[0]), 55u);
  EXPECT_EQ(t.size(0), 55u);
  EXPECT_EQ(check_tree(t), "");
}

TEST(ModelTest, MergeOfAFolderThatBecameALink) {
  Tree t("/r");
  auto top = add_scanned_children(t, 0, list({entry("a", 0, kFolder)}));
  auto subs = add_scanned_children(t, top[0], list({entry("d", 0, kFolder)}));
  add_scanned_children(t, subs[0], list({entry("f", 3)}));
  const NodeId f = t.first_child(subs[0]);
  // The rescan now reports "d" as a link. The merge keeps the node, flags it as a link, drops its
  // children and removes f's 3 bytes from the totals.
  Tree o = rescan_of({entry("d", 0, kFolder | kLink)});
  merge_and_reaggregate(t, top[0], o, {});
  EXPECT_TRUE(t.flags(subs[0]) & kLink);
  EXPECT_TRUE(t.children(subs[0]).empty());
  EXPECT_TRUE(t.flags(f) & kRemoved);
  EXPECT_EQ(t.size(0), 0u);
  EXPECT_EQ(check_tree(t), "");
}

// Sizes near 2^64 come only from a damaged or crafted index file; every total
// then stops at the 64-bit maximum instead of wrapping to a tiny number.
constexpr uint64_t kHalf = uint64_t{1} << 63;
constexpr uint64_t kMax = UINT64_MAX;

TEST(ModelTest, ScannedTotalsSaturate) {
  struct Case {
    const char* what;
    std::vector<ScanEntry> top;
    std::vector<ScanEntry> below;  // listed into the first folder of `top`
    uint64_t root_size, root_allocated;
  };
  // Each case lists its entries, an optional listing into the first folder of top, and the root
  // totals expected after saturating addition.
  const Case cases[] = {
      {"two files of one listing", list({entry("a", kHalf + 5), entry("b", kHalf)}), {}, kMax, kMax},
      {"a listing added to an ancestor that is nearly full", list({entry("d", 0, kFolder), entry("a", kHalf)}),
       list({entry("b", kHalf), entry("c", 1)}), kMax, kMax},
      {"only the allocated space overflows",
       list({entry("a", {.size = 7, .allocated = kMax}), entry("b", {.size = 8, .allocated = 2})}),
       {},
       15,
       kMax},
  };
  for (const Case& c : cases) {
    Tree t("/r");
    auto folders = add_scanned_children(t, 0, std::vector<ScanEntry>(c.top));
    // folders.at(0) is only reached when a lower listing is given, and every such case lists a
    // folder first.
    if (!c.below.empty()) add_scanned_children(t, folders.at(0), std::vector<ScanEntry>(c.below));
    EXPECT_EQ(t.size(0), c.root_size) << c.what;
    EXPECT_EQ(t.allocated(0), c.root_allocated) << c.what;
    EXPECT_EQ(check_tree(t), "") << c.what;
  }
}

TEST(ModelTest, MergeTotalsSaturate) {
  // The refreshed folder and its ancestors are summed again from their
  // children: 2^63 + 5 and 2^63 bytes must not read as 5 bytes.
  Tree t("/r");
  auto top = add_scanned_children(t, 0, list({entry("a", 0, kFolder), entry("big", kHalf)}));
  const NodeId a = top[0];
  add_scanned_children(t, a, list({entry("old", 1)}));

  // x and y sum to 2^63 + 8 bytes, while y's allocated space alone is already the maximum.
  Tree o = rescan_of({entry("x", kHalf + 5), entry("y", {.size = 3, .allocated = kMax})});
  merge_and_reaggregate(t, a, o, {});
  EXPECT_EQ(t.size(a), kHalf + 8);
  EXPECT_EQ(t.allocated(a), kMax);  // the rescan's own sum already saturated
  EXPECT_EQ(t.size(0), kMax);       // (2^63 + 8) + 2^63
  EXPECT_EQ(t.allocated(0), kMax);
  // Three files remain: big, x and y. "old" is gone because it is missing from the rescan.
  EXPECT_EQ(t.files(0), 3u);
  EXPECT_EQ(check_tree(t), "");

  // A merge of a folder whose children alone overflow, below a root that
  // holds nothing else.
  Tree u("/r");
  auto only = add_scanned_children(u, 0, list({entry("a", 0, kFolder)}));
  Tree p = rescan_of({entry("x", kHalf + 5), entry("y", kHalf)});
  // Here the overflow happens inside the merged folder's own sum, not when it is added to the
  // root.
  merge_and_reaggregate(u, only[0], p, {});
  EXPECT_EQ(u.size(only[0]), kMax);
  EXPECT_EQ(u.size(0), kMax);
  EXPECT_EQ(check_tree(u), "");
}

TEST(ModelTest, SharedTreeLocks) {
  // make_shared_tree wraps the tree so that a write guard gives exclusive access and read guards
  // give shared access.
  SharedTree shared = make_shared_tree(Tree("/r"));
  {
    // The write guard lives only inside this block and ends before the reads below are taken on
    // the same thread.
    auto w = shared->write();
    add_scanned_children(*w, 0, list({entry("a", 1)}));
  }
  auto r1 = shared->read();
  auto r2 = shared->read();  // readers share
  EXPECT_EQ(r1->size(0), 1u);
  EXPECT_EQ(r2->node_count(), 2u);
}

// Every field of every node and every children list, comparable as text.
std::string describe(const Tree& t) {
  std::string out;
  for (NodeId id = 0; id < t.node_count(); ++id) {
    // node(id) gives a whole-node view, so two trees with equal descriptions agree field for
    // field, children order included.
    const TreeNode n = t.node(id);
    out += std::to_string(id) + " " + std::string(n.name) + "|" + std::string(n.raw_name) + " " +
           std::to_string(n.size) + " " + std::to_string(n.allocated) + " " + std::to_string(n.files) + " " +
           std::to_string(n.folders) + " " + std::to_string(n.modified) + " " + std::to_string(n.accessed) + " " +
           std::to_string(n.created) + " " + std::to_string(n.parent) + " " + std::to_string(n.flags) + " [";
    for (NodeId c : t.children(id)) out += std::to_string(c) + " ";
    out += "]\n";
  }
  return out;
}

// The listings of a small tree: a root with odd names and times, two
// folders, a link and one folder below the first.
std::vector<ScanEntry> root_listing() {
  // The explicit length of 5 keeps the 0xFF byte as part of the name.
  return list({entry("a.txt", {.size = 10, .modified = -5}), entry(std::string("ruim\xff", 5), 3),
               entry("sub", 0, kFolder), entry("lnk", 0, kFolder | kLink),
               entry("longe", {.size = 1, .modified = int64_t{1} << 40, .accessed = -1, .created = 7}),
               entry("vazia", 0, kFolder)});
}
std::vector<ScanEntry> sub_listing() { return list({entry("b", 5), entry("fundo", 0, kFolder)}); }
std::vector<ScanEntry> deep_listing() { return list({entry("c", {.size = 7, .modified = 900})}); }

TEST(ModelTest, SharedAppendsGiveTheTreeOfAppendsMadeOneByOne) {
  Tree one("/r");
  // top holds only "sub" and "vazia", since the link is not returned; the next listings go into
  // those two folders.
  const std::vector<NodeId> top = add_scanned_children(one, 0, root_listing());
  const std::vector<NodeId> below = add_scanned_children(one, top[0], sub_listing());
  add_scanned_children(one, top[1], {});
  add_scanned_children(one, below[0], deep_listing());

  // Reserved in that order, written in another, published in the order of
  // the reservations.
  Tree shared("/r");
  // From here, children are reserved, written and linked in separate steps, in place of one
  // add_scanned_children call each.
  shared.begin_shared_appends();
  PreparedChildren in_root(root_listing());
  ASSERT_TRUE(shared.reserve_children(0, in_root, false));
  // Writing may follow reserving at once. reserved_folders then gives the same ids the sequential
  // tree handed out.
  shared.write_reserved(in_root);
  const std::vector<NodeId> folders = in_root.reserved_folders();
  ASSERT_EQ(folders, top);
  PreparedChildren in_sub(sub_listing()), in_empty({});
  ASSERT_TRUE(shared.reserve_children(folders[0], in_sub, false));
  ASSERT_TRUE(shared.reserve_children(folders[1], in_empty, false));
  // Written out of reservation order: the empty folder first, then "sub".
  shared.write_reserved(in_empty);
  shared.write_reserved(in_sub);
  const NodeId deep = in_sub.reserved_folders().at(0);
  PreparedChildren in_deep(deep_listing());
  ASSERT_TRUE(shared.reserve_children(deep, in_deep, false));
  shared.write_reserved(in_deep);
  in_deep.release_written();
  // Reserved and written nodes are not counted until they are linked.
  EXPECT_EQ(shared.node_count(), 1u);  // nothing is reachable before it is published

  const auto publish = [&](NodeId parent, PreparedChildren& c) {
    // link_prepared_children gathers the listing's totals into delta, and add_to_ancestors carries
    // them upward from parent.
    TotalsDelta delta;
    link_prepared_children(shared, parent, std::move(c), delta);
    add_to_ancestors(shared, parent, delta);
    EXPECT_EQ(check_tree(shared), "");
  };
  publish(0, in_root);
  // The root plus the six entries of its listing make 7 nodes.
  EXPECT_EQ(shared.node_count(), 7u);
  publish(folders[0], in_sub);
  publish(folders[1], in_empty);
  publish(deep, in_deep);
  shared.end_shared_appends();
  EXPECT_EQ(describe(shared), describe(one));
  // 2^40 is the newest time anywhere in the tree, so it reaches the root.
  EXPECT_EQ(shared.modified(0), int64_t{1} << 40);  // "longe", kept aside as a wide time

  // Single appends go on from there.
  add_scanned_children(shared, folders[1], list({entry("depois", 4)}));
  add_scanned_children(one, top[1], list({entry("depois", 4)}));
  EXPECT_EQ(describe(shared), describe(one));
}

TEST(ModelDeathTest, OutOfRangeIdEndsTheProgram) {
  Tree t("/r");
  // Any accessor given an id at or past node_count ends the program with this message.
  EXPECT_DEATH((void)t.size(7), "node id out of range");
  EXPECT_DEATH(node_path(t, 3), "node id out of range");
}

TEST(ModelDeathTest, SharedAppendsPublishOnlyInTheirOrder) {
  Tree t("/r");
  t.begin_shared_appends();
  PreparedChildren first(list({entry("a", 1)})), second(list({entry("b", 2)}));
  ASSERT_TRUE(t.reserve_children(0, first, false));
  ASSERT_TRUE(t.reserve_children(0, second, false));
  t.write_reserved(first);
  t.write_reserved(second);
  TotalsDelta delta;
  // Each EXPECT_DEATH runs in a child process. Publishing "second" before "first", appending a
  // single node during shared appends, and ending with listings unlinked each end that process.
  EXPECT_DEATH(link_prepared_children(t, 0, std::move(second), delta), "published out of order");
  EXPECT_DEATH(t.append_node(TreeNode{}), "appended alone");
  EXPECT_DEATH(t.end_shared_appends(), "left unpublished");
}

// Reading every children list in small batches gives the same ids, in the
// same order, with the figure each accessor gives.
void expect_batched_reads_match(const Tree& t) {
  for (NodeId folder = 0; folder < t.node_count(); ++folder) {
    const std::vector<NodeId> expected = t.children(folder).to_vector();
    for (const Tree::Figure figure : {Tree::Figure::Size, Tree::Figure::Allocated, Tree::Figure::Files}) {
      std::vector<std::pair<uint64_t, NodeId>> read;
      std::array<std::pair<uint64_t, NodeId>, 3> batch;
      NodeId cursor = t.first_child(folder);
      while (const size_t n = t.read_children(cursor, figure, batch)) read.insert(read.end(), batch.begin(), batch.begin() + n);
      ASSERT_EQ(read.size(), expected.size()) << "folder " << folder;
      for (size_t i = 0; i < read.size(); ++i) {
        const NodeId id = expected[i];
        const uint64_t value = figure == Tree::Figure::Size       ? t.size(id)
                               : figure == Tree::Figure::Files    ? t.files(id)
                                                                  : t.allocated(id);
        ASSERT_EQ(read[i], std::make_pair(value, id)) << "folder " << folder << " child " << i;
      }
      // After the last batch the cursor is kNoNode, so no sibling was skipped or read twice.
      EXPECT_EQ(cursor, kNoNode);
    }
  }
}

// Random add/remove/merge sequences: the invariants hold after every step.
TEST(ModelTest, RandomisedOperationsKeepInvariants) {
  // A fixed seed makes every failure reproducible from its round and step.
  std::mt19937 rng(12345);
  for (int round = 0; round < 20; ++round) {
    Tree t("/r");
    std::vector<NodeId> unscanned{0};
    int name_seq = 0;
    auto random_entries = [&](int n) {
      std::vector<ScanEntry> v;
      for (int i = 0; i < n; ++i) {
        std::string nm("n");
        // About one name in six is "n0", so siblings and rescans often hold the same name,
        // sometimes as both a file and a folder.
        nm += std::to_string(rng() % 6 == 0 ? 0 : name_seq++);
        const int kind = static_cast<int>(rng() % 5);
        if (kind == 0)
          v.push_back(entry(nm, 0, kFolder));
        else if (kind == 1)
          v.push_back(entry(nm, 0, kFolder | kLink));
        else
          v.push_back(entry(
              nm, {.size = rng() % 1000, .allocated = rng() % 2000, .modified = static_cast<int64_t>(rng() % 5000)}));
      }
      return v;
    };
    for (int step = 0; step < 60; ++step) {
      const int op = static_cast<int>(rng() % 3);
      // Op 0 lists an unscanned folder, op 1 removes a random non-root node, and anything else
      // merges a rescan.
      if (op == 0 && !unscanned.empty()) {
        const size_t k = rng() % unscanned.size();
        const NodeId id = unscanned[k];
        unscanned.erase(unscanned.begin() + static_cast<long>(k));
        // A scan lists each folder once, into an empty node; a merge may have
        // filled or re-typed it meanwhile.
        if (!t.is_live(id) || !t.children(id).empty() || t.size(id) || t.files(id) || t.folders(id) ||
            (t.flags(id) & kLink))
          continue;
        for (NodeId n : add_scanned_children(t, id, random_entries(static_cast<int>(rng() % 6))))
          unscanned.push_back(n);
      } else if (op == 1 && t.node_count() > 1) {
        // The chosen node may already be removed or lie below a removed folder; remove_node leaves
        // both cases alone.
        remove_node(t, static_cast<NodeId>(1 + rng() % (t.node_count() - 1)));
      } else if (t.node_count() > 1) {
        // Merge a random rescan into a random live folder.
        const NodeId target = static_cast<NodeId>(rng() % t.node_count());
        if (!t.is_live(target) || !(t.flags(target) & kFolder) || (t.flags(target) & kLink)) continue;
        Tree o("/other");
        auto subs = add_scanned_children(o, 0, random_entries(static_cast<int>(rng() % 6)));
        for (NodeId s : subs) add_scanned_children(o, s, random_entries(static_cast<int>(rng() % 3)));
        std::unordered_set<NodeId> kept;
        // Half the time, the rescan's first folder is kept, so t's contents for it must survive
        // the merge.
        if (!subs.empty() && rng() % 2) kept.insert(subs[0]);
        merge_and_reaggregate(t, target, o, kept);
      }
      const std::string problem = check_tree(t);
      ASSERT_EQ(problem, "") << "round " << round << " step " << step;
      expect_batched_reads_match(t);
    }
  }
}

// The kept answers of LiveNodes are is_live's, in whatever order the nodes
// are asked about, removed folders and their insides included.
TEST(LiveNodesTest, AnswersAsIsLiveDoes) {
  Tree tree("/r");
  std::vector<NodeId> folders{0};
  std::mt19937 rng(3);
  for (int round = 0; round < 40; ++round) {
    const NodeId parent = folders[rng() % folders.size()];
    std::vector<ScanEntry> entries;
    for (int i = 0; i < 6; ++i) {
      ScanEntry e;
      e.name = "n" + std::to_string(round) + "_" + std::to_string(i);
      e.size = 1;
      if (i < 2) e.flags = kFolder;
      entries.push_back(e);
    }
    for (NodeId id : add_scanned_children(tree, parent, std::move(entries))) folders.push_back(id);
  }
  // Picks may repeat or fall inside an already removed folder, so fewer than eight distinct
  // subtrees may go.
  for (int i = 0; i < 8; ++i) remove_node(tree, folders[1 + rng() % (folders.size() - 1)]);
  std::vector<NodeId> order;
  // The three ids past node_count must also answer as not live, as is_live does for them.
  for (NodeId id = 0; id < tree.node_count() + 3; ++id) order.push_back(id);
  std::shuffle(order.begin(), order.end(), rng);
  LiveNodes live(tree);
  size_t gone = 0;
  for (NodeId id : order) {
    EXPECT_EQ(live(id), tree.is_live(id)) << id;
    gone += tree.is_live(id) ? 0 : 1;
  }
  // Those three out-of-range ids alone give 3, so the removals must have left at least one node
  // not live.
  EXPECT_GT(gone, 3u) << "the removals left nodes out";
}

}  // namespace
}  // namespace tarnwick
