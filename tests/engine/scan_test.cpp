/*
 * Exercises the scan engine from masks up to whole analyses: compiling and matching masks, the
 * entry filter and its record of hard links, listing one folder through the system or through
 * ListingHooks, the worker pool's totals, stopping and pausing, and how an analysis's roots are
 * prepared, started and replaced. Most tests build a temporary tree on disk, scan it with scan or
 * start_scan, and compare counts, sizes and flags with values worked out from that tree. Failures
 * are injected by installing ListingHooks under a HookGuard and passing
 * testing::hooked_listing_ops() to the code under test. Tests that start background scans poll
 * with wait_until.
 */
#include "engine/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "desktop/listing.h"
#include "desktop/listing_seam.h"
#include "engine/masks.h"
#include "support/child_process.h"
#include "support/entries.h"
#include "support/temp_tree.h"
#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using testing::HookGuard;
using testing::ListingHooks;
using testing::TempTree;
using testing::child_named;

// Keys the entries by name so tests can find items whatever the listing order. A repeated name
// keeps only the last entry. Reading a missing name with operator[] inserts a default entry
// instead of failing.
std::map<std::string, ScanEntry> by_name(std::vector<ScanEntry> entries) {
  std::map<std::string, ScanEntry> out;
  for (ScanEntry& e : entries) out[e.name] = std::move(e);
  return out;
}

// A socket's address holds at most 107 bytes: it is bound through its
// folder's descriptor, so that the temporary folder may have a path of any
// length.
void make_socket(const std::string& path) {
  // Splits at the last slash. For "/t/x/sock" the folder is "/t/x" and the suffix "/sock" keeps
  // its slash, so by_folder becomes "/proc/self/fd/N/sock".
  const size_t slash = path.rfind('/');
  ASSERT_NE(slash, std::string::npos);
  const int dir = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  const std::string by_folder = "/proc/self/fd/" + std::to_string(dir) + path.substr(slash);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address must fit together with its terminating NUL, hence strictly less than the array
  // size; the memcpy below copies size()+1 bytes to include that NUL.
  ASSERT_LT(by_folder.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, by_folder.c_str(), by_folder.size() + 1);
  // bind creates the socket node on disk. Closing the descriptor afterwards leaves the node in
  // place, which is all the listing tests need.
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ::close(dir);
}

// Runs a blocking scan with a ScanControl that no other thread can reach, so nothing cancels or
// pauses it.
Tree scan(const std::string& root, const ScanOptions& options = {}, const PoolSettings& settings = {}) {
  ScanControl control;
  return scan_tree(root, options, control, settings);
}

// Polls every 2 ms until condition holds. It returns false once more than limit has passed. The
// clock is checked only after a failed check, so a condition that is already true returns at once.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Masks and the filter

TEST(MasksTest, MatchTable) {
  // One row: the mask, the folder the item sits in, the item's name, and whether the one compiled
  // pattern should match.
  struct Case {
    const char* mask;
    const char* folder;
    const char* name;
    bool match;
  };
  // The rows pin down the rules. Matching ignores case, and `?` takes one character rather than
  // one byte. Parentheses, dots, brackets and plus are literal. A mask with a slash is matched
  // against folder/name, while one without is matched against the name alone. Blanks around a mask
  // are trimmed.
  const Case cases[] = {
      {"*.tmp", "/d", "A.TMP", true},
      {"*.tmp", "/d", "x.tmp", true},
      {"*.tmp", "/d", "x.tmp.bak", false},
      {"a?c", "/d", "abc", true},
      {"a?c", "/d", "ac", false},
      {"a?c", "/d", "aéc", true},  // one character, two bytes
      {"(1)", "/d", "(1)", true},
      {"(1)", "/d", "1", false},
      {"a.b", "/d", "axb", false},
      {"[ab]+", "/d", "[ab]+", true},
      {"[ab]+", "/d", "a", false},
      {"ÁRVORE*", "/d", "árvore.txt", true},
      {"a*b", "/d", "a\nb", true},     // a line feed in a name is a character like any other
      {"*.txt", "/d", "x\xff.txt", true},  // invalid bytes are matched as U+FFFD
      {"/tmp/x/*", "/tmp/x", "y", true},
      {"/tmp/x/*", "/tmp/x/a/b", "c", true},  // `*` also covers separators
      {"/tmp/x/*", "/tmp", "x", false},       // the folder itself stays
      {"/TMP/X", "/tmp", "x", true},
      {"x", "/tmp", "x", true},               // no slash: the name alone
      {"/x", "/tmp", "x", false},
      {"*\\b", "/d", "a\\b", true},  // a backslash is an ordinary character of a path
      {"  *.log  ", "/d", "a.log", true},
  };
  // Each mask must compile to exactly one pattern. The ASSERT stops at the first that does not,
  // since matching it would mean nothing.
  for (const Case& c : cases) {
    const auto patterns = compile_patterns({c.mask});
    ASSERT_EQ(patterns.size(), 1u) << c.mask;
    EXPECT_EQ(match_patterns(patterns, c.folder, c.name), c.match) << c.mask << " / " << c.folder << " / " << c.name;
  }
}

TEST(MasksTest, BlankMasksAreDroppedAndEmptyListsMatchNothing) {
  // Masks that are empty or only whitespace, tab included, yield no pattern at all.
  EXPECT_TRUE(compile_patterns({"", "   ", "\t"}).empty());
  // With no patterns nothing matches, whatever the name.
  EXPECT_FALSE(match_patterns({}, "/d", "x"));
  // Blanks among real masks are simply dropped: four masks give two patterns, and patterns[0] is
  // "*.a", which has no slash and so is not a full-path pattern.
  const auto patterns = compile_patterns({" ", "*.a", "", "*.b"});
  ASSERT_EQ(patterns.size(), 2u);
  EXPECT_TRUE(match_patterns(patterns, "/d", "x.b"));
  EXPECT_FALSE(patterns[0].full_path);
}

TEST(MasksTest, NoMaskTakesLongerThanLinearTime) {
  // A backtracking matcher would take ages on this pair; RE2 does not.
  const auto patterns = compile_patterns({"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"});
  // Twenty thousand a's and no b: the name must be rejected, and the test relies on this finishing
  // promptly.
  EXPECT_FALSE(match_patterns(patterns, "/d", std::string(20000, 'a')));
}

TEST(MasksTest, FilterRules) {
  // Builds an entry in which only the name and flags vary between rows.
  auto entry = [](const char* name, NodeFlags flags) { return testing::entry(name, 0, flags); };
  struct Case {
    ScanOptions options;
    ScanEntry entry;
    bool passes;
  };
  // The braces give, in order, exclusion masks, inclusion masks, whether hard links are counted
  // once, and whether hidden items are kept. The defaulted `{}` keeps hidden items, so that last
  // field defaults to true.
  const Case cases[] = {
      {{}, entry(".h", kHidden), true},
      {{{}, {}, false, false}, entry(".h", kHidden), false},
      {{{}, {}, false, false}, entry(".d", kHidden | kFolder), false},
      {{{"*.tmp"}, {}, false, true}, entry("a.tmp", 0), false},
      {{{"*.tmp"}, {}, false, true}, entry("a.tmpx", 0), true},
      {{{"cache"}, {}, false, true}, entry("Cache", kFolder), false},
      {{{}, {"*.pdf"}, false, true}, entry("a.pdf", 0), true},
      {{{}, {"*.pdf"}, false, true}, entry("a.txt", 0), false},
      {{{}, {"*.pdf"}, false, true}, entry("docs", kFolder), true},  // folders ignore include masks
      {{{"*.pdf"}, {"*.pdf"}, false, true}, entry("a.pdf", 0), false},  // exclusion wins
  };
  for (const Case& c : cases) {
    // A fresh filter for each row, so no state kept by a filter carries from one row to the next.
    const ScanFilter filter = build_scan_filter(c.options);
    EXPECT_EQ(entry_passes_filter(filter, "/d", c.entry), c.passes) << c.entry.name;
  }
}

TEST(MasksTest, HardLinksSeenTwiceKeepSizeButNotAllocation) {
  // Every file claims 100 bytes with 4096 allocated. file_id is {device, inode}, and the default
  // kLinked flag marks a file with more than one name.
  auto file = [](const char* name, uint64_t inode, uint64_t device, NodeFlags flags = kLinked) {
    ScanEntry e = testing::entry(name, {.size = 100, .allocated = 4096, .file_id = {device, inode}});
    e.flags = flags;
    return e;
  };
  // Counting once: the filter remembers the ids of linked files across calls, so the second
  // listing sees what the first recorded.
  ScanFilter once = build_scan_filter({{}, {}, true, true});
  // one-name lacks kLinked, so its id is not recorded even though it has one.
  std::vector<ScanEntry> first{file("a", 7, 1), file("b", 8, 1), file("one-name", 9, 1, 0)};
  std::vector<ScanEntry> second{file("a2", 7, 1), file("other-disk", 7, 2), file("single", 0, 0),
                                file("one-name-again", 9, 1, 0)};
  // Order matters here. /d is filtered first, so "a" keeps its allocation, and "a2", with the same
  // device and inode, loses it.
  filter_listing(once, "/d", first);
  filter_listing(once, "/e", second);
  EXPECT_EQ(first[0].allocated, 4096u);
  EXPECT_EQ(second[0].allocated, 0u);     // inode 7 of device 1 again
  EXPECT_EQ(second[0].size, 100u);
  EXPECT_EQ(second[0].file_id, first[0].file_id);  // the id stays: it names the file
  EXPECT_EQ(second[1].allocated, 4096u);  // same inode, another device
  EXPECT_EQ(second[2].allocated, 4096u);  // no id: always counted
  // A file read with one name is never looked for again (a name made while
  // the scan runs is settled by a refresh).
  EXPECT_EQ(second[3].allocated, 4096u);

  // The default filter counts every name, so a second name in the same listing keeps its 4096
  // bytes.
  ScanFilter every = build_scan_filter({});
  std::vector<ScanEntry> again{file("a", 7, 1), file("a2", 7, 1)};
  filter_listing(every, "/d", again);
  EXPECT_EQ(again[1].allocated, 4096u);
}

// ---------------------------------------------------------------------------
// Listing

TEST(ListingTest, EmptyFolderGivesEmptyCompleteListing) {
  TempTree d;
  // The second argument asks for file ids. A readable empty folder must give a value, not an
  // error, with no entries and an empty trailing_error.
  auto listing = list_directory(d.root(), true);
  ASSERT_TRUE(listing);
  EXPECT_TRUE(listing->entries.empty());
  EXPECT_EQ(listing->trailing_error, "");
}

TEST(ListingTest, KindsSizesFlagsAndIds) {
  TempTree d;
  d.file_of_size("a.txt", 5000);
  d.file(".hidden", "x");
  // A name of three dots begins with a dot, so it is expected to be hidden like any other dot
  // name.
  d.file("...", "");
  d.dir("sub");
  // An absolute link to a folder, a relative link to a file and a link to nothing: each must be
  // reported as a link, with no size taken from its target.
  d.symlink("to_sub", d.path("sub"));
  d.symlink("to_file", "a.txt");
  d.symlink("dangling", "nowhere");
  d.set_mtime("a.txt", 1500000000);
  ASSERT_EQ(::mkfifo(d.path("pipe").c_str(), 0644), 0);
  make_socket(d.path("sock"));
  // "hard" is a second name for a.txt, which is why a.txt is expected to carry kLinked below.
  ASSERT_EQ(::link(d.path("a.txt").c_str(), d.path("hard").c_str()), 0);

  auto listing = list_directory(d.root(), true);
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->trailing_error, "");
  auto e = by_name(std::move(listing->entries));
  ASSERT_EQ(e.size(), 10u);  // "." and ".." are not items
  EXPECT_EQ(e["a.txt"].flags, kLinked);  // two names
  EXPECT_EQ(e["a.txt"].size, 5000u);
  // Allocation is compared with what the file system reports for the file, since it depends on the
  // block size and cannot be fixed in advance.
  EXPECT_EQ(e["a.txt"].allocated, testing::allocated_space(d.path("a.txt")));
  EXPECT_EQ(e["a.txt"].modified, 1500000000);
  EXPECT_FALSE(e["a.txt"].file_id.empty());
  EXPECT_EQ(e["hard"].file_id, e["a.txt"].file_id);
  // The id is the file's device and inode, as stat gives them: an inode
  // number alone repeats across file systems.
  struct stat st {};
  ASSERT_EQ(::lstat(d.path("a.txt").c_str(), &st), 0);
  EXPECT_EQ(e["a.txt"].file_id, (FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}));
  // One name only: the id all the same, since another name may come later.
  ASSERT_EQ(::lstat(d.path(".hidden").c_str(), &st), 0);
  EXPECT_EQ(e[".hidden"].file_id, (FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}));
  EXPECT_EQ(e[".hidden"].flags, kHidden);
  EXPECT_TRUE(e["sub"].file_id.empty());  // folders and links have none
  EXPECT_TRUE(e["to_file"].file_id.empty());
  EXPECT_EQ(e["..."].flags, kHidden);
  EXPECT_EQ(e["sub"].flags, kFolder);
  EXPECT_EQ(e["to_sub"].flags, kFolder | kLink);
  // A link to a folder carries kFolder as well as kLink, but neither the size nor the allocation
  // of its target.
  EXPECT_EQ(e["to_sub"].size, 0u);
  EXPECT_EQ(e["to_sub"].allocated, 0u);
  EXPECT_EQ(e["to_file"].flags, kLink);
  EXPECT_EQ(e["to_file"].size, 0u);
  EXPECT_EQ(e["dangling"].flags, kLink);
  // A FIFO and a socket are neither folders, links nor hidden, so their flags are zero; the pipe
  // is listed with size zero.
  EXPECT_EQ(e["pipe"].flags, 0);
  EXPECT_EQ(e["pipe"].size, 0u);
  EXPECT_EQ(e["sock"].flags, 0);

  // When ids are not requested, no entry carries one, linked files included.
  auto without_ids = list_directory(d.root(), false);
  ASSERT_TRUE(without_ids);
  for (const ScanEntry& x : without_ids->entries) EXPECT_TRUE(x.file_id.empty()) << x.name;
}

// Two fresh tmpfs file systems, mounted in a mount namespace of this test
// process's own (so they vanish with it). Needs the right to mount, which a
// test run as root has; `ok` is false otherwise.
class TwoFileSystems {
 public:
  // Each step returns early on failure, leaving ok false. unshare gives the process its own mount
  // table, and remounting / recursively private keeps the tmpfs mounts made below from reaching
  // the outer namespace.
  TwoFileSystems() {
    if (::unshare(CLONE_NEWNS) != 0) return;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    // Each tmpfs is capped at 1 MiB, enough for one 4096-byte file. A failed mount ends the loop,
    // and only the mounts already recorded in mounted are undone.
    for (const char* name : {"um", "dois"}) {
      const std::string at = d.dir(name);
      if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") != 0) return;
      mounted.push_back(at);
    }
    ok = true;
  }
  ~TwoFileSystems() {
    // Lazy detach, so the mounts go even if something still holds them. This runs before the
    // members are destroyed, so the folders are unmounted before d removes them.
    for (const std::string& at : mounted) ::umount2(at.c_str(), MNT_DETACH);
  }

  // Declared first, so it exists before the constructor body makes folders in it and is destroyed
  // last.
  TempTree d;
  std::vector<std::string> mounted;
  bool ok = false;
};

TEST(ListingTest, EqualInodesOnTwoDevicesAreTwoFiles) {
  TwoFileSystems fs;
  if (!fs.ok) GTEST_SKIP() << "no second file system at hand (mounting needs root)";
  // The same steps on two fresh file systems give the same inode numbers.
  for (const std::string& root : fs.mounted) {
    // file_of_size takes a path relative to the temp root, so the root prefix and its slash are
    // cut off: "<root>/um" becomes "um/a".
    fs.d.file_of_size(root.substr(fs.d.root().size() + 1) + "/a", 4096);
    // Gives each file a second name, so both names carry kLinked and a filter counting once
    // records their id.
    ASSERT_EQ(::link((root + "/a").c_str(), (root + "/a2").c_str()), 0);
  }
  struct stat one {};
  struct stat two {};
  ASSERT_EQ(::lstat((fs.mounted[0] + "/a").c_str(), &one), 0);
  ASSERT_EQ(::lstat((fs.mounted[1] + "/a").c_str(), &two), 0);
  ASSERT_NE(one.st_dev, two.st_dev);
  // The test only means something when the inode numbers collide; otherwise it skips rather than
  // passing for nothing.
  if (one.st_ino != two.st_ino) GTEST_SKIP() << "the two file systems numbered their files differently";
  // st_blocks counts 512-byte units, so the allocation is blocks × 512.
  const uint64_t allocated = static_cast<uint64_t>(one.st_blocks) * 512;
  ASSERT_GT(allocated, 0u);

  auto first = list_directory(fs.mounted[0], true);
  auto second = list_directory(fs.mounted[1], true);
  ASSERT_TRUE(first && second);
  auto e1 = by_name(std::move(first->entries));
  auto e2 = by_name(std::move(second->entries));
  EXPECT_EQ(e1["a"].file_id, e1["a2"].file_id);
  EXPECT_NE(e1["a"].file_id, e2["a"].file_id);

  // One analysis of both: each file system's file is counted once, and the
  // second one is not taken for a name of the first.
  const OpenAnalysis analysis = start_scan(fs.mounted, make_scan_options({}, {}, true, true), {});
  ASSERT_TRUE(wait_until([&] { return is_scan_done(analysis); }));
  auto t = analysis.tree->read();
  // Node 0 is the synthetic top over both mounts, with one child per root.
  const std::vector<NodeId> roots = t->children(0).to_vector();
  ASSERT_EQ(roots.size(), 2u);
  // Within each mount, a and a2 share an id, so each root's allocation is one file's. If the
  // device were ignored, the second root's file would look like a name already seen and get zero.
  EXPECT_EQ(t->allocated(roots[0]), allocated);
  EXPECT_EQ(t->allocated(roots[1]), allocated);
  EXPECT_EQ(t->size(roots[1]), 2u * 4096);  // both names keep their size
}

TEST(ListingTest, FolderThatCannotBeOpenedFails) {
  TempTree d;
  d.file("f");
  d.dir("real");
  d.symlink("link", d.path("real"));
  // A missing path, a plain file and a link to a folder are all refused; the link is not followed
  // to the folder it names.
  for (const char* name : {"missing", "f", "link"}) {
    auto listing = list_directory(d.path(name), false);
    EXPECT_FALSE(listing) << name;
  }
  auto missing = list_directory(d.path("missing"), false);
  ASSERT_FALSE(missing);
  // The error must map to its fixed display text; the test pins the exact wording.
  EXPECT_EQ(io_error_text(missing.error()), "não encontrado");
}

TEST(ListingTest, LaterBatchFailingKeepsWhatWasRead) {
  TempTree d;
  for (int i = 0; i < 40; ++i) d.file("arquivo-" + std::to_string(i));
  // Shared counter, so the hook lambda copied into the guard and the test both see the same count.
  auto calls = std::make_shared<std::atomic<int>>(0);
  HookGuard guard(ListingHooks{.read = [calls](int fd, void* buffer, size_t) -> long {
    // Post-increment: the second call, index 1, fails with EIO, so the first batch is kept and the
    // rest is lost.
    if ((*calls)++ == 1) {
      errno = EIO;
      return -1;
    }
    // Reading at most 256 bytes per batch forces several batches for 40 entries, so a failure at
    // the second leaves some entries read, but not all.
    return system_listing_ops().read_batch(fd, buffer, 256);  // a few records per batch
  }});
  auto listing = list_directory(d.root(), false, testing::hooked_listing_ops());
  ASSERT_TRUE(listing);
  EXPECT_GT(listing->entries.size(), 0u);
  EXPECT_LT(listing->entries.size(), 40u);
  // The failure after a good batch becomes a trailing_error naming system error 5, instead of
  // failing the whole listing.
  EXPECT_EQ(listing->trailing_error, "leitura incompleta (erro do sistema 5)");

  calls->store(1);  // now the very first batch fails
  auto failed = list_directory(d.root(), false, testing::hooked_listing_ops());
  ASSERT_FALSE(failed);
  // With nothing read yet, the same error fails the listing outright and keeps the system code.
  EXPECT_EQ(failed.error().code, EIO);
}

TEST(ListingTest, ItemMetadataFailures) {
  TempTree d;
  d.file_of_size("stay", 10);
  d.file("gone");
  d.file_of_size("locked", 10);
  d.dir("lockeddir");
  d.dir("mnt");
  // The hook replaces the per-item metadata query. gone has vanished, names beginning "locked" are
  // denied, and mnt is reported on a neighbouring device. Every other name goes to statx.
  HookGuard guard(ListingHooks{.query = [](int dirfd, const char* name, int flags, unsigned mask,
                                           struct statx* out) {
    const std::string n = name;
    if (n == "gone") {
      errno = ENOENT;  // removed after the batch was read
      return -1;
    }
    // rfind at position 0 is a starts-with test, so both locked and lockeddir are denied.
    if (n.rfind("locked", 0) == 0) {
      errno = EACCES;
      return -1;
    }
    const int rc = ::statx(dirfd, name, flags, mask, out);
    // Bumping the minor device number makes mnt look like the root of another mount, which the
    // listing is expected to mark as kFolder | kLink.
    if (rc == 0 && n == "mnt") out->stx_dev_minor += 1;  // another device: a mount root
    return rc;
  }});
  auto listing = list_directory(d.root(), false, testing::hooked_listing_ops());
  ASSERT_TRUE(listing);
  auto e = by_name(std::move(listing->entries));
  // Five items minus gone: a vanished item is dropped, while denied items stay.
  EXPECT_EQ(e.size(), 4u);
  EXPECT_EQ(e.count("gone"), 0u);
  EXPECT_EQ(e["stay"].size, 10u);
  EXPECT_EQ(e["locked"].flags, 0);
  EXPECT_EQ(e["locked"].size, 0u);  // kept, with its kind and no values
  EXPECT_EQ(e["lockeddir"].flags, kFolder);
  EXPECT_EQ(e["mnt"].flags, kFolder | kLink);
  // Denied items leave the listing usable and set a trailing_error for the access failure.
  EXPECT_EQ(listing->trailing_error, "leitura incompleta (acesso negado)");
}

// ---------------------------------------------------------------------------
// Worker pool

TEST(ScanTest, WorkerCountTable) {
  // Pairs of processor count and expected workers. Zero processors falls back to four, one is
  // raised to two, and counts above twelve are capped at twelve.
  const std::pair<unsigned, unsigned> cases[] = {{0, 4}, {1, 2}, {2, 2}, {8, 8}, {12, 12}, {13, 12}, {32, 12}};
  for (auto [processors, workers] : cases) EXPECT_EQ(worker_count_for(processors), workers) << processors;
  // Whatever this machine reports, the count chosen stays within 2..12.
  EXPECT_GE(scan_worker_count(), 2u);
  EXPECT_LE(scan_worker_count(), 12u);
}

// root: a.txt(100) docs/{r.pdf(3000) .cfg(10) deep/x.tmp(50)} .cache/big.bin(10000) empty/
struct Fixture {
  TempTree d;
  Fixture() {
    // Totals worked out from this fixture: five files of 100+3000+10+50+10000 = 13160 bytes, and
    // four folders, docs, docs/deep, .cache and empty.
    d.file_of_size("a.txt", 100);
    d.file_of_size("docs/r.pdf", 3000);
    d.file_of_size("docs/.cfg", 10);
    d.file_of_size("docs/deep/x.tmp", 50);
    d.file_of_size(".cache/big.bin", 10000);
    d.dir("empty");
    // deep's own mtime is set older than its file's, so a folder's modified time must come from
    // its newest item below (1700000000), not from the folder itself.
    d.set_mtime("docs/deep/x.tmp", 1700000000);
    d.set_mtime("docs/deep", 1600000000);
  }
};

TEST(ScanTest, ReadsWholeTreeWithTotals) {
  Fixture f;
  // One worker and four workers must give the same tree and totals.
  for (unsigned workers : {1u, 4u}) {
    // {workers} fills the first field of PoolSettings, the worker count.
    const Tree t = scan(f.d.root(), {}, {workers});
    // check_tree gives an empty string for a consistent tree, otherwise text describing what is
    // wrong.
    EXPECT_EQ(check_tree(t), "");
    EXPECT_EQ(t.files(0), 5u);
    EXPECT_EQ(t.folders(0), 4u);
    EXPECT_EQ(t.size(0), 13160u);
    uint64_t allocated = 0;
    for (const char* p : {"a.txt", "docs/r.pdf", "docs/.cfg", "docs/deep/x.tmp", ".cache/big.bin"})
      allocated += testing::allocated_space(f.d.path(p));
    EXPECT_EQ(t.allocated(0), allocated);
    EXPECT_EQ(t.error_count(), 0u);
    const NodeId docs = child_named(t, 0, "docs");
    const NodeId deep = child_named(t, docs, "deep");
    const NodeId x = child_named(t, deep, "x.tmp");
    ASSERT_NE(x, kNoNode);
    EXPECT_EQ(node_path(t, x), f.d.path("docs/deep/x.tmp"));
    EXPECT_EQ(t.modified(deep), 1700000000);  // the newest file below
    // .cache is both a folder and hidden, and its flags are exactly those two combined.
    EXPECT_EQ(t.flags(child_named(t, 0, ".cache")), kFolder | kHidden);
  }
}

// Readers during a scan see a whole tree at every moment: every child
// reachable, every total the sum of what is shown below it.
TEST(ScanTest, ReadersDuringAScanSeeAWholeTree) {
  TempTree d;
  // 12 × 6 folders of 8 files each, sized 1..8, so each q folder holds 36 bytes.
  for (int a = 0; a < 12; ++a) {
    for (int b = 0; b < 6; ++b) {
      for (int f = 0; f < 8; ++f)
        d.file_of_size(
            "p" + std::to_string(a) + "/q" + std::to_string(b) + "/arquivo-" + std::to_string(f) + "\xc3\xa7",
            static_cast<uint64_t>(f + 1));
    }
  }
  // Four workers and a null listing-ops pointer; the empty third argument means no repaint
  // callback.
  const OpenAnalysis analysis = start_scan({d.root()}, {}, {}, {4, nullptr});
  int looks = 0;
  for (bool done = false; !done;) {
    done = is_scan_done(analysis);  // read before the look, so the last look sees the end
    const auto tree = analysis.tree->read();
    // An inconsistent snapshot fails at once and reports the look number, which shows how far the
    // scan had got.
    ASSERT_EQ(check_tree(*tree), "") << "look " << looks;
    ++looks;
  }
  const auto tree = analysis.tree->read();
  // 12·6·8 = 576 files; 12 p folders plus 72 q folders = 84; 72 folders × 36 bytes = 2592.
  EXPECT_EQ(tree->files(0), 12u * 6 * 8);
  EXPECT_EQ(tree->folders(0), 12u + 12 * 6);
  EXPECT_EQ(tree->size(0), 12u * 6 * 36);
}

TEST(ScanTest, OptionsTable) {
  Fixture f;
  struct Case {
    const char* what;
    ScanOptions options;
    uint64_t files, folders, size;
  };
  // Rows worked from the fixture. Hiding drops .cfg and .cache with big.bin: 3 files, 3 folders,
  // 3150. *.TMP drops x.tmp despite its case (−50). Excluding docs drops it with deep and its
  // three files. Include *.pdf keeps only r.pdf but all four folders. The path mask empties docs
  // but keeps docs itself.
  const Case cases[] = {
      {"hidden left out", {{}, {}, false, false}, 3, 3, 3150},
      {"exclude by name", {{"*.TMP"}, {}, false, true}, 4, 4, 13110},
      {"excluded folder is not read", {{"docs"}, {}, false, true}, 2, 2, 10100},
      {"include keeps every folder", {{}, {"*.pdf"}, false, true}, 1, 4, 3000},
      {"path mask empties the folder", {{f.d.path("docs") + "/*"}, {}, false, true}, 2, 3, 10100},
  };
  for (const Case& c : cases) {
    const Tree t = scan(f.d.root(), c.options);
    EXPECT_EQ(check_tree(t), "") << c.what;
    EXPECT_EQ(t.files(0), c.files) << c.what;
    EXPECT_EQ(t.folders(0), c.folders) << c.what;
    EXPECT_EQ(t.size(0), c.size) << c.what;
  }
}

TEST(ScanTest, HardLinksCountedOnceOrEveryTime) {
  TempTree d;
  d.file_of_size("a/big", 20000);
  d.dir("b");
  ASSERT_EQ(::link(d.path("a/big").c_str(), d.path("b/again").c_str()), 0);
  const uint64_t one = testing::allocated_space(d.path("a/big"));
  ASSERT_GT(one, 0u);
  // Default counting: both names add their size and allocation.
  const Tree every = scan(d.root());
  EXPECT_EQ(every.size(0), 40000u);
  EXPECT_EQ(every.allocated(0), 2 * one);
  // Counted once: the size still sums both names to 40000, since the filter keeps size, but the
  // allocation is one file's.
  const Tree once = scan(d.root(), {{}, {}, true, true});
  EXPECT_EQ(once.size(0), 40000u);
  EXPECT_EQ(once.allocated(0), one);
  EXPECT_EQ(check_tree(once), "");
}

TEST(ScanTest, OddItemsAreListedAndNeverFollowed) {
  TempTree d;
  d.file_of_size("sub/f", 10);
  ASSERT_EQ(::mkfifo(d.path("pipe").c_str(), 0644), 0);
  make_socket(d.path("sock"));
  d.symlink("loop", "loop");          // a link to itself
  // up points back at the root. The scan must list it as a folder link and not enter it, or it
  // would go round without end.
  d.symlink("sub/up", "..");          // a cycle through a link to a folder
  // Three names with invalid UTF-8 in one listing. Each is shown with U+FFFD in place of its bad
  // bytes, but keeps its raw bytes for building its path.
  d.file_of_size("bad\xff\xfe.txt", 3);
  d.file_of_size("z\xc3", 1);  // a second bad name in the same listing
  d.file_of_size("y\xe2\x82", 1);
  d.file_of_size("line\nfeed", 4);
  // Making a device node may need privileges, so the expected file count depends on whether it was
  // created.
  const bool device = ::mknod(d.path("null").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;

  const Tree t = scan(d.root());
  EXPECT_EQ(check_tree(t), "");
  EXPECT_EQ(t.error_count(), 0u);
  EXPECT_EQ(t.flags(child_named(t, 0, "pipe")), 0);
  EXPECT_EQ(t.flags(child_named(t, 0, "sock")), 0);
  EXPECT_EQ(t.flags(child_named(t, 0, "loop")), kLink);
  const NodeId up = child_named(t, child_named(t, 0, "sub"), "up");
  EXPECT_EQ(t.flags(up), kFolder | kLink);
  EXPECT_TRUE(t.children(up).empty());
  const NodeId bad = child_named(t, 0, "bad\xEF\xBF\xBD\xEF\xBF\xBD.txt");
  ASSERT_NE(bad, kNoNode);
  EXPECT_EQ(t.raw_name(bad), "bad\xff\xfe.txt");
  EXPECT_EQ(node_path(t, bad), d.path("bad\xff\xfe.txt"));
  EXPECT_EQ(t.raw_name(child_named(t, 0, "z\xEF\xBF\xBD")), "z\xc3");
  EXPECT_EQ(t.raw_name(child_named(t, 0, "y\xEF\xBF\xBD")), "y\xe2\x82");
  EXPECT_EQ(t.size(child_named(t, 0, "line\nfeed")), 4u);
  // Files: f, pipe, sock, loop, three bad names and line\nfeed make eight, nine with the device;
  // up is a folder link.
  EXPECT_EQ(t.files(0), device ? 9u : 8u);
  // 10+3+1+1+4 = 19; the pipe, socket and links add nothing.
  EXPECT_EQ(t.size(0), 19u);
}

TEST(ScanTest, PathLongerThanPathMax) {
  TempTree d;
  const std::string part(200, 'p');
  // Built with mkdirat and openat one level at a time, since a path longer than PATH_MAX cannot be
  // handed to the system whole.
  int fd = ::open(d.root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string deepest = d.root();
  // 25 levels of 200 characters give more than 5000 bytes below the root, well past PATH_MAX.
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(::mkdirat(fd, part.c_str(), 0755), 0);
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    deepest += "/" + part;
  }
  const int file = ::openat(fd, "fundo.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::write(file, "1234567", 7), 7);
  ::close(file);
  ::close(fd);
  ASSERT_GT(deepest.size(), static_cast<size_t>(PATH_MAX));

  const Tree t = scan(d.root());
  // Prints the first error if there is one, to show where the long path broke.
  EXPECT_EQ(t.error_count(), 0u) << (t.errors().empty() ? "" : t.errors()[0]);
  EXPECT_EQ(t.files(0), 1u);
  EXPECT_EQ(t.folders(0), 25u);
  EXPECT_EQ(t.size(0), 7u);
  // The listing itself must also reach the deepest folder when given its full over-long path.
  auto listing = list_directory(deepest, false);
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].size, 7u);
}

TEST(ScanTest, FolderVanishingMidScanIsFlagged) {
  TempTree d;
  d.file_of_size("gone/f", 10);
  d.file_of_size("keep/f", 20);
  // The open hook deletes gone just before it is opened. The root's listing has already seen it,
  // but reading it fails with not found.
  HookGuard guard(ListingHooks{.open = [](int dirfd, const char* name, int flags) {
    const std::string path = testing::opened_path(dirfd, name);
    if (path.size() >= 5 && path.compare(path.size() - 5, 5, "/gone") == 0) testing::remove_all(path);
    return ::openat(dirfd, name, flags);
  }});
  // A worker count of 0, as in the default settings, together with the hooked listing operations.
  const Tree t = scan(d.root(), {}, {0, &testing::hooked_listing_ops()});
  EXPECT_EQ(check_tree(t), "");
  const NodeId gone = child_named(t, 0, "gone");
  // The vanished folder stays in the tree, marked kUnreadable, and its one error names its path;
  // only keep's 20 bytes count.
  EXPECT_TRUE(t.flags(gone) & kUnreadable);
  EXPECT_EQ(t.error_count(), 1u);
  ASSERT_EQ(t.errors().size(), 1u);
  EXPECT_EQ(t.errors()[0], d.path("gone") + ": não encontrado");
  EXPECT_EQ(t.size(0), 20u);
}

TEST(ScanTest, UnreadableRootAndSubFolder) {
  TempTree d;
  // The temp root is opened to others, since the checks run as an unprivileged user.
  ASSERT_EQ(::chmod(d.root().c_str(), 0755), 0);
  d.file_of_size("tree/open/f", 10);
  d.file_of_size("tree/closed/f", 20);
  d.file_of_size("closedroot/f", 30);
  // Mode 0 denies that unprivileged user any reading of these two folders.
  ASSERT_EQ(::chmod(d.path("tree/closed").c_str(), 0), 0);
  ASSERT_EQ(::chmod(d.path("closedroot").c_str(), 0), 0);
  const std::string tree_root = d.path("tree"), closed_root = d.path("closedroot");
  // The checks are folded into one bool that the lambda returns, with the first error printed to
  // stderr when any check fails.
  const bool ok = testing::child_succeeds(
      [&] {
        const Tree t = scan(tree_root);
        const NodeId closed = child_named(t, 0, "closed");
        // A closed sub-folder is flagged, gives one error and drops its 20 bytes, while the
        // readable root above it is not flagged.
        bool ok = check_tree(t).empty() && closed != kNoNode && (t.flags(closed) & kUnreadable) &&
                  t.error_count() == 1 && t.errors().size() == 1 &&
                  t.errors()[0] == tree_root + "/closed: acesso negado" && t.size(0) == 10 &&
                  !(t.flags(0) & kUnreadable);
        // A closed root is flagged itself, has no children and gives exactly one error.
        const Tree r = scan(closed_root);
        ok = ok && (r.flags(0) & kUnreadable) && r.children(0).empty() && r.error_count() == 1 &&
             r.errors().size() == 1 && r.errors()[0] == closed_root + ": acesso negado";
        if (!ok) std::fprintf(stderr, "errors: %s\n", t.errors().empty() ? "-" : t.errors()[0].c_str());
        return ok;
      },
      {.as_nobody = true});
  EXPECT_TRUE(ok);
}

TEST(ScanTest, StopInsertsFoldersBeingReadAndNothingAfter) {
  TempTree d;
  for (int i = 0; i < 30; ++i) {
    d.file_of_size("p" + std::to_string(i) + "/a", 1);
    d.file_of_size("p" + std::to_string(i) + "/b", 1);
  }
  ScanControl control;
  auto opens = std::make_shared<std::atomic<int>>(0);
  // The root is opened first. The third open sets cancel before opening, so that folder is still
  // read and inserted.
  HookGuard guard(ListingHooks{.open = [&control, opens](int dirfd, const char* name, int flags) {
    if (++*opens == 3) control.cancel.store(true);
    return ::openat(dirfd, name, flags);
  }});
  const Tree t = scan_tree(d.root(), {}, control, {4, &testing::hooked_listing_ops()});
  EXPECT_EQ(check_tree(t), "");
  EXPECT_EQ(t.child_count(0), 30u);  // the root was read before the stop
  // Starts at 1 for the root, then adds each p folder that has children. Every p folder holds two
  // files, so an empty one was never read.
  int listed = 1;
  for (NodeId c : t.children(0)) listed += t.children(c).empty() ? 0 : 1;
  EXPECT_EQ(listed, opens->load());  // every folder opened was inserted ...
  EXPECT_LT(listed, 31);             // ... and no new one was taken after the stop
}

TEST(ScanTest, PauseHoldsWorkersUntilResumed) {
  Fixture f;
  // Drives the pool directly: a tree holding only its root node, and one job for node 0 at the
  // root path.
  SharedTree tree = make_shared_tree(new_tree(f.d.root()));
  ScanControl control;
  // Paused before any worker starts, so no folder may be taken.
  control.paused = true;
  ScanFilter filter = build_scan_filter({});
  std::atomic<bool> finished{false};
  std::thread runner([&] {
    run_scan_workers({{0, f.d.root()}}, tree, control, filter, {3});
    finished = true;
  });
  // 200 ms is the window in which nothing may happen; it shows the workers are held, not that they
  // would be held for ever.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(finished.load());
  EXPECT_TRUE(tree->read()->children(0).empty());  // no folder taken while paused
  // Clearing paused lets the workers go on; join then waits for the whole scan.
  control.paused = false;
  runner.join();
  EXPECT_EQ(tree->read()->files(0), 5u);
}

TEST(ScanTest, PausedAfterLastFolderWaitsForStop) {
  TempTree d;
  d.file_of_size("a", 1);
  d.file_of_size("b", 2);
  SharedTree tree = make_shared_tree(new_tree(d.root()));
  ScanControl control;
  // Every open pauses the scan, yet the folder being opened is still read. The root is the only
  // folder, so the scan runs out of work while paused.
  HookGuard guard(ListingHooks{.open = [&control](int dirfd, const char* name, int flags) {
    control.paused.store(true);
    return ::openat(dirfd, name, flags);
  }});
  ScanFilter filter = build_scan_filter({});
  std::atomic<bool> finished{false};
  std::thread runner([&] {
    run_scan_workers({{0, d.root()}}, tree, control, filter, {2, &testing::hooked_listing_ops()});
    finished = true;
  });
  // Both files arrive, so the root was read despite the pause.
  EXPECT_TRUE(wait_until([&] { return tree->read()->files(0) == 2; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(finished.load());  // nothing is left, but a paused scan does not end
  // Only cancel ends a paused scan that has nothing left to do.
  control.cancel = true;
  runner.join();
  EXPECT_TRUE(finished.load());
}

// ---------------------------------------------------------------------------
// Analysis start

TEST(AnalysisStartTest, RootsAreMadeAbsoluteAndChecked) {
  TempTree d;
  d.dir("sub");
  d.dir("outra");
  d.file("file");
  d.symlink("link", d.path("sub"));
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // Relative roots are resolved against the current directory. The test changes into the temp root
  // and back before asserting, so the cwd is restored even when the result is wrong.
  ASSERT_EQ(::chdir(d.root().c_str()), 0);
  auto relative = prepare_roots({"sub/../sub/", "outra/."});
  ASSERT_EQ(::chdir(cwd), 0);
  ASSERT_TRUE(relative);
  // The dot-dot, trailing slash and "." are normalised away.
  EXPECT_EQ(*relative, (std::vector<std::string>{d.path("sub"), d.path("outra")}));

  const std::string refusal = "A pasta não existe ou não está acessível:\n";
  // A file, a link to a folder, a missing path, a name with an invalid byte and the empty string
  // are each refused. The message names the first bad root, with invalid bytes shown as U+FFFD.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{d.path("file")}, d.path("file")},
      {{d.path("link")}, d.path("link")},
      {{d.path("sub"), d.path("missing")}, d.path("missing")},
      {{d.path("sub"), d.path("bad\xff")}, d.path("bad\xEF\xBF\xBD")},
      {{""}, ""},
  };
  for (const auto& [roots, shown] : refused) {
    auto r = prepare_roots(roots);
    ASSERT_FALSE(r) << shown;
    EXPECT_EQ(r.error(), refusal + shown);
  }
  // No roots is not an error: an empty list comes back.
  auto none = prepare_roots({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// A NUL byte would end the path early for the system, which would then read
// "victim" for "victim\0x": the path is refused before any call, and the
// folder above it is neither checked nor read in its place.
TEST(AnalysisStartTest, APathWithANulByteReachesNoSystemCall) {
  TempTree d;
  d.file("victim/a.txt", "abc");
  d.file("victim/x");
  // The two-argument constructor keeps the embedded NUL, which a plain literal would cut off.
  const std::string path = d.path("victim") + std::string("\0x", 2);

  auto roots = prepare_roots({d.path("victim"), path});
  ASSERT_FALSE(roots);
  // The refusal shows the NUL as U+FFFD.
  EXPECT_EQ(roots.error(), "O caminho deste item contém um caractere nulo e não pode ser usado:\n" + d.path("victim") +
                               "\xEF\xBF\xBDx");

  // Each entry point must refuse with InvalidData and this description, instead of passing on an
  // error from the system.
  const auto refused_for_nul = [](const auto& r) {
    return !r && r.error().kind == IoError::Kind::InvalidData &&
           io_error_description(r.error()) == "o caminho contém um caractere nulo";
  };
  EXPECT_TRUE(refused_for_nul(stat_path(path, false)));
  EXPECT_TRUE(refused_for_nul(open_regular_file(d.path("victim/a.txt") + std::string("\0", 1))));
  EXPECT_TRUE(refused_for_nul(list_directory(path, false)));
  auto parent = open_folder(d.root());
  ASSERT_TRUE(parent);
  // The relative name below the parent carries the NUL too.
  EXPECT_TRUE(refused_for_nul(open_folder_below(parent->get(), path.substr(d.root().size() + 1))));

  // A scan of that path reads nothing, so victim's a.txt is not counted.
  const Tree scanned = scan_tree(path, {}, ScanControl{});
  EXPECT_EQ(scanned.files(0), 0u);
  EXPECT_EQ(scanned.size(0), 0u);
}

// A root that repeats another or lies inside one, as written or as the
// system reaches it (through a link in a parent folder), is left out
// whatever the order; the roots that hold it stay in their order.
TEST(AnalysisStartTest, NoFolderIsARootTwice) {
  TempTree d;
  // bc begins like b, so a plain prefix test would wrongly put a/bc inside a/b.
  const std::string a = d.dir("a"), ab = d.dir("a/b"), c = d.dir("c"), abc = d.dir("a/bc");
  // x/elo links to a, so x/elo/b reaches the same folder as a/b.
  d.symlink("x/elo", a);
  const std::string through_link = d.path("x/elo/b");
  struct Case {
    const char* label;
    std::vector<std::string> roots;
    std::vector<std::string> kept;
  };
  // kept lists the surviving roots in input order. A root covered by a later one is dropped too,
  // and "/" covers everything.
  const Case cases[] = {
      {"inside, after", {a, c, ab}, {a, c}},
      {"inside, before", {ab, c, a}, {c, a}},
      {"the same, written otherwise", {a + "/", c, d.path("a/b/..")}, {a, c}},
      {"a name that begins alike", {ab, abc, c}, {ab, abc, c}},
      {"inside through a link", {a, through_link}, {a}},
      {"holding through a link", {through_link, c, a}, {c, a}},
      {"inside /", {ab, "/", c}, {"/"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    auto roots = prepare_roots(k.roots);
    ASSERT_TRUE(roots) << roots.error();
    EXPECT_EQ(*roots, k.kept);
  }
}

TEST(AnalysisStartTest, SeveralRootsUnderSyntheticRoot) {
  TempTree d;
  d.file_of_size("a/f", 10);
  d.file_of_size("a/b/g", 5);
  d.file_of_size("c/h", 3);
  // a/b lies inside a, so only a and c are expected to survive, as the sizes below confirm.
  auto roots = prepare_roots({d.path("a"), d.path("a/b"), d.path("c")});
  ASSERT_TRUE(roots);
  auto repaints = std::make_shared<std::atomic<int>>(0);
  // The callback counts repaint requests; exactly one is expected once the scan is done.
  const OpenAnalysis analysis = start_scan(*roots, {}, [repaints] { ++*repaints; });
  ASSERT_TRUE(wait_until([&] { return is_scan_done(analysis); }));
  EXPECT_TRUE(wait_until([&] { return repaints->load() == 1; }));
  EXPECT_FALSE(is_scan_cancelled(analysis));
  // Once the scan is done, scan_elapsed reports the control's elapsed_ms.
  EXPECT_EQ(scan_elapsed(analysis).count(), static_cast<int64_t>(analysis.control->elapsed_ms.load()));

  auto t = analysis.tree->read();
  EXPECT_EQ(check_tree(*t), "");
  // With more than one root, node 0 is a synthetic top with a fixed name and an empty root_path,
  // and each child is named by its full path.
  EXPECT_EQ(t->name(0), "Caminhos selecionados");
  EXPECT_EQ(t->root_path(), "");
  const std::vector<NodeId> kids = t->children(0).to_vector();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(t->name(kids[0]), d.path("a"));
  EXPECT_EQ(node_path(*t, kids[1]), d.path("c"));
  // a holds f and b/g: 10 + 5 = 15.
  EXPECT_EQ(t->size(kids[0]), 15u);
  EXPECT_EQ(t->size(kids[1]), 3u);
  EXPECT_EQ(t->size(0), 18u);  // "a/b" is counted once, inside "a"
}

TEST(AnalysisStartTest, ReplacingCancelsTheRunningAnalysis) {
  TempTree d;
  d.file_of_size("x/f", 1);
  auto gate = std::make_shared<std::atomic<bool>>(false);
  auto entered = std::make_shared<std::atomic<bool>>(false);
  // The open hook waits, up to ten seconds, for gate, which holds the first scan inside the root's
  // open.
  HookGuard guard(ListingHooks{.open = [gate, entered](int dirfd, const char* name, int flags) {
    entered->store(true);
    for (int i = 0; i < 10000 && !gate->load(); ++i) std::this_thread::sleep_for(1ms);
    return ::openat(dirfd, name, flags);
  }});
  std::optional<OpenAnalysis> slot;
  // Only the first analysis gets the hooked operations; the replacement is started without them.
  replace_analysis(slot, start_scan({d.root()}, {}, {}, {2, &testing::hooked_listing_ops()}));
  // A copy, kept so the first analysis can be checked after the slot is overwritten.
  const OpenAnalysis first = *slot;
  ASSERT_TRUE(wait_until([&] { return entered->load(); }));  // the root is being read
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(is_scan_done(first));
  // Elapsed time is counted from the start while the scan runs: 30 ms of sleep gives at least 20.
  EXPECT_GE(scan_elapsed(first).count(), 20);  // counted from the start while running

  // Replacing must cancel the first analysis and leave the new one running.
  replace_analysis(slot, start_scan({d.root()}, {}, {}));
  EXPECT_TRUE(is_scan_cancelled(first));
  EXPECT_FALSE(is_scan_cancelled(*slot));
  // Opening the gate lets the first scan finish reading its root and stop.
  gate->store(true);
  ASSERT_TRUE(wait_until([&] { return is_scan_done(first) && is_scan_done(*slot); }));
  EXPECT_GE(first.control->elapsed_ms.load(), 20u);
  {
    auto t = first.tree->read();
    EXPECT_EQ(t->child_count(0), 1u);  // the root, being read at the stop, was inserted
    EXPECT_TRUE(t->children(t->first_child(0)).empty());
  }
  EXPECT_EQ(slot->tree->read()->files(0), 1u);
}

TEST(AnalysisStartTest, LoadedTreeIsFinished) {
  Tree t("/carregado");
  // A loaded tree has no workers: it reports done at once, with zero elapsed time.
  const OpenAnalysis analysis = wrap_loaded_tree(std::move(t));
  EXPECT_TRUE(is_scan_done(analysis));
  EXPECT_FALSE(is_scan_cancelled(analysis));
  EXPECT_EQ(scan_elapsed(analysis).count(), 0);
  // Cancelling still marks it cancelled, and the tree keeps its name.
  cancel_scan(analysis);
  EXPECT_TRUE(is_scan_cancelled(analysis));
  EXPECT_EQ(analysis.tree->read()->name(0), "/carregado");
}

}  // namespace
}  // namespace tarnwick
