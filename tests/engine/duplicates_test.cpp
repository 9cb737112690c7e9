/*
 * Tests the duplicate-file search from a scanned tree to the deletion guard. A temporary folder is
 * read into a Tree by read_folder and scan, and collect_duplicate_candidates turns its files into
 * candidates. find_duplicates groups them by name, name and size, name, size and date, or content.
 * check_keep_one_copy then compares each group's recorded state with the files on disk before a
 * deletion is allowed. A DuplicateProgress is passed by reference into each search, so the test
 * can read its counters afterwards or raise its cancel flag from another thread.
 */
#include "engine/duplicates.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "support/child_process.h"
#include "support/entries.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using testing::TempTree;

// Reads a folder tree into an analysis the way a scan delivers it: links
// flagged and not followed, every name of a hard-linked file listed with
// its size.
void read_folder(Tree& tree, NodeId id, const std::string& path) {
  // Names are gathered first and sorted, so children are added in byte order whatever order
  // readdir returns, and the visit-order expectations below can rely on it.
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      // Without skipping "." and "..", the recursion would re-enter the same folder and its parent
      // forever.
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<ScanEntry> entries;
  for (const auto& n : names) {
    struct stat st {};
    // lstat does not follow links, so a link is recorded as a link, as a scan records it. A name
    // that vanishes between readdir and lstat is skipped.
    if (::lstat((path + "/" + n).c_str(), &st) != 0) continue;
    // Only regular entries carry their size. Folders and links get 0, so a link never counts as a
    // file of some size.
    const bool file = !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
    // Only whole seconds of the modification time are kept, so the recorded times below compare at
    // one-second resolution.
    entries.push_back(testing::entry(n, {.size = file ? static_cast<uint64_t>(st.st_size) : 0,
                                         .modified = st.st_mtim.tv_sec,
                                         .flags = S_ISDIR(st.st_mode)   ? kFolder
                                                  : S_ISLNK(st.st_mode) ? kLink
                                                                        : NodeFlags{0}}));
  }
  // In the candidate test, sub[0] is the folder child, so the returned ids lead to the folders
  // that are read next, depth first, through the path node_path rebuilds from the tree.
  std::vector<NodeId> ids = add_scanned_children(tree, id, std::move(entries));
  for (NodeId sub : ids) read_folder(tree, sub, node_path(tree, sub));
}

// Node 0 is the root, which maps to the fixture's root folder.
Tree scan(const TempTree& dir) {
  Tree t(dir.root());
  read_folder(t, 0, dir.root());
  return t;
}

// Each byte becomes two lowercase digits, high nibble first. For example, 0xba gives "ba", which
// matches how published SHA-256 digests are written.
std::string hex(const Sha256Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Reference digest of a whole string in one call, used to check the file hasher's reads against
// it.
Sha256Digest one_shot_sha256(const std::string& bytes) {
  Sha256Digest d{};
  EVP_Digest(bytes.data(), bytes.size(), d.data(), nullptr, EVP_sha256(), nullptr);
  return d;
}

// Paths of every group, relative to the fixture's root.
std::vector<std::vector<std::string>> relative(const std::vector<DuplicateGroup>& groups, const TempTree& dir) {
  std::vector<std::vector<std::string>> out;
  for (const auto& g : groups) {
    std::vector<std::string> paths;
    // Drops the root and its separator. For example, root "/t/r" and path "/t/r/a/b" give "a/b".
    for (const auto& e : g.entries) paths.push_back(e.path.substr(dir.root().size() + 1));
    out.push_back(paths);
  }
  return out;
}

// Each call rescans the folder as it stands on disk, collects candidates from the root at or above
// the minimum, and searches them.
std::vector<DuplicateGroup> search(const TempTree& dir, DuplicateCriterion c, DuplicateProgress& progress,
                                   uint64_t minimum = 0) {
  Tree t = scan(dir);
  return find_duplicates(collect_duplicate_candidates(t, 0, minimum), c, progress);
}

// Needs a non-empty string, since back() of an empty one is undefined.
std::string with_last_byte(std::string s, char last) {
  s.back() = last;
  return s;
}

// Bytes are the top 8 bits of each step of x = x * 1103515245 + 12345, so output depends only on
// size and seed. With seed 0, x starts at 1, the first step gives 1103527590, and the first byte
// is 65.
std::string pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& ch : s) {
    x = x * 1103515245u + 12345u;
    ch = static_cast<char>(x >> 24);
  }
  return s;
}

// --- hashing -----------------------------------------------------------

TEST(DuplicatesHashTest, KnownDigestsAndTheFirst64KiB) {
  TempTree dir;
  std::atomic<bool> cancel{false};
  // The second argument chooses the first-64-KiB digest (true) or the whole-file digest (false). A
  // 3-byte file gives the same digest either way.
  auto abc = hash_file_sha256(dir.file("abc", "abc"), false, cancel);
  ASSERT_TRUE(abc);
  EXPECT_EQ(hex(*abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // An empty regular file still yields a digest, the one of no bytes, not an empty result.
  auto empty = hash_file_sha256(dir.file("empty"), true, cancel);
  ASSERT_TRUE(empty);
  EXPECT_EQ(hex(*empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // Longer than one read buffer, so the whole digest takes several reads.
  const std::string big = pattern(600000, 7);
  const std::string p = dir.file("big", big);
  // The first-pass digest covers exactly 65536 bytes, even though the file is far longer.
  EXPECT_EQ(hash_file_sha256(p, true, cancel), one_shot_sha256(big.substr(0, 65536)));
  EXPECT_EQ(hash_file_sha256(p, false, cancel), one_shot_sha256(big));

  // Once cancel is set, the hasher returns no digest rather than one over part of the file.
  cancel = true;
  EXPECT_FALSE(hash_file_sha256(p, false, cancel));
}

TEST(DuplicatesHashTest, OnlyRegularFilesAreRead) {
  TempTree dir;
  dir.dir("folder");
  // No process writes to this FIFO, so the test also shows that refusing it returns rather than
  // waits.
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0644), 0);
  dir.symlink("zero", "/dev/zero");  // links are followed: this one leads to an endless device
  std::atomic<bool> cancel{false};
  for (const char* name : {"missing", "folder", "fifo", "zero"}) {
    SCOPED_TRACE(name);
    // Each name fails in both modes, so neither pass reads anything but a regular file.
    EXPECT_FALSE(hash_file_sha256(dir.path(name), true, cancel));
    EXPECT_FALSE(hash_file_sha256(dir.path(name), false, cancel));
  }
}

// --- candidates ---------------------------------------------------------

TEST(DuplicatesCandidatesTest, KeepsNonEmptyFilesAtLeastTheMinimum) {
  Tree t("/r");
  // Every entry gets modified 1000, so the check on all[2].modified shows the time is copied into
  // the candidate.
  auto entry = [](std::string name, uint64_t size, NodeFlags flags = 0) {
    return testing::entry(std::move(name), {.size = size, .modified = 1000, .flags = flags});
  };
  std::vector<ScanEntry> top;
  top.push_back(entry("Empty", 0));
  top.push_back(entry("Small.TXT", 99));
  top.push_back(entry("ΣΟΦΟΣ", 100, kHidden | kCompressed));
  top.push_back(entry("link", 0, kLink));
  // A link with a size: a scan gives links none, only an index file can
  // bring one. It is still never a candidate.
  top.push_back(entry("indexed-link", 300, kLink));
  top.push_back(entry("sub", 0, kFolder));
  auto sub = add_scanned_children(t, 0, std::move(top));
  std::vector<ScanEntry> below;
  below.push_back(entry("Cloud", 500, kOffline));
  below.push_back(entry("old", 200));
  add_scanned_children(t, sub[0], std::move(below));

  // Even with minimum 0, the empty file, both links and the folder are left out. Candidate names
  // come out lowercased.
  auto all = collect_duplicate_candidates(t, 0, 0);
  std::vector<std::string> names;
  for (const auto& c : all) names.push_back(c.name);
  // visit order: last child first, folders opened where they stand
  EXPECT_THAT(names, ElementsAre("old", "cloud", "σοφος", "small.txt"));  // final sigma
  EXPECT_EQ(all[0].path, "/r/sub/old");
  // Entry flags reach the candidate unchanged, so the content search can later skip offline files.
  EXPECT_EQ(all[1].flags, kOffline);
  EXPECT_EQ(all[2].path, "/r/ΣΟΦΟΣ");
  EXPECT_EQ(all[2].size, 100u);
  EXPECT_EQ(all[2].modified, 1000);
  // Children keep the order they were added in, so ΣΟΦΟΣ, added third, is first_child + 2.
  EXPECT_EQ(all[2].node, t.first_child(0) + 2);

  names.clear();
  // The minimum is inclusive: 100 keeps the 100-byte file and drops the 99-byte one.
  for (const auto& c : collect_duplicate_candidates(t, 0, 100)) names.push_back(c.name);
  EXPECT_THAT(names, ElementsAre("old", "cloud", "σοφος"));
  // Starting from the folder limits the walk to its subtree: of 500 and 200 bytes, only the
  // 500-byte file reaches 300.
  EXPECT_EQ(collect_duplicate_candidates(t, sub[0], 300).size(), 1u);
}

// --- name criteria ------------------------------------------------------

DuplicateCandidate cand(std::string path, std::string name, uint64_t size, int64_t modified, NodeId node,
                        NodeFlags flags = 0) {
  // Argument order follows the aggregate: path, name, size, modified, node, flags.
  return DuplicateCandidate{std::move(path), std::move(name), size, modified, node, flags};
}

TEST(DuplicatesNameTest, KeysOfEachCriterion) {
  // Paths that do not exist: the name criteria never open a file.
  const std::vector<DuplicateCandidate> input = {
      cand("/n/b/été.txt", "été.txt", 10, 100, 1),  // from "ÉTÉ.TXT"
      cand("/n/a/été.txt", "été.txt", 10, 101, 2),  // one second later
      cand("/n/c/été.txt", "été.txt", 10, 100, 3, kOffline),
      cand("/n/x.bin", "x.bin", 5, 7, 4),
      cand("/n/y/x.bin", "x.bin", 7, 7, 5),
      cand("/n/solo", "solo", 10, 100, 6),
  };
  struct Case {
    DuplicateCriterion criterion;
    std::vector<std::vector<NodeId>> groups;  // node ids, in result order
  };
  // x.bin at 5 and 7 bytes matches by name only. Node 2 has modified 101, so the date criterion
  // keeps 1 and 3. Within a group, entries follow path order, /n/a before /n/b before /n/c. The
  // offline node 3 stays in every name group.
  const Case cases[] = {
      {DuplicateCriterion::name_only, {{2, 1, 3}, {4, 5}}},
      {DuplicateCriterion::name_size, {{2, 1, 3}}},
      {DuplicateCriterion::name_size_date, {{1, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.criterion));
    DuplicateProgress progress;
    progress.cancel = true;  // not consulted by the name criteria
    auto groups = find_duplicates(input, c.criterion, progress);
    std::vector<std::vector<NodeId>> ids;
    for (const auto& g : groups) {
      ids.emplace_back();
      for (const auto& e : g.entries) ids.back().push_back(e.node);
    }
    EXPECT_EQ(ids, c.groups);
    // No counter moves, because name criteria read no file.
    EXPECT_EQ(progress.total, 0u);
    EXPECT_EQ(progress.processed, 0u);
    EXPECT_EQ(progress.unreadable, 0u);
  }
  // A 5-byte and a 7-byte file of one name free 5 bytes.
  DuplicateProgress progress;
  auto groups = find_duplicates(input, DuplicateCriterion::name_only, progress);
  // Three 10-byte files free 30 minus the one kept, which is 20.
  EXPECT_EQ(group_reclaimable_bytes(groups[0]), 20u);
  EXPECT_EQ(group_reclaimable_bytes(groups[1]), 5u);
}

// --- content ------------------------------------------------------------

TEST(DuplicatesContentTest, NoGroupWithoutTwoFilesOfOneSize) {
  TempTree dir;
  DuplicateProgress progress;
  // Empty input gives no groups and leaves total at 0.
  EXPECT_TRUE(find_duplicates({}, DuplicateCriterion::content, progress).empty());
  EXPECT_EQ(progress.total, 0u);
  dir.file("a", "1");
  dir.file("b", "22");
  dir.file("c", "");
  dir.file("d", "");
  // The 1-byte and 2-byte files are each alone in their size, and the empty files are never
  // candidates, so nothing is hashed.
  EXPECT_TRUE(search(dir, DuplicateCriterion::content, progress).empty());
  EXPECT_EQ(progress.total, 0u);
  EXPECT_EQ(progress.processed, 0u);
}

TEST(DuplicatesContentTest, CopiesAgreeInEveryByteDecoysDifferInTheLast) {
  // Sizes around the first-pass limit and the read buffer: the decoy agrees
  // with the copies everywhere but in its last byte.
  for (size_t size : {1, 10, 65535, 65536, 65537, 262145, 700000}) {
    SCOPED_TRACE(size);
    TempTree dir;
    const std::string content = pattern(size, static_cast<unsigned>(size));
    dir.file("one/copy", content);
    dir.file("two/other name", content);
    dir.file("two/zz", content);
    // XOR 1 changes the last byte and keeps the size, so the decoy stays in the copies' size group
    // and must be told apart by hashing.
    dir.file("decoy", with_last_byte(content, static_cast<char>(content.back() ^ 1)));
    DuplicateProgress progress;
    auto groups = search(dir, DuplicateCriterion::content, progress);
    EXPECT_EQ(relative(groups, dir), (std::vector<std::vector<std::string>>{{"one/copy", "two/other name", "two/zz"}}));
    // All four files share one size, so all four are counted and processed, the decoy included.
    EXPECT_EQ(progress.total, 4u);
    EXPECT_EQ(progress.processed, 4u);
    EXPECT_EQ(progress.unreadable, 0u);
    ASSERT_EQ(groups.size(), 1u);
    // Three copies of size bytes free all but one: 2 × size.
    EXPECT_EQ(group_reclaimable_bytes(groups[0]), 2 * size);
    // Same content, different names: no group by name.
    EXPECT_TRUE(search(dir, DuplicateCriterion::name_size, progress).empty());
    // A criterion byte outside the four values means content.
    DuplicateProgress unknown;
    // 7 is none of the four criterion values.
    EXPECT_EQ(relative(search(dir, static_cast<DuplicateCriterion>(7), unknown), dir), relative(groups, dir));
  }
}

TEST(DuplicatesContentTest, HardLinksAreOneFile) {
  TempTree dir;
  const std::string content = pattern(5000, 1);
  dir.file("a/file", content);
  dir.dir("b");
  ASSERT_EQ(::link(dir.path("a/file").c_str(), dir.path("b/link").c_str()), 0);
  DuplicateProgress progress;
  // Both names lead to one inode, so one file alone makes no group.
  EXPECT_TRUE(search(dir, DuplicateCriterion::content, progress).empty());
  EXPECT_EQ(progress.total, 2u);
  EXPECT_EQ(progress.processed, 2u);  // the further link counts, unhashed

  // With a real copy, the group holds one name of the linked file: the one
  // met first (b is visited before a).
  dir.file("c/copy", content);
  DuplicateProgress again;
  auto groups = search(dir, DuplicateCriterion::content, again);
  EXPECT_EQ(relative(groups, dir), (std::vector<std::vector<std::string>>{{"b/link", "c/copy"}}));
  // The copy adds one processed file to the two names of the linked file.
  EXPECT_EQ(again.processed, 3u);
  EXPECT_EQ(again.unreadable, 0u);
}

TEST(DuplicatesContentTest, UnreadableCandidatesAreCountedAndLeftOut) {
  // Each replaces one of three copies after the scan; none may hang.
  struct Case {
    const char* name;
    std::function<void(TempTree&, const std::string&)> replace;
  };
  const Case cases[] = {
      {"gone", [](TempTree& d, const std::string& p) { d.remove(p); }},
      {"folder", [](TempTree& d, const std::string& p) { d.remove(p), d.dir(p); }},
      {"fifo",
       [](TempTree& d, const std::string& p) {
         d.remove(p);
         ASSERT_EQ(::mkfifo(d.path(p).c_str(), 0644), 0);
       }},
      {"endless device", [](TempTree& d, const std::string& p) { d.remove(p), d.symlink(p, "/dev/zero"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree dir;
    const std::string content = pattern(70000, 3);
    dir.file("a", content);
    dir.file("b", content);
    dir.file("c", content);
    Tree t = scan(dir);
    // The tree is scanned before the replacement, so the candidate for b still says it is a
    // 70000-byte regular file.
    c.replace(dir, "b");
    DuplicateProgress progress;
    auto groups = find_duplicates(collect_duplicate_candidates(t, 0, 0), DuplicateCriterion::content, progress);
    // The two readable copies still form a group, and the unreadable one is only counted.
    EXPECT_EQ(relative(groups, dir), (std::vector<std::vector<std::string>>{{"a", "c"}}));
    EXPECT_EQ(progress.total, 3u);
    EXPECT_EQ(progress.processed, 3u);
    EXPECT_EQ(progress.unreadable, 1u);
  }
}

TEST(DuplicatesContentTest, UnreadableForAnotherUser) {
  TempTree dir;
  ::chmod(dir.root().c_str(), 0755);
  dir.file("open", "same bytes");
  dir.file("closed", "same bytes");
  ::chmod(dir.path("closed").c_str(), 0);
  Tree t = scan(dir);
  auto candidates = collect_duplicate_candidates(t, 0, 0);
  // The check runs in a child with as_nobody set, and the lambda's bool decides success.
  EXPECT_TRUE(testing::child_succeeds(
      [&] {
        DuplicateProgress progress;
        auto groups = find_duplicates(candidates, DuplicateCriterion::content, progress);
        // Both files are processed, one cannot be read, and a lone readable file makes no group.
        return groups.empty() && progress.processed == 2 && progress.unreadable == 1;
      },
      {.as_nobody = true}));
}

TEST(DuplicatesContentTest, OfflineFilesStayOutOfTheContentSearchOnly) {
  TempTree dir;
  dir.file("a/same", "12345");
  dir.file("b/same", "12345");
  Tree t = scan(dir);
  auto candidates = collect_duplicate_candidates(t, 0, 0);
  // Marking the candidate after collection shows that find_duplicates itself reads the offline
  // flag for the content criterion.
  candidates[0].flags |= kOffline;
  DuplicateProgress content;
  EXPECT_TRUE(find_duplicates(candidates, DuplicateCriterion::content, content).empty());
  EXPECT_EQ(content.total, 0u);  // left out before anything was counted
  DuplicateProgress names;
  // Name criteria keep the offline file in the group.
  EXPECT_EQ(find_duplicates(candidates, DuplicateCriterion::name_size_date, names).size(), 1u);
}

TEST(DuplicatesContentTest, OrderOfGroupsAndEntries) {
  TempTree dir;
  // Paths compare by component: "x/a/..." comes before "x/a b/...", though
  // as whole texts "x/a " < "x/a/".
  dir.file("x/a/g", "other");
  dir.file("x/a b/g", "other");
  dir.file("x/ab", "other");
  // Two groups that free 5 bytes each: the one whose first path comes first leads.
  dir.file("x/a b/p1", "ppppp");
  dir.file("x/z/p2", "ppppp");
  dir.file("x/a/q1", "qqqqq");
  dir.file("x/z/q2", "qqqqq");
  DuplicateProgress progress;
  auto groups = search(dir, DuplicateCriterion::content, progress);
  // Groups come by reclaimable bytes, largest first. The two 5-byte ties then follow component
  // path order, so "x/a/q1" leads "x/a b/p1".
  EXPECT_EQ(relative(groups, dir), (std::vector<std::vector<std::string>>{
                                       {"x/a/g", "x/a b/g", "x/ab"},  // frees 10 bytes
                                       {"x/a/q1", "x/z/q2"},
                                       {"x/a b/p1", "x/z/p2"},
                                   }));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_TRUE(compare_duplicate_groups(groups[0], groups[1]));
  EXPECT_FALSE(compare_duplicate_groups(groups[1], groups[0]));
  // A group is not less than itself, which keeps the comparison a strict ordering usable for
  // sorting.
  EXPECT_FALSE(compare_duplicate_groups(groups[1], groups[1]));
}

TEST(DuplicatesContentTest, ManySizeGroupsGiveTheSameResultAsOneByOne) {
  // Enough groups to keep every hashing thread busy.
  TempTree dir;
  for (int g = 0; g < 60; ++g) {
    // Sizes 1000 + g × 2000 give each folder its own size, so groups never merge across folders.
    const std::string content = pattern(static_cast<size_t>(1000 + g * 2000), static_cast<unsigned>(g));
    // The copy count is g % 4 + 2, from 2 to 5 per group.
    for (int copy = 0; copy <= g % 4 + 1; ++copy)
      dir.file("g" + std::to_string(g) + "/c" + std::to_string(copy), content);
    // The decoy differs only in its last byte, and all sizes are under 65536, so the first pass
    // alone must exclude it.
    dir.file("g" + std::to_string(g) + "/decoy", with_last_byte(content, static_cast<char>(content.back() + 1)));
  }
  DuplicateProgress progress;
  auto groups = search(dir, DuplicateCriterion::content, progress);
  ASSERT_EQ(groups.size(), 60u);
  for (size_t i = 0; i < groups.size(); ++i) {
    const auto& entries = groups[i].entries;
    // Skipping the root and "/g" leaves text like "12/c0", and stoi reads the leading 12.
    const int g = std::stoi(entries[0].path.substr(dir.root().size() + 2));
    EXPECT_EQ(entries.size(), static_cast<size_t>(g % 4 + 2));
    for (const auto& e : entries) EXPECT_EQ(e.path.find("decoy"), std::string::npos);
    if (i > 0) {
      // Consecutive groups are in compare_duplicate_groups order.
      EXPECT_TRUE(compare_duplicate_groups(groups[i - 1], groups[i]));
    }
  }
}

TEST(DuplicatesContentTest, CancelGivesNoGroups) {
  TempTree dir;
  dir.file("small1", "done early");
  dir.file("small2", "done early");
  // Two large files that agree everywhere: sparse, so they cost no disk.
  for (const char* name : {"huge1", "huge2"}) {
    const int fd = ::open(dir.path(name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // A 1 GiB file of zeros made by ftruncate. Both huge files match, so both need a full read.
    ASSERT_EQ(::ftruncate(fd, 1ll << 30), 0);
    ::close(fd);
  }
  Tree t = scan(dir);
  {
    DuplicateProgress before;
    before.cancel = true;
    // A cancel raised before the search starts means no file is processed and no group is
    // returned.
    EXPECT_TRUE(find_duplicates(collect_duplicate_candidates(t, 0, 0), DuplicateCriterion::content, before).empty());
    EXPECT_EQ(before.processed, 0u);
  }
  // Raised once every first pass is done, while the whole files are read.
  DuplicateProgress during;
  std::thread stopper([&] {
    while (during.total == 0 || during.processed < during.total) std::this_thread::yield();
    during.cancel = true;
  });
  auto groups = find_duplicates(collect_duplicate_candidates(t, 0, 0), DuplicateCriterion::content, during);
  stopper.join();
  // After a cancel, not even the finished small pair is returned.
  EXPECT_TRUE(groups.empty());
  EXPECT_EQ(during.processed, 4u);
}

// --- paths --------------------------------------------------------------

TEST(DuplicatesPathOrderTest, ComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // Components compare by bytes: a shorter component that is a prefix sorts first, "B" (0x42)
  // precedes "a" (0x61), and a name starting with a byte above 0x7f sorts after "z".
  const Case cases[] = {
      {"/x/a/f", "/x/a b/f", true},  {"/x/a b/f", "/x/a/f", false}, {"/x/a", "/x/a/f", true},
      {"/x/a/f", "/x/a", false},     {"/x/ab", "/x/a/f", false},    {"/x/a/f", "/x/a/f", false},
      {"/x/\xc3\xa9", "/x/z", false}, {"/x/B", "/x/a", true},         {"/", "/a", true},
  };
  for (const auto& c : cases) EXPECT_EQ(path_order_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// --- deletion guard -----------------------------------------------------

struct GuardFixture {
  TempTree dir;
  std::vector<DuplicateGroup> groups;

  // One group of files created now, with their recorded state, as a content
  // search records it.
  void group(std::initializer_list<std::pair<const char*, NodeId>> files, const std::string& content = "0123456789") {
    DuplicateGroup g;
    // Marks the group as coming from a content search. The refusal texts then ask only for a new
    // search, not a new analysis.
    g.read_by_search = true;
    for (const auto& [rel, node] : files) {
      dir.file(rel, content);
      // A fixed mtime makes the recorded time equal the file's, so the guard passes until a case
      // changes something.
      dir.set_mtime(rel, 1700000000);
      // The relative path is stored as the name, with the content length as the recorded size.
      g.entries.push_back(DuplicateEntry{dir.path(rel), rel, content.size(), 1700000000, node});
    }
    groups.push_back(std::move(g));
  }
};

TEST(DuplicatesGuardTest, Cases) {
  const std::string kKeepOne = "Mantenha pelo menos uma cópia de cada grupo. Nenhuma cópia segura sobraria para:\n";
  const std::string kChanged = "Um arquivo mudou depois da busca. Faça a busca de novo:\n";
  const std::string kKeptChanged = "A cópia que ficaria mudou depois da busca. Faça a busca de novo:\n";
  struct Case {
    const char* name;
    std::unordered_set<NodeId> selected;
    std::function<void(GuardFixture&)> change;  // after the search
    std::string expected;                        // "" for success, else message + relative path
  };
  // A group with no marked file is never examined. A keeper that is missing, a folder, a FIFO, or
  // a link to the marked file counts as no copy. A keeper whose size or time changed (more than
  // one second) is reported by path. A changed marked file is reported as such. The first failing
  // group ends the check.
  const Case cases[] = {
      {"nothing marked, files gone", {}, [](GuardFixture& f) { f.dir.remove("g1"); }, ""},
      {"one marked, keeper unchanged", {2}, nullptr, ""},
      {"every file marked", {1, 2, 3}, nullptr, kKeepOne + "g1/a"},
      {"only copy deleted", {1, 3}, [](GuardFixture& f) { f.dir.remove("g1/b"); }, kKeepOne + "g1/a"},
      {"only copy now a folder", {1, 3}, [](GuardFixture& f) { f.dir.remove("g1/b"), f.dir.dir("g1/b"); },
       kKeepOne + "g1/a"},
      {"only copy now a link to the marked file", {1, 3},
       [](GuardFixture& f) { f.dir.remove("g1/b"), f.dir.symlink("g1/b", f.dir.path("g1/a")); }, kKeepOne + "g1/a"},
      {"only copy now a FIFO", {1, 3},
       [](GuardFixture& f) { f.dir.remove("g1/b"), ::mkfifo(f.dir.path("g1/b").c_str(), 0644); }, kKeepOne + "g1/a"},
      {"only copy's size changed", {1, 3}, [](GuardFixture& f) { f.dir.file("g1/b", "01234567890"); },
       kKeptChanged + "g1/b"},
      {"keeper one second newer", {1, 3}, [](GuardFixture& f) { f.dir.set_mtime("g1/b", 1700000001); }, ""},
      {"keeper one second older", {1, 3}, [](GuardFixture& f) { f.dir.set_mtime("g1/b", 1699999999); }, ""},
      {"keeper two seconds newer", {1, 3}, [](GuardFixture& f) { f.dir.set_mtime("g1/b", 1700000002); },
       kKeptChanged + "g1/b"},
      {"one kept copy gone, the other changed", {1},
       [](GuardFixture& f) { f.dir.remove("g1/b"), f.dir.file("g1/c", "+"); }, kKeptChanged + "g1/c"},
      {"first unmarked gone, second kept", {3}, [](GuardFixture& f) { f.dir.remove("g1/a"); }, ""},
      {"second marked file grew", {1, 3}, [](GuardFixture& f) { f.dir.file("g1/c", "0123456789+"); },
       kChanged + "g1/c"},
      {"marked file now a link", {1}, [](GuardFixture& f) { f.dir.remove("g1/a"), f.dir.symlink("g1/a", "b"); },
       kChanged + "g1/a"},
      {"first failing group ends the check", {1, 2, 3, 5},
       [](GuardFixture& f) { f.dir.file("g2/sub/d", "changed size"); }, kKeepOne + "g1/a"},
      {"unmarked groups are not looked at", {5}, [](GuardFixture& f) { f.dir.remove("g1"); }, ""},
      {"keeper's folder now leads to the marked file", {4, 6},
       [](GuardFixture& f) {
         f.dir.remove("g2/sub");
         f.dir.symlink("g2/sub", f.dir.path("g2"));  // g2/sub/d is now g2/d itself
       },
       kKeepOne + "g2/d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuardFixture f;
    // Nodes 1–3 are g1, and nodes 4–6 are g2, where node 5 lies under g2/sub.
    f.group({{"g1/a", 1}, {"g1/b", 2}, {"g1/c", 3}});
    f.group({{"g2/d", 4}, {"g2/sub/d", 5}, {"g2/e", 6}});
    if (c.change) c.change(f);
    auto r = check_keep_one_copy(f.groups, c.selected);
    if (c.expected.empty()) {
      // error() is only read when the result is not ok.
      EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    } else {
      ASSERT_FALSE(r.ok());
      const size_t cut = c.expected.find('\n') + 1;
      // The expected text keeps the message up to its newline, and the rest becomes an absolute
      // path through the fixture.
      EXPECT_EQ(r.error(), c.expected.substr(0, cut) + f.dir.path(c.expected.substr(cut)));
    }
  }
}

// A search records what it read of each file, so a file changed after the
// analysis but before the search is no reason to refuse, and a new search
// after a refusal clears it. A name criterion reads nothing, so there the
// refusal asks for the folder to be read again first.
TEST(DuplicatesGuardTest, WhatClearsARefusalIsWhatItsTextSays) {
  TempTree dir;
  dir.file("a/copia", "0123456789");
  dir.file("b/copia", "0123456789");
  dir.set_mtime("a/copia", 1700000000);
  dir.set_mtime("b/copia", 1700000000);
  Tree analysed = scan(dir);
  // Changing the file between the analysis and the search shows the content search records the
  // time it read, 1700000100, not the analysed 1700000000.
  dir.set_mtime("b/copia", 1700000100);  // changed after the analysis
  DuplicateProgress progress;
  auto groups = find_duplicates(collect_duplicate_candidates(analysed, 0, 0), DuplicateCriterion::content, progress);
  ASSERT_EQ(groups.size(), 1u);
  const NodeId b = groups[0].entries[1].node;
  EXPECT_EQ(groups[0].entries[1].modified, 1700000100);
  EXPECT_TRUE(check_keep_one_copy(groups, {b}).ok());

  // A change made after the search is refused. A new content search records the new time and
  // clears the refusal.
  dir.set_mtime("b/copia", 1700000200);  // changed after the search: refused until searched again
  auto refused = check_keep_one_copy(groups, {b});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Um arquivo mudou depois da busca. Faça a busca de novo:\n" + dir.path("b/copia"));
  groups = find_duplicates(collect_duplicate_candidates(analysed, 0, 0), DuplicateCriterion::content, progress);
  EXPECT_TRUE(check_keep_one_copy(groups, {b}).ok());

  // Name criteria carry the analysed times, so the tree from before the changes gives a refusal
  // whose text asks for the folder to be reread.
  groups = find_duplicates(collect_duplicate_candidates(analysed, 0, 0), DuplicateCriterion::name_size, progress);
  ASSERT_EQ(groups.size(), 1u);
  refused = check_keep_one_copy(groups, {b});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Um arquivo mudou depois da análise. Use \"Atualizar pasta\" (Ctrl+R) e faça a busca de novo:\n" +
                dir.path("b/copia"));
  // A fresh scan brings the current time in, and the check passes.
  groups = find_duplicates(collect_duplicate_candidates(scan(dir), 0, 0), DuplicateCriterion::name_size, progress);
  EXPECT_TRUE(check_keep_one_copy(groups, {b}).ok()) << "after the folder was read again";

  // The same for the copy that would stay: the refusal says it changed and
  // names the step that clears it, by content and by name.
  analysed = scan(dir);
  groups = find_duplicates(collect_duplicate_candidates(analysed, 0, 0), DuplicateCriterion::content, progress);
  ASSERT_EQ(groups.size(), 1u);
  const NodeId a = groups[0].entries[0].node;
  // Only the keeper changes, so the message names it as the copy that would stay.
  dir.set_mtime("b/copia", 1700000300);
  refused = check_keep_one_copy(groups, {a});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "A cópia que ficaria mudou depois da busca. Faça a busca de novo:\n" + dir.path("b/copia"));
  groups = find_duplicates(collect_duplicate_candidates(analysed, 0, 0), DuplicateCriterion::content, progress);
  EXPECT_TRUE(check_keep_one_copy(groups, {a}).ok()) << "after a new search";

  // The content, and so the size, changes, while the name still matches, so name_only still groups
  // the pair.
  dir.file("b/copia", "0123456789 e mais");
  groups = find_duplicates(collect_duplicate_candidates(analysed, 0, 0), DuplicateCriterion::name_only, progress);
  ASSERT_EQ(groups.size(), 1u);
  refused = check_keep_one_copy(groups, {a});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "A cópia que ficaria mudou depois da análise. Use \"Atualizar pasta\" (Ctrl+R) e faça a busca de "
            "novo:\n" +
                dir.path("b/copia"));
  groups = find_duplicates(collect_duplicate_candidates(analysed, 0, 0), DuplicateCriterion::name_only, progress);
  // Searching the same old tree again brings no new state, so the refusal remains.
  EXPECT_FALSE(check_keep_one_copy(groups, {a}).ok()) << "a new search alone reads nothing";
  analysed = scan(dir);
  groups = find_duplicates(collect_duplicate_candidates(analysed, 0, 0), DuplicateCriterion::name_only, progress);
  ASSERT_EQ(groups.size(), 1u);
  // The node is taken from the new tree's group, not from the earlier one.
  EXPECT_TRUE(check_keep_one_copy(groups, {groups[0].entries[0].node}).ok()) << "after the folder was read again";
}

TEST(DuplicatesGuardTest, RecordedTimeZeroComparesKindAndSizeOnly) {
  GuardFixture f;
  f.group({{"a", 1}, {"b", 2}});
  // A recorded time of 0 turns off the time comparison, so mtime 5 passes. The 7-byte rewrite then
  // fails on size.
  f.groups[0].entries[1].modified = 0;
  f.dir.set_mtime("b", 5);
  EXPECT_TRUE(check_keep_one_copy(f.groups, {1}).ok());
  f.dir.file("b", "shorter");
  EXPECT_FALSE(check_keep_one_copy(f.groups, {1}).ok());
}

TEST(DuplicatesGuardTest, AHardLinkOfAMarkedFileKeepsItsData) {
  // Name criteria may group two names of one file: trashing one name leaves
  // the data under the other, so that one is a keeper.
  GuardFixture f;
  f.group({{"a/same", 1}});
  f.dir.dir("b");
  ASSERT_EQ(::link(f.dir.path("a/same").c_str(), f.dir.path("b/same").c_str()), 0);
  // Added by hand, since a content search counts a hard-linked file once. The entry's recorded
  // state matches the shared inode.
  f.groups[0].entries.push_back(DuplicateEntry{f.dir.path("b/same"), "same", 10, 1700000000, 2});
  // Unlike a symlink keeper that leads to the marked file, a second hard-link name is accepted as
  // the keeper.
  EXPECT_TRUE(check_keep_one_copy(f.groups, {1}).ok());
}

TEST(DuplicatesGuardTest, ReclaimableBytes) {
  auto group = [](std::initializer_list<uint64_t> sizes) {
    DuplicateGroup g;
    for (uint64_t s : sizes) g.entries.push_back(DuplicateEntry{"/p", "p", s, 0, 0});
    return g;
  };
  EXPECT_EQ(group_reclaimable_bytes(group({10, 10, 10})), 20u);
  EXPECT_EQ(group_reclaimable_bytes(group({5, 7})), 5u);
  // An empty group frees nothing.
  EXPECT_EQ(group_reclaimable_bytes(group({})), 0u);
  // Every file but one largest, summed with saturation (sizes this large
  // come only from a damaged or crafted index file).
  constexpr uint64_t kHalf = uint64_t{1} << 63;
  // Two of the three 2^63 sizes sum to 2^64, which does not fit, so the result saturates to
  // UINT64_MAX.
  EXPECT_EQ(group_reclaimable_bytes(group({kHalf, kHalf, kHalf})), UINT64_MAX);
  // The largest, UINT64_MAX, is kept, and the remaining 1 + UINT64_MAX saturates.
  EXPECT_EQ(group_reclaimable_bytes(group({1, UINT64_MAX, UINT64_MAX})), UINT64_MAX);
  // The single largest is kept, so only 3 remains.
  EXPECT_EQ(group_reclaimable_bytes(group({UINT64_MAX, 3})), 3u);
}

}  // namespace
}  // namespace tarnwick
