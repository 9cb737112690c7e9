#include "engine/index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/entries.h"
#include "support/largest_allocation.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

const char* const kInvalid = "arquivo de índice inválido";
const char* const kTruncated = "arquivo de índice incompleto";

using testing::entry;

std::vector<ScanEntry> list(std::initializer_list<ScanEntry> entries) { return std::vector<ScanEntry>(entries); }

// The analysis that tests/data/index/amostra.trwk holds (its generator lists
// the expected records): a trashed folder, an unreadable one, a hidden one, a
// link, a name that is not UTF-8, a size over 4 GiB and times outside 32 bits.
Tree sample_tree() {
  Tree t("/srv/amostra");
  const auto folders = add_scanned_children(
      t, 0,
      list({entry("docs", {.modified = 1700000000, .accessed = 1700000100, .created = 1600000000, .flags = kFolder}),
            entry("foto.jpg", {.size = 5000000000,
                               .allocated = 5000003584,
                               .modified = 5000000000,
                               .accessed = 1700000000,
                               .created = -86400}),
            entry("vazia", {.modified = 1650000000, .flags = kFolder}),
            entry("lixo", {.modified = 1300000000, .flags = kFolder}),
            entry(".config", {.modified = 1704000000, .flags = kFolder | kHidden}),
            entry("\xffnome.bin", {.size = 10, .allocated = 4096, .modified = 1500000000}),
            entry("atalho", {.modified = 1690000000, .flags = kLink})}));
  const NodeId docs = folders[0], vazia = folders[1], lixo = folders[2], config = folders[3];
  add_scanned_children(t, docs,
                       list({entry("relatório.txt", {.size = 1234,
                                                     .allocated = 4096,
                                                     .modified = 1710000000,
                                                     .accessed = 1710000500,
                                                     .created = 1690000000,
                                                     .flags = kCompressed}),
                             entry("notas.md", {.modified = 1200000000, .flags = kOffline})}));
  add_scanned_children(t, lixo, list({entry("velho.tmp", {.size = 999, .allocated = 4096, .modified = 1000000000})}));
  add_scanned_children(t, config,
                       list({entry("ajustes.ini", {.size = 77, .allocated = 4096, .modified = 1705000000})}));
  mark_unreadable(t, vazia, "vazia: acesso negado");
  remove_node(t, lixo);
  return t;
}

// An analysis of several roots: the root path is empty and the root's
// children carry full paths.
Tree several_roots_tree() {
  Tree t("");
  t.set_name(0, "Caminhos selecionados", {});
  const auto roots =
      add_scanned_children(t, 0,
                           list({entry("/home/ana", {.flags = kFolder}), entry("/srv/dados", {.flags = kFolder}),
                                 entry("/", {.flags = kFolder})}));
  add_scanned_children(t, roots[0],
                       list({entry("a.txt", {.size = 5, .allocated = 4096, .modified = 1600000000}),
                             entry("sub", {.modified = 7, .flags = kFolder})}));
  add_scanned_children(t, roots[1], list({entry("b.bin", {.size = 1 << 20, .modified = 1650000000})}));
  return t;
}

// A larger tree with long names, so that records cross the reader's buffer
// and the longest names take its other road.
Tree random_tree() {
  std::mt19937 rng(7);
  Tree t("/dados");
  std::vector<NodeId> pending{0};
  for (size_t next = 0; next < pending.size() && t.node_count() < 20000; ++next) {
    std::vector<ScanEntry> entries;
    const int n = 5 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) {
      const bool folder = rng() % 6 == 0;
      std::string name = "item-" + std::to_string(rng());
      if (rng() % 500 == 0) name += std::string(9000 + rng() % 3000, 'x');
      entries.push_back(entry(std::move(name), {.size = folder ? 0 : rng() % 100000,
                                                .allocated = 4096,
                                                .modified = static_cast<int64_t>(rng()),
                                                .accessed = static_cast<int64_t>(rng()),
                                                .created = -static_cast<int64_t>(rng()),
                                                .flags = static_cast<NodeFlags>(folder ? kFolder : 0)}));
    }
    if (next == 3) entries.push_back(entry(std::string(kIndexMaxString, 'L'), {.size = 1, .modified = 1}));
    for (NodeId id : add_scanned_children(t, pending[next], std::move(entries))) pending.push_back(id);
  }
  return t;
}

std::string contents(const std::string& path) {
  auto r = read_whole_file(path, size_t{1} << 30);
  return r ? *r : "<unreadable>";
}

size_t entries_in(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Compares the live part of `saved` with `loaded`, walking both breadth
// first: names, totals, times, flags and the children's order.
void expect_same_live_tree(const Tree& saved, const Tree& loaded) {
  EXPECT_EQ(loaded.root_path(), saved.root_path());
  EXPECT_EQ(loaded.error_count(), 0u);
  EXPECT_TRUE(loaded.errors().empty());
  EXPECT_EQ(loaded.generation(), 1u);
  std::vector<std::pair<NodeId, NodeId>> queue{{0, 0}};
  for (size_t i = 0; i < queue.size(); ++i) {
    const auto [s, l] = queue[i];
    const TreeNode a = saved.node(s), b = loaded.node(l);
    ASSERT_EQ(b.name, a.name) << "node " << l;
    EXPECT_TRUE(b.raw_name.empty());
    EXPECT_EQ(b.size, a.size);
    EXPECT_EQ(b.allocated, a.allocated);
    EXPECT_EQ(b.files, a.files);
    EXPECT_EQ(b.folders, a.folders);
    EXPECT_EQ(b.modified, a.modified);
    EXPECT_EQ(b.accessed, a.accessed);
    EXPECT_EQ(b.created, a.created);
    EXPECT_EQ(b.flags, a.flags);
    std::vector<NodeId> live;
    for (NodeId c : saved.children(s))
      if (!(saved.flags(c) & kRemoved)) live.push_back(c);
    const std::vector<NodeId> got = loaded.children(l).to_vector();
    ASSERT_EQ(got.size(), live.size()) << "children of node " << l;
    for (size_t k = 0; k < live.size(); ++k) queue.emplace_back(live[k], got[k]);
  }
  EXPECT_EQ(loaded.node_count(), queue.size());
}

TEST(IndexFileTest, SampleMatchesTheGoldenFileByteForByte) {
  testing::TempTree dir;
  const std::string path = dir.path("amostra.trwk");
  ASSERT_TRUE(write_index_file(sample_tree(), path).ok());
  const std::string golden = contents(TARNWICK_TEST_DATA "/index/amostra.trwk");
  ASSERT_EQ(golden.size(), 764u);
  EXPECT_EQ(contents(path), golden);
}

TEST(IndexFileTest, WriteReadWriteKeepsEveryByte) {
  testing::TempTree dir;
  struct Case {
    const char* label;
    Tree tree;
  };
  Case cases[] = {{"sample", sample_tree()}, {"several roots", several_roots_tree()}, {"random", random_tree()}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string first = dir.path(std::string(c.label) + "-1"), second = dir.path(std::string(c.label) + "-2");
    ASSERT_TRUE(write_index_file(c.tree, first).ok());
    auto loaded = read_index_file(first);
    ASSERT_TRUE(loaded.ok()) << io_error_description(loaded.error());
    expect_same_live_tree(c.tree, *loaded);
    EXPECT_EQ(check_tree(*loaded), "");
    ASSERT_TRUE(write_index_file(*loaded, second).ok());
    EXPECT_EQ(contents(second), contents(first));
    auto from_memory = read_index_bytes(contents(first));
    ASSERT_TRUE(from_memory.ok());
    expect_same_live_tree(c.tree, *from_memory);
  }
}

TEST(IndexFileTest, TrashedSubtreeIsLeftOutAndPositionsStayDense) {
  auto loaded = read_index_bytes(contents(TARNWICK_TEST_DATA "/index/amostra.trwk"));
  ASSERT_TRUE(loaded.ok());
  const Tree& t = *loaded;
  ASSERT_EQ(t.node_count(), 10u);  // 12 nodes built, "lixo" and its file trashed
  for (NodeId id = 1; id < t.node_count(); ++id) {
    EXPECT_LT(t.parent(id), id);
    EXPECT_NE(t.name(id), "lixo");
    EXPECT_NE(t.name(id), "velho.tmp");
  }
  // Breadth first: the root's children, then the children of "docs", then of ".config".
  EXPECT_EQ(t.name(1), "docs");
  EXPECT_EQ(t.name(7), "relatório.txt");
  EXPECT_EQ(t.name(9), "ajustes.ini");
  EXPECT_EQ(t.parent(9), 4u);
}

TEST(IndexFileTest, NameThatIsNotUtf8ComesBackAsItsDisplayName) {
  const Tree saved = sample_tree();
  NodeId bad = kNoNode;
  for (NodeId c : saved.children(0))
    if (!saved.raw_name(c).empty()) bad = c;
  ASSERT_NE(bad, kNoNode);
  testing::TempTree dir;
  ASSERT_TRUE(write_index_file(saved, dir.path("i")).ok());
  auto loaded = read_index_file(dir.path("i"));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->name(5), "\xEF\xBF\xBDnome.bin");
  EXPECT_TRUE(loaded->raw_name(5).empty());
  EXPECT_EQ(node_path(*loaded, 5), "/srv/amostra/\xEF\xBF\xBDnome.bin");
}

TEST(IndexFileTest, StoredFieldsAreTakenAsTheyAreExceptTheRemovedAndSeveralNamesBits) {
  // A root whose totals disagree with its child, and flags with the
  // removed, unreadable and several-names bits: nothing is recomputed, only
  // 0x08 and 0x80 go, so that the tree read writes the same bytes back.
  std::string b = "TRWKIDX1";
  auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u64 = [&](uint64_t v) { b.append(reinterpret_cast<const char*>(&v), 8); };
  auto record = [&](std::string_view name, int32_t parent, uint64_t size, int64_t modified, uint8_t flags) {
    u32(static_cast<uint32_t>(name.size()));
    b.append(name);
    u32(static_cast<uint32_t>(parent));
    for (uint64_t v : {size, size, uint64_t{1}, uint64_t{0}}) u64(v);
    for (int64_t v : {modified, int64_t{-5}, int64_t{1} << 40}) u64(static_cast<uint64_t>(v));
    b.push_back(static_cast<char>(flags));
  };
  u32(2);
  b += "/x";
  u32(2);
  record("raiz", -1, 999, 10, kFolder | kUnreadable | kRemoved);
  record("f", 0, 1, 20, kRemoved | kHidden | kLinked);
  auto t = read_index_bytes(b);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->name(0), "raiz");
  EXPECT_EQ(t->size(0), 999u);
  EXPECT_EQ(t->modified(0), 10);
  EXPECT_EQ(t->flags(0), kFolder | kUnreadable);
  EXPECT_EQ(t->flags(1), kHidden);
  EXPECT_EQ(t->accessed(1), -5);
  EXPECT_EQ(t->created(1), int64_t{1} << 40);
  EXPECT_EQ(t->children(0).to_vector(), std::vector<NodeId>{1});

  testing::TempTree dir;
  ASSERT_TRUE(write_index_file(*t, dir.path("i")).ok());
  auto back = read_index_file(dir.path("i"));
  ASSERT_TRUE(back.ok());
  expect_same_live_tree(*t, *back);
}

// A scanned file with several names carries the mark of it only while the
// analysis holds its file id: every other bit is written and read back.
TEST(IndexFileTest, TheMarkOfSeveralNamesIsNotWritten) {
  Tree scanned("/r");
  add_scanned_children(scanned, 0,
                       list({entry("a", {.size = 1, .flags = kLinked}),
                             entry("b", {.size = 1, .flags = NodeFlags(kLinked | kHidden | kCompressed)}),
                             entry("c", {.size = 1, .flags = kOffline})}));
  testing::TempTree dir;
  ASSERT_TRUE(write_index_file(scanned, dir.path("i")).ok());
  auto back = read_index_file(dir.path("i"));
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back->node_count(), 4u);
  EXPECT_EQ(back->flags(1), 0);
  EXPECT_EQ(back->flags(2), kHidden | kCompressed);
  EXPECT_EQ(back->flags(3), kOffline);
}

// --- Damaged and hostile files ---------------------------------------------

struct Rec {
  std::string name;
  int32_t parent;
  uint8_t flags = kFolder;
};

std::string u32le(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string str(std::string_view s) { return u32le(static_cast<uint32_t>(s.size())) + std::string(s); }

std::string encode(std::string_view root, const std::vector<Rec>& recs, std::optional<uint32_t> count = {},
                   std::string_view magic = "TRWKIDX1") {
  std::string b(magic);
  b += str(root);
  b += u32le(count.value_or(static_cast<uint32_t>(recs.size())));
  for (const Rec& r : recs) {
    b += str(r.name);
    b += u32le(static_cast<uint32_t>(r.parent));
    b += std::string(56, '\0');
    b.push_back(static_cast<char>(r.flags));
  }
  return b;
}

enum class Outcome { Ok, Invalid, Eof };

// Reads the bytes from memory and from a file; both must agree.
void expect_outcome(const std::string& bytes, Outcome want, NodeId nodes, testing::TempTree& dir) {
  const std::string path = dir.file("case.trwk", bytes);
  Result<Tree, IoError> results[] = {read_index_bytes(bytes), read_index_file(path)};
  for (auto& r : results) {
    switch (want) {
      case Outcome::Ok:
        ASSERT_TRUE(r.ok()) << io_error_description(r.error());
        EXPECT_EQ(r->node_count(), nodes);
        break;
      case Outcome::Invalid:
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, IoError::Kind::InvalidData);
        EXPECT_EQ(io_error_description(r.error()), kInvalid);
        break;
      case Outcome::Eof:
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, IoError::Kind::UnexpectedEof);
        EXPECT_EQ(io_error_description(r.error()), kTruncated);
        break;
    }
  }
}

TEST(IndexFileTest, DamagedAndHostileFiles) {
  const Rec root{"raiz", -1};
  const std::string long_name(kIndexMaxString, 'n');
  const std::string too_long(kIndexMaxString + 1, 'n');
  struct Case {
    const char* label;
    std::string bytes;
    Outcome want;
    NodeId nodes = 0;
  };
  const Case cases[] = {
      {"valid", encode("/r", {root, {"a", 0}, {"f", 1, 0}}), Outcome::Ok, 3},
      {"one root record", encode("/r", {root}), Outcome::Ok, 1},
      {"bytes after the last record", encode("/r", {root}) + "lixo", Outcome::Ok, 1},
      {"other magic", encode("/r", {root}, {}, "TRWKIDX2"), Outcome::Invalid},
      {"node count 0", encode("/r", {root}, 0), Outcome::Invalid},
      {"node count 50,000,001", encode("/r", {root}, kIndexMaxNodes + 1), Outcome::Invalid},
      {"node count 50,000,000, one record", encode("/r", {root}, kIndexMaxNodes), Outcome::Eof},
      {"root parent 0", encode("/r", {{"raiz", 0}}), Outcome::Invalid},
      {"parent is its own position", encode("/r", {root, {"a", 1}}), Outcome::Invalid},
      {"parent is a later position", encode("/r", {root, {"a", 2}, {"b", 0}}), Outcome::Invalid},
      {"second parent -1", encode("/r", {root, {"a", -1}}), Outcome::Invalid},
      {"parent is a file", encode("/r", {root, {"f", 0, 0}, {"g", 1, 0}}), Outcome::Invalid},
      {"name of 131,072 bytes", encode("/r", {root, {long_name, 0}}), Outcome::Ok, 2},
      {"name of 131,073 bytes", encode("/r", {root, {too_long, 0}}), Outcome::Invalid},
      {"root path of 131,073 bytes", encode(too_long, {root}), Outcome::Invalid},
      {"long name claimed, bytes missing", encode("/r", {root}, 2) + u32le(kIndexMaxString) + "ab", Outcome::Eof},
      {"name not UTF-8", encode("/r", {root, {"a\xff", 0}}), Outcome::Invalid},
      {"root path not UTF-8", encode("/r\xc3", {root}), Outcome::Invalid},
      // Names that would take a node's path out of its folder.
      {"empty name", encode("/r", {root, {"", 0}}), Outcome::Invalid},
      {"name .", encode("/r", {root, {".", 0}}), Outcome::Invalid},
      {"name ..", encode("/r", {root, {"..", 0}}), Outcome::Invalid},
      {"name with /", encode("/r", {root, {"a/../../etc", 0}}), Outcome::Invalid},
      {"name with NUL", encode("/r", {root, {std::string("a\0b", 3), 0}}), Outcome::Invalid},
      {"full path below a root path", encode("/r", {root, {"/etc", 0}}), Outcome::Invalid},
      // Several roots: full paths below the root only, never walking up.
      {"several roots", encode("", {root, {"/home/ana", 0}, {"/", 0}, {"x", 1}}), Outcome::Ok, 4},
      {"several roots, ..", encode("", {root, {"/home/../etc", 0}}), Outcome::Invalid},
      {"several roots, trailing ..", encode("", {root, {"/home/..", 0}}), Outcome::Invalid},
      {"several roots, .", encode("", {root, {"/home/./ana", 0}}), Outcome::Invalid},
      {"several roots, relative", encode("", {root, {"home/ana", 0}}), Outcome::Invalid},
      {"several roots, NUL", encode("", {root, {std::string("/a\0", 3), 0}}), Outcome::Invalid},
      {"several roots, full path deeper", encode("", {root, {"/home", 0}, {"/etc", 1}}), Outcome::Invalid},
      {"several roots, .. deeper", encode("", {root, {"/home", 0}, {"..", 1}}), Outcome::Invalid},
  };
  testing::TempTree dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expect_outcome(c.bytes, c.want, c.nodes, dir);
  }
}

// The root path is what F5 analyses again and what the items' paths are
// built on: only the absolute, folded form the program writes is taken.
TEST(IndexFileTest, RootPathsOutsideTheFoldedAbsoluteFormAreRefused) {
  const Rec root{"raiz", -1};
  struct Case {
    const char* label;
    std::string root_path;
    Outcome want;
  };
  const Case cases[] = {
      {"/ itself", "/", Outcome::Ok},
      {"absolute", "/srv/amostra", Outcome::Ok},
      {"NUL inside", std::string("/srv/victim\0x", 13), Outcome::Invalid},
      {"NUL at the end", std::string("/srv\0", 5), Outcome::Invalid},
      {"relative", "srv/x", Outcome::Invalid},
      {"..", "/srv/../etc", Outcome::Invalid},
      {"trailing ..", "/srv/..", Outcome::Invalid},
      {".", "/srv/./x", Outcome::Invalid},
      {"doubled slashes", "//srv//x", Outcome::Invalid},
      {"doubled slash inside", "/srv//x", Outcome::Invalid},
      {"trailing slash", "/srv/x/", Outcome::Invalid},
  };
  testing::TempTree dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expect_outcome(encode(c.root_path, {root, {"inner", 0}}), c.want, 2, dir);
    // The same rule for the roots of an analysis of several.
    expect_outcome(encode("", {root, {c.root_path, 0}}), c.want, 2, dir);
  }
}

TEST(IndexFileTest, FileCutAtEveryOffsetEndsEarly) {
  const std::string golden = contents(TARNWICK_TEST_DATA "/index/amostra.trwk");
  ASSERT_TRUE(read_index_bytes(golden).ok());
  testing::TempTree dir;
  for (size_t cut = 0; cut < golden.size(); ++cut) {
    SCOPED_TRACE(cut);
    expect_outcome(golden.substr(0, cut), Outcome::Eof, 0, dir);
  }
}

TEST(IndexFileTest, NodeCountDoesNotReserveMemoryTheFileCannotHold) {
  const std::string hostile = encode("/r", {{"raiz", -1}}, kIndexMaxNodes);
  testing::reset_largest_allocation();
  auto r = read_index_bytes(hostile);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, IoError::Kind::UnexpectedEof);
  // The tree's first block of nodes is the largest thing allowed; a
  // reservation for 50,000,000 nodes would be tens of times larger.
  EXPECT_LT(testing::largest_allocation(), size_t{8} << 20);
}

TEST(IndexFileTest, OpenFailuresAndFilesThatAreNotRegular) {
  testing::TempTree dir;
  auto missing = read_index_file(dir.path("nada.trwk"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(io_error_description(missing.error()), "não encontrado");
  EXPECT_FALSE(read_index_file(dir.dir("pasta")).ok());
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  auto r = read_index_file(fifo);  // returns at once: no writer is waited for
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, IoError::Kind::Os);
}

// --- Writing ----------------------------------------------------------------

TEST(IndexFileTest, WriterRefusesWhatTheReaderWouldRejectBeforeCreatingAFile) {
  struct Case {
    const char* label;
    Tree tree;
    const char* message;
  };
  Tree long_root(std::string(kIndexMaxString + 1, 'r'));
  Tree long_name("/r");
  add_scanned_children(long_name, 0, list({entry(std::string(kIndexMaxString + 1, 'n'), {.size = 1, .modified = 1})}));
  Tree slash("/r");
  add_scanned_children(slash, 0, list({entry("a/../b", {.size = 1, .modified = 1})}));
  Tree relative_root("");
  add_scanned_children(relative_root, 0, list({entry("relativo", {.flags = kFolder})}));
  Tree dot_dot("");
  add_scanned_children(dot_dot, 0, list({entry("/home/..", {.flags = kFolder})}));
  Tree relative_path("srv/x");
  Case cases[] = {
      {"root path too long", std::move(long_root),
       "um nome ou caminho tem mais de 131.072 bytes e não cabe em um arquivo de índice"},
      {"name too long", std::move(long_name),
       "um nome ou caminho tem mais de 131.072 bytes e não cabe em um arquivo de índice"},
      {"name with /", std::move(slash), "a análise tem um item que não pode ser gravado em um arquivo de índice"},
      {"several roots, relative", std::move(relative_root),
       "a análise tem um item que não pode ser gravado em um arquivo de índice"},
      {"several roots, ..", std::move(dot_dot),
       "a análise tem um item que não pode ser gravado em um arquivo de índice"},
      {"relative root path", std::move(relative_path),
       "a análise tem um item que não pode ser gravado em um arquivo de índice"},
  };
  testing::TempTree dir;
  const std::string earlier = dir.file("anterior.trwk", "anterior");
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto fresh = write_index_file(c.tree, dir.path("novo.trwk"));
    ASSERT_FALSE(fresh.ok());
    EXPECT_EQ(io_error_description(fresh.error()), c.message);
    auto over = write_index_file(c.tree, earlier);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(contents(earlier), "anterior");
    EXPECT_EQ(entries_in(dir.root()), 1u);  // neither the new file nor a temporary one
  }
}

// File operations that fail at one chosen call.
enum class FailAt { None, Open, Write, Fsync, Close, Rename };
FailAt g_fail = FailAt::None;
int failing_open(const char* p, int flags, mode_t mode) {
  if (g_fail == FailAt::Open) return errno = EACCES, -1;
  return ::open(p, flags, mode);
}
ssize_t failing_write(int fd, const void* d, size_t n) {
  if (g_fail == FailAt::Write) return errno = ENOSPC, -1;
  return ::write(fd, d, n);
}
int failing_fsync(int fd) {
  if (g_fail == FailAt::Fsync) return errno = EIO, -1;
  return ::fsync(fd);
}
int failing_close(int fd) {
  ::close(fd);
  if (g_fail == FailAt::Close) return errno = EIO, -1;
  return 0;
}
int failing_rename(const char* a, const char* b) {
  if (g_fail == FailAt::Rename) return errno = EXDEV, -1;
  return ::rename(a, b);
}

TEST(IndexFileTest, FailedSaveKeepsTheEarlierIndex) {
  testing::TempTree dir;
  const std::string path = dir.path("analise.trwk");
  const Tree earlier = several_roots_tree();
  ASSERT_TRUE(write_index_file(earlier, path).ok());
  const std::string before = contents(path);
  FileOps ops = system_file_ops();
  ops.open = failing_open;
  ops.write = failing_write;
  ops.fsync = failing_fsync;
  ops.close = failing_close;
  ops.rename = failing_rename;
  const Tree bigger = random_tree();  // several buffers' worth, so writes happen before commit
  const struct {
    FailAt where;
    const char* text;
  } cases[] = {{FailAt::Open, "acesso negado"},
               {FailAt::Write, "erro do sistema 28"},
               {FailAt::Fsync, "erro do sistema 5"},
               {FailAt::Close, "erro do sistema 5"},
               {FailAt::Rename, "erro do sistema 18"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.where));
    g_fail = c.where;
    auto r = write_index_file(bigger, path, ops);
    g_fail = FailAt::None;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(io_error_description(r.error()), c.text);
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(entries_in(dir.root()), 1u);
  }
  ASSERT_TRUE(write_index_file(bigger, path, ops).ok());
  auto loaded = read_index_file(path);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->node_count(), bigger.node_count());
}

// A writer whose first write raises the cancel flag, as Esc pressed while
// the file is being written.
std::atomic<bool> g_cancel{false};
ssize_t cancelling_write(int fd, const void* d, size_t n) {
  g_cancel = true;
  return ::write(fd, d, n);
}

// A cancel raised midway (at the first of several buffers' writes) never
// replaces the earlier file and leaves no temporary one; a raised flag stops
// the reader too.
TEST(IndexFileTest, ACancelledSaveKeepsTheEarlierIndex) {
  testing::TempTree dir;
  const std::string path = dir.path("analise.trwk");
  ASSERT_TRUE(write_index_file(sample_tree(), path).ok());
  const std::string before = contents(path);
  FileOps ops = system_file_ops();
  ops.write = cancelling_write;
  g_cancel = false;
  auto r = write_index_file(random_tree(), path, ops, &g_cancel);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, IoError::Kind::Other);
  EXPECT_EQ(contents(path), before);
  EXPECT_EQ(entries_in(dir.root()), 1u);

  std::atomic<bool> cancel{true};
  auto read = read_index_file(path, &cancel);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind, IoError::Kind::Other);
  cancel = false;
  EXPECT_TRUE(read_index_file(path, &cancel).ok());
}

}  // namespace
}  // namespace tarnwick
