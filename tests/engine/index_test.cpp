/*
 * Tests saving an analysis tree to an index file and loading it back, both from a file and from
 * bytes in memory. Helpers build trees: sample_tree matches a golden file, and there is a tree of
 * several roots and a large random one. Other helpers build raw byte images (Rec, encode).
 * expect_same_live_tree compares a saved tree with its loaded copy breadth first. expect_outcome
 * runs every damaged image through both readers and checks the Portuguese reason word for word.
 * The writing tests inject failing or cancelling file operations through FileOps and globals, and
 * check that a refused or failed save leaves the earlier file and no temporary one.
 */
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

#include "engine/scan.h"
#include "support/entries.h"
#include "support/largest_allocation.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

// Fixed parts of the error descriptions: kInvalid and kUnwritable come before a reason, and
// kTruncated is the whole text.
const std::string kInvalid = "arquivo de índice inválido: ";
const char* const kTruncated = "arquivo de índice incompleto";
const std::string kUnwritable = "a análise não pode ser gravada em um arquivo de índice: ";

// U+FFFD, as a byte of a name that is not UTF-8 shows.
std::string replacements(size_t n) {
  std::string s;
  // Each three-byte sequence is how one invalid byte displays, so replacements(255) is 765 bytes
  // of text standing for a 255-byte name. The readers' length limits count it as 255.
  for (size_t i = 0; i < n; ++i) s += "\xEF\xBF\xBD";
  return s;
}

// A folded absolute path of exactly `size` bytes, of names of `name` bytes
// or fewer.
std::string path_of(size_t size, size_t name = 200) {
  std::string p;
  while (p.size() < size) {
    // With size 202 and name 200: room is 202 and part is min(200, 199) = 199, giving "/" and 199
    // bytes. Room 2 then gives "/p". Larger sizes are split into several names, each of at most
    // `name` bytes.
    const size_t room = size - p.size();
    // Never leave a lone "/" for last.
    const size_t part = room - 1 <= name ? room - 1 : std::min(name, room - 3);
    p += "/" + std::string(part, 'p');
  }
  return p;
}

using testing::entry;

// The display text of a path of `size` bytes on the disk whose every name
// is 255 invalid bytes but the last: the longest text a path can show as.
std::string invalid_path(size_t size) {
  std::string p;
  // Each name costs part + 1 bytes on disk, slash included. For 300 that is 255 invalid bytes and
  // then 43 (256 + 44 = 300), while the text holds three bytes per invalid byte.
  for (size_t left = size; left > 0;) {
    const size_t part = std::min<size_t>(255, left - 1);
    p += "/" + replacements(part);
    left -= part + 1;
  }
  return p;
}

// Turns a braced list into the std::vector that the entry lists are passed as.
std::vector<ScanEntry> list(std::initializer_list<ScanEntry> entries) { return std::vector<ScanEntry>(entries); }

// The analysis that tests/data/index/amostra.trwk holds (its generator lists
// the expected records): a trashed folder, an unreadable one, a hidden one, a
// link, a name that is not UTF-8, a size over 4 GiB and times outside 32 bits.
Tree sample_tree() {
  // Builds twelve nodes: the root, seven children, two files in docs, one in lixo and one in
  // .config. The returned ids cover only the new folders, in entry order, so folders[0..3] are
  // docs, vazia, lixo and .config.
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
  // The message is not saved: expect_same_live_tree expects a loaded tree to have no errors.
  mark_unreadable(t, vazia, "vazia: acesso negado");
  // lixo and its file stay in the built tree but are not written, which leaves 10 nodes in the
  // file.
  remove_node(t, lixo);
  return t;
}

// An analysis of several roots: the root path is empty and the root's
// children carry full paths.
Tree several_roots_tree() {
  // An empty root path marks an analysis of several roots. "/home/ana" and "/home/anabela" share a
  // prefix, yet neither is inside the other, so the nesting check has to tell them apart.
  Tree t("");
  t.set_name(0, "Caminhos selecionados", {});
  const auto roots =
      add_scanned_children(t, 0,
                           list({entry("/home/ana", {.flags = kFolder}), entry("/srv/dados", {.flags = kFolder}),
                                 entry("/home/anabela", {.flags = kFolder})}));
  add_scanned_children(t, roots[0],
                       list({entry("a.txt", {.size = 5, .allocated = 4096, .modified = 1600000000}),
                             entry("sub", {.modified = 7, .flags = kFolder})}));
  add_scanned_children(t, roots[1], list({entry("b.bin", {.size = 1 << 20, .modified = 1650000000})}));
  return t;
}

// A larger tree with names of every length, so that records cross the
// reader's buffer, and a root path that takes its other road: the longest a
// path of the disk can show as, every byte of its names invalid.
Tree random_tree() {
  // Seed 7 makes the tree the same on every run. The root path is 15 names of 255 invalid bytes:
  // 3840 bytes on disk, but 15 × 766 = 11,490 bytes of text.
  std::mt19937 rng(7);
  std::string root;
  for (int i = 0; i < 15; ++i) root += "/" + replacements(255);
  Tree t(root);
  std::vector<NodeId> pending{0};
  // Expands folders in the order they were queued, until 20000 nodes exist or no folder is left.
  for (size_t next = 0; next < pending.size() && t.node_count() < 20000; ++next) {
    std::vector<ScanEntry> entries;
    const int n = 5 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) {
      const bool folder = rng() % 6 == 0;
      std::string name = "item-" + std::to_string(rng());
      // Pads about one name in 20 with 'x'. size + rng() % (256 - size) is at most 255, so a
      // padded name never passes the limit.
      if (rng() % 20 == 0) name.resize(name.size() + rng() % (256 - name.size()), 'x');
      if (rng() % 50 == 0) name = replacements(255);
      entries.push_back(entry(std::move(name), {.size = folder ? 0 : rng() % 100000,
                                                .allocated = 4096,
                                                .modified = static_cast<int64_t>(rng()),
                                                .accessed = static_cast<int64_t>(rng()),
                                                .created = -static_cast<int64_t>(rng()),
                                                .flags = static_cast<NodeFlags>(folder ? kFolder : 0)}));
    }
    // One name of exactly kIndexMaxName bytes, under the fourth node expanded, probes the upper
    // limit of a name.
    if (next == 3) entries.push_back(entry(std::string(kIndexMaxName, 'L'), {.size = 1, .modified = 1}));
    // The returned folder ids join the queue, so the tree grows breadth first.
    for (NodeId id : add_scanned_children(t, pending[next], std::move(entries))) pending.push_back(id);
  }
  return t;
}

std::string contents(const std::string& path) {
  // Reads with a 1 GiB limit. A failure becomes a marker text, so comparisons fail with readable
  // output.
  auto r = read_whole_file(path, size_t{1} << 30);
  return r ? *r : "<unreadable>";
}

size_t entries_in(const std::string& dir) {
  // Counts directory entries; the tests use it to show that no temporary file was left beside the
  // index.
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Compares the live part of `saved` with `loaded`, walking both breadth
// first: names, totals, times, flags and the children's order.
void expect_same_live_tree(const Tree& saved, const Tree& loaded) {
  // Loaded names are display text: the root path is compared with display_text of the saved one,
  // and raw_name is empty after a load. No errors and generation 1 mean a loaded tree carries no
  // errors and starts at its first generation.
  EXPECT_EQ(loaded.root_path(), display_text(saved.root_path()));
  EXPECT_EQ(loaded.error_count(), 0u);
  EXPECT_TRUE(loaded.errors().empty());
  EXPECT_EQ(loaded.generation(), 1u);
  // Pairs of (saved id, loaded id). Removed saved children are skipped, so the k-th live child
  // pairs with the k-th loaded one and their order must match.
  std::vector<std::pair<NodeId, NodeId>> queue{{0, 0}};
  for (size_t i = 0; i < queue.size(); ++i) {
    const auto [s, l] = queue[i];
    const TreeNode a = saved.node(s), b = loaded.node(l);
    // A fatal assertion here returns from this helper only; the calling test goes on.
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
  // Every loaded node must be reached through a pair, so a node that the walk never meets makes
  // the counts differ.
  EXPECT_EQ(loaded.node_count(), queue.size());
}

TEST(IndexFileTest, SampleMatchesTheGoldenFileByteForByte) {
  testing::TempTree dir;
  const std::string path = dir.path("amostra.trwk");
  ASSERT_TRUE(write_index_file(sample_tree(), path).ok());
  const std::string golden = contents(TARNWICK_TEST_DATA "/index/amostra.trwk");
  // Checks the size before the byte comparison, so a changed golden file is reported by its length
  // first.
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
  // Write, read, write again: equal bytes from the two writes show that a load loses and changes
  // nothing. read_index_bytes on the same bytes must agree with read_index_file, and check_tree
  // must report nothing for the loaded tree.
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
  // Loaded ids are breadth-first positions with no gaps, and every parent id is lower than its
  // child's. Ids 1–6 are docs, foto.jpg, vazia, .config, the invalid name and atalho, 7–8 are in
  // docs and 9 is in .config.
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
  // The child with a raw name is the one scanned with a byte that is not UTF-8; after the load it
  // is node 5.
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
  // Builds the image by hand: magic, the root path "/x" after its length, a count of 2, then two
  // records.
  auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u64 = [&](uint64_t v) { b.append(reinterpret_cast<const char*>(&v), 8); };
  // Record layout: name length and bytes, the parent as 32 bits, then four 64-bit totals (the size
  // twice, then 1 and 0). Three 64-bit times follow in the order modified, accessed, created, then
  // one flag byte, so a record is 65 bytes plus its name.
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
  // The root keeps kUnreadable and loses kRemoved. The file loses kRemoved and kLinked and keeps
  // kHidden. Size 999 is kept although the only child holds 1.
  EXPECT_EQ(t->flags(0), kFolder | kUnreadable);
  EXPECT_EQ(t->flags(1), kHidden);
  EXPECT_EQ(t->accessed(1), -5);
  EXPECT_EQ(t->created(1), int64_t{1} << 40);
  EXPECT_EQ(t->children(0).to_vector(), std::vector<NodeId>{1});

  testing::TempTree dir;
  // Saving the loaded tree and reading it again must give the same live tree, so the kept fields
  // round-trip.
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
  // Nodes 1, 2 and 3 are a, b and c in entry order, and only kLinked is dropped from each.
  ASSERT_EQ(back->node_count(), 4u);
  EXPECT_EQ(back->flags(1), 0);
  EXPECT_EQ(back->flags(2), kHidden | kCompressed);
  EXPECT_EQ(back->flags(3), kOffline);
}

// --- Damaged and hostile files ---------------------------------------------

struct Rec {
  // One record for encode: parent -1 marks the root, later records name an earlier position. flags
  // default to kFolder, and 0 makes a file.
  std::string name;
  int32_t parent;
  uint8_t flags = kFolder;
};

std::string u32le(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Every name and path is stored as a 32-bit length followed by its bytes.
std::string str(std::string_view s) { return u32le(static_cast<uint32_t>(s.size())) + std::string(s); }

// Builds an image whose totals and times are all zero. count can differ from the records given, to
// claim more records than follow or to claim zero. magic can be set to a wrong mark.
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

// Ok: the tree is read. Invalid: it is refused with a reason. Eof: the data ended before what it
// claimed.
enum class Outcome { Ok, Invalid, Eof };

// Reads the bytes from memory and from a file; both must agree. A refusal
// says what is wrong: `reason` after the common words.
void expect_outcome(const std::string& bytes, Outcome want, NodeId nodes, testing::TempTree& dir,
                    const std::string& reason = {}) {
  // Rewrites the same file name on each call, so the file reader sees exactly the bytes the memory
  // reader gets.
  const std::string path = dir.file("case.trwk", bytes);
  Result<Tree, IoError> results[] = {read_index_bytes(bytes), read_index_file(path)};
  for (auto& r : results) {
    switch (want) {
      case Outcome::Ok:
        ASSERT_TRUE(r.ok()) << io_error_description(r.error());
        // The node count is checked only on success; a refusal compares the kind and the whole
        // description.
        EXPECT_EQ(r->node_count(), nodes);
        break;
      case Outcome::Invalid:
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, IoError::Kind::InvalidData);
        EXPECT_EQ(io_error_description(r.error()), kInvalid + reason);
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
  struct Case {
    const char* label;
    std::string bytes;
    Outcome want;
    NodeId nodes = 0;
    std::string reason = {};
  };
  // Reasons for a single bad name, in the order the cases below index them.
  const std::string name_faults[] = {"um nome está vazio", "um nome é \".\" ou \"..\"", "um nome contém \"/\"",
                                     "um nome contém um caractere nulo", "um nome tem mais de 255 bytes"};
  const std::string not_clean = "o caminho de uma das pastas não é um caminho absoluto limpo";
  // Bytes after the last record are ignored. A count of kIndexMaxNodes passes the range check and
  // only then runs out of data, hence Eof. A length of kIndexMaxString + 1 is refused from the
  // length alone, hence Invalid, while a claimed 255 with two bytes present is Eof. 254
  // invalid-byte texts and "é", two bytes, make 256. "/srv/v-2" and "/srv/v.b" sort between
  // "/srv/v" and "/srv/v/inner", yet the nesting is still found. A line feed shows as U+FFFD.
  const Case cases[] = {
      {"valid", encode("/r", {root, {"a", 0}, {"f", 1, 0}}), Outcome::Ok, 3},
      {"one root record", encode("/r", {root}), Outcome::Ok, 1},
      {"bytes after the last record", encode("/r", {root}) + "lixo", Outcome::Ok, 1},
      {"other magic", encode("/r", {root}, {}, "TRWKIDX2"), Outcome::Invalid, 0,
       "o arquivo não começa com a marca de uma análise salva"},
      {"node count 0", encode("/r", {root}, 0), Outcome::Invalid, 0,
       "o número de itens (0) não está entre 1 e 50.000.000"},
      {"node count 50,000,001", encode("/r", {root}, kIndexMaxNodes + 1), Outcome::Invalid, 0,
       "o número de itens (50.000.001) não está entre 1 e 50.000.000"},
      {"node count 50,000,000, one record", encode("/r", {root}, kIndexMaxNodes), Outcome::Eof},
      {"root parent 0", encode("/r", {{"raiz", 0}}), Outcome::Invalid, 0, "o primeiro item não é a raiz"},
      {"parent is its own position", encode("/r", {root, {"a", 1}}), Outcome::Invalid, 0,
       "a pasta do item 2 não vem antes dele"},
      {"parent is a later position", encode("/r", {root, {"a", 0}, {"b", 3}, {"c", 0}}), Outcome::Invalid, 0,
       "a pasta do item 3 não vem antes dele"},
      {"second parent -1", encode("/r", {root, {"a", -1}}), Outcome::Invalid, 0,
       "a pasta do item 2 não vem antes dele"},
      {"parent is a file", encode("/r", {root, {"f", 0, 0}, {"g", 1, 0}}), Outcome::Invalid, 0,
       "um item está dentro de um arquivo"},
      {"name not UTF-8", encode("/r", {root, {"a\xff", 0}}), Outcome::Invalid, 0, "um nome não é UTF-8 válido"},
      {"root path not UTF-8", encode("/r\xc3", {root}), Outcome::Invalid, 0, "o caminho da raiz não é UTF-8 válido"},
      {"root name not UTF-8", encode("/r", {{"raiz\xc3", -1}}), Outcome::Invalid, 0, "um nome não é UTF-8 válido"},
      // Lengths: what a file system allows, a name of invalid bytes counted
      // as the bytes it stands for.
      {"name of 255 bytes", encode("/r", {root, {std::string(255, 'n'), 0}}), Outcome::Ok, 2},
      {"name of 256 bytes", encode("/r", {root, {std::string(256, 'n'), 0}}), Outcome::Invalid, 0, name_faults[4]},
      {"name of 255 invalid bytes", encode("/r", {root, {replacements(255), 0}}), Outcome::Ok, 2},
      {"name of 256 invalid bytes", encode("/r", {root, {replacements(256), 0}}), Outcome::Invalid, 0, name_faults[4]},
      {"name of 254 invalid bytes and é", encode("/r", {root, {replacements(254) + "é", 0}}), Outcome::Invalid, 0,
       name_faults[4]},
      {"name longer than any path, bytes missing", encode("/r", {root}, 2) + u32le(kIndexMaxString + 1) + "ab",
       Outcome::Invalid, 0, "um nome ou caminho tem 4.096 bytes ou mais"},
      {"name claimed, bytes missing", encode("/r", {root}, 2) + u32le(255) + "ab", Outcome::Eof},
      {"root path of 4,095 bytes", encode(path_of(4095), {root}), Outcome::Ok, 1},
      {"root path of 4,096 bytes", encode(path_of(4096), {root}), Outcome::Invalid, 0,
       "o caminho da raiz tem 4.096 bytes ou mais"},
      {"root path of 4,095 invalid bytes", encode(invalid_path(4095), {root}), Outcome::Ok, 1},
      {"root path of 4,096 invalid bytes", encode(invalid_path(4096), {root}), Outcome::Invalid, 0,
       "o caminho da raiz tem 4.096 bytes ou mais"},
      {"root path longer than any, bytes missing", "TRWKIDX1" + u32le(kIndexMaxString + 1) + "/r", Outcome::Invalid, 0,
       "o caminho da raiz tem 4.096 bytes ou mais"},
      {"root path with a name of 256 bytes", encode("/r/" + std::string(256, 'n'), {root}), Outcome::Invalid, 0,
       "o caminho da raiz tem um nome de mais de 255 bytes"},
      {"root name of 4,095 bytes", encode("/r", {{path_of(4095), -1}}), Outcome::Ok, 1},
      {"root name of 4,096 bytes", encode("/r", {{path_of(4096), -1}}), Outcome::Invalid, 0,
       "o nome da raiz tem 4.096 bytes ou mais"},
      // Names that would take a node's path out of its folder.
      {"empty name", encode("/r", {root, {"", 0}}), Outcome::Invalid, 0, name_faults[0]},
      {"name .", encode("/r", {root, {".", 0}}), Outcome::Invalid, 0, name_faults[1]},
      {"name ..", encode("/r", {root, {"..", 0}}), Outcome::Invalid, 0, name_faults[1]},
      {"name with /", encode("/r", {root, {"a/../../etc", 0}}), Outcome::Invalid, 0, name_faults[2]},
      {"name with NUL", encode("/r", {root, {std::string("a\0b", 3), 0}}), Outcome::Invalid, 0, name_faults[3]},
      {"full path below a root path", encode("/r", {root, {"/etc", 0}}), Outcome::Invalid, 0, name_faults[2]},
      // Several roots: full paths below the root only, never walking up, of
      // a length a path may have, none the same as another or inside it.
      {"several roots", encode("", {root, {"/home/ana", 0}, {"/", 0, 0}, {"x", 1}}), Outcome::Invalid, 0,
       "a pasta \"/home/ana\" está dentro da pasta \"/\""},
      {"several roots apart", encode("", {root, {"/home/ana", 0}, {"/home/anabela", 0}, {"x", 1}}), Outcome::Ok, 4},
      {"several roots, ..", encode("", {root, {"/home/../etc", 0}}), Outcome::Invalid, 0, not_clean},
      {"several roots, trailing ..", encode("", {root, {"/home/..", 0}}), Outcome::Invalid, 0, not_clean},
      {"several roots, .", encode("", {root, {"/home/./ana", 0}}), Outcome::Invalid, 0, not_clean},
      {"several roots, relative", encode("", {root, {"home/ana", 0}}), Outcome::Invalid, 0, not_clean},
      {"several roots, NUL", encode("", {root, {std::string("/a\0", 3), 0}}), Outcome::Invalid, 0, not_clean},
      {"several roots, full path deeper", encode("", {root, {"/home", 0}, {"/etc", 1}}), Outcome::Invalid, 0,
       name_faults[2]},
      {"several roots, .. deeper", encode("", {root, {"/home", 0}, {"..", 1}}), Outcome::Invalid, 0, name_faults[1]},
      {"several roots, 4,095 bytes", encode("", {root, {path_of(4095), 0}}), Outcome::Ok, 2},
      {"several roots, 4,096 bytes", encode("", {root, {path_of(4096), 0}}), Outcome::Invalid, 0,
       "o caminho de uma das pastas tem 4.096 bytes ou mais"},
      {"several roots, a name of 256 bytes", encode("", {root, {"/" + std::string(256, 'n'), 0}}), Outcome::Invalid, 0,
       "o caminho de uma das pastas tem um nome de mais de 255 bytes"},
      {"several roots, nested", encode("", {root, {"/srv/victim/inner", 0}, {"/home", 0}, {"/srv/victim", 0}}),
       Outcome::Invalid, 0, "a pasta \"/srv/victim/inner\" está dentro da pasta \"/srv/victim\""},
      {"several roots, nested apart",
       encode("", {root, {"/srv/v", 0}, {"/srv/v-2", 0}, {"/srv/v.b", 0}, {"/srv/v/inner", 0}}), Outcome::Invalid, 0,
       "a pasta \"/srv/v/inner\" está dentro da pasta \"/srv/v\""},
      {"several roots, twice", encode("", {root, {"/srv/victim", 0}, {"/home", 0}, {"/srv/victim", 0}}),
       Outcome::Invalid, 0, "a pasta \"/srv/victim\" aparece duas vezes"},
      // The reason is one line however the paths read, and of bounded length.
      {"several roots, nested, a line feed", encode("", {root, {"/srv/a\nb", 0}, {"/srv/a\nb" + path_of(300), 0}}),
       Outcome::Invalid, 0,
       "a pasta \"" + ("/srv/a\uFFFDb" + path_of(300)).substr(0, 200) + "…\" está dentro da pasta \"/srv/a\uFFFDb\""},
      {"several roots, nested files", encode("", {root, {"/srv/a", 0, 0}, {"/srv/a/b", 0, 0}}), Outcome::Invalid, 0,
       "a pasta \"/srv/a/b\" está dentro da pasta \"/srv/a\""},
  };
  // Every case shares one temporary folder, and expect_outcome overwrites the same file in it.
  testing::TempTree dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expect_outcome(c.bytes, c.want, c.nodes, dir, c.reason);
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
  // Only "/" itself may end in a slash. Doubled slashes, "." or "..", relative forms and any NUL
  // are refused.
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
    // A valid path gives two nodes here. In the second call the same text is the name of the
    // single root under an empty root path.
    expect_outcome(encode(c.root_path, {root, {"inner", 0}}), c.want, 2, dir,
                   "o caminho da raiz não é um caminho absoluto limpo");
    // The same rule for the roots of an analysis of several.
    expect_outcome(encode("", {root, {c.root_path, 0}}), c.want, 2, dir,
                   "o caminho de uma das pastas não é um caminho absoluto limpo");
  }
}

TEST(IndexFileTest, FileCutAtEveryOffsetEndsEarly) {
  const std::string golden = contents(TARNWICK_TEST_DATA "/index/amostra.trwk");
  // The whole file loads, so each failure below comes from the cut alone.
  ASSERT_TRUE(read_index_bytes(golden).ok());
  testing::TempTree dir;
  // Every prefix, down to the empty one and cuts inside the magic, must report truncation rather
  // than a wrong mark or a partial tree.
  for (size_t cut = 0; cut < golden.size(); ++cut) {
    SCOPED_TRACE(cut);
    expect_outcome(golden.substr(0, cut), Outcome::Eof, 0, dir);
  }
}

TEST(IndexFileTest, NodeCountDoesNotReserveMemoryTheFileCannotHold) {
  const std::string hostile = encode("/r", {{"raiz", -1}}, kIndexMaxNodes);
  // Starts measuring just before the read, so the allocations made while building the image are
  // not counted.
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
  // A missing file has its own wording, distinct from the refusals below.
  EXPECT_EQ(io_error_description(missing.error()), "não encontrado");
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Each refused in words, at once: no writer is waited for, no device opened.
  for (const auto& [path, reason] :
       std::vector<std::pair<std::string, std::string>>{{dir.dir("pasta"), "é uma pasta"},
                                                        {fifo, "não é um arquivo comum"},
                                                        {"/dev/null", "não é um arquivo comum"}}) {
    // A folder, a FIFO and a device each get a reason.
    auto r = read_index_file(path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(io_error_description(r.error()), reason) << path;
  }
}

// --- Writing ----------------------------------------------------------------

TEST(IndexFileTest, WriterRefusesWhatTheReaderWouldRejectBeforeCreatingAFile) {
  struct Case {
    const char* label;
    Tree tree;
    std::string reason;
  };
  // Builds an analysis of several roots in which each entry's name is a root's full path.
  const auto several = [](std::initializer_list<ScanEntry> roots) {
    Tree t("");
    add_scanned_children(t, 0, list(roots));
    return t;
  };
  Tree long_name("/r");
  add_scanned_children(long_name, 0, list({entry(std::string(256, 'n'), {.size = 1, .modified = 1})}));
  Tree slash("/r");
  add_scanned_children(slash, 0, list({entry("a/../b", {.size = 1, .modified = 1})}));
  Case cases[] = {
      {"root path of 4,096 bytes", Tree(path_of(4096)), "o caminho da raiz tem 4.096 bytes ou mais"},
      {"relative root path", Tree("srv/x"), "o caminho da raiz não é um caminho absoluto limpo"},
      {"name of 256 bytes", std::move(long_name), "um nome tem mais de 255 bytes"},
      {"name with /", std::move(slash), "um nome contém \"/\""},
      {"several roots, relative", several({entry("relativo", {.flags = kFolder})}),
       "o caminho de uma das pastas não é um caminho absoluto limpo"},
      {"several roots, ..", several({entry("/home/..", {.flags = kFolder})}),
       "o caminho de uma das pastas não é um caminho absoluto limpo"},
      {"several roots, nested",
       several({entry("/srv/victim", {.flags = kFolder}), entry("/srv/victim/inner", {.flags = kFolder})}),
       "a pasta \"/srv/victim/inner\" está dentro da pasta \"/srv/victim\""},
      // Two folders whose names differ only in bytes that are not UTF-8 are
      // stored alike, and read back would be one folder named twice.
      {"several roots that show alike",
       several({entry("/srv/\xff", {.flags = kFolder}), entry("/srv/\xfe", {.flags = kFolder})}),
       "a pasta \"/srv/\xEF\xBF\xBD\" aparece duas vezes"},
  };
  testing::TempTree dir;
  // An existing index that a refused save must leave untouched.
  const std::string earlier = dir.file("anterior.trwk", "anterior");
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both a new path and an existing one are tried. The earlier file's contents and a folder of
    // one entry show that the writer refused before creating either the target or a temporary
    // file.
    auto fresh = write_index_file(c.tree, dir.path("novo.trwk"));
    ASSERT_FALSE(fresh.ok());
    EXPECT_EQ(io_error_description(fresh.error()), kUnwritable + c.reason);
    auto over = write_index_file(c.tree, earlier);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(contents(earlier), "anterior");
    EXPECT_EQ(entries_in(dir.root()), 1u);  // neither the new file nor a temporary one
  }

  // A root trashed is not written, so it holds no other.
  Tree trashed = several({entry("/srv/victim", {.flags = kFolder}), entry("/srv/victim/inner", {.flags = kFolder})});
  // Trashing "/srv/victim" leaves only its inner folder live. A removed root is not checked for
  // nesting, and the file holds the root and one root, two nodes.
  remove_node(trashed, trashed.children(0).to_vector().front());
  ASSERT_TRUE(write_index_file(trashed, dir.path("novo.trwk")).ok());
  auto back = read_index_file(dir.path("novo.trwk"));
  ASSERT_TRUE(back.ok()) << io_error_description(back.error());
  EXPECT_EQ(back->node_count(), 2u);
}

// A name is stored as it shows: every invalid byte of it takes three. A
// folder whose names are 255 such bytes, the longest a disk allows, saves
// and loads back, as its root and as one root of several.
TEST(IndexFileTest, NamesOfTheLongestInvalidBytesSaveAndLoadBack) {
  testing::TempTree dir;
  // name is 255 bytes that are not UTF-8, and shown is its 765-byte display text.
  const std::string name(255, '\xff'), shown = replacements(255);
  const std::string root = dir.dir(name);
  ASSERT_TRUE(std::filesystem::create_directory(root + "/" + std::string(255, '\xfe')));
  dir.file(name + "/" + std::string(254, '\xfd') + "\xc3", "abc");

  // The scan finds the root, the subfolder and the file: three nodes.
  Tree scanned = scan_tree(root, {}, ScanControl{});
  ASSERT_EQ(scanned.node_count(), 3u);
  Tree several("");
  add_scanned_children(several, 0,
                       list({entry(std::string(root), {.flags = kFolder}), entry(dir.dir("b"), {.flags = kFolder})}));
  for (const Tree* saved : {&scanned, &several}) {
    ASSERT_TRUE(write_index_file(*saved, dir.path("i.trwk")).ok());
    auto loaded = read_index_file(dir.path("i.trwk"));
    ASSERT_TRUE(loaded.ok()) << io_error_description(loaded.error());
    expect_same_live_tree(*saved, *loaded);
  }
  auto loaded = read_index_file(dir.path("i.trwk"));
  ASSERT_TRUE(loaded.ok());
  // The last save in the loop was the several-roots tree, whose node 1 is named by the root's full
  // display path.
  EXPECT_EQ(loaded->name(1), display_text(dir.root()) + "/" + shown);
  // encode_index gives the bytes without a file. The root's two children show alike and are still
  // accepted, unlike alike roots of several. The names are sorted so the check does not depend on
  // the order the scan lists them.
  auto single = read_index_bytes(*encode_index(scanned));
  ASSERT_TRUE(single.ok());
  std::vector<std::string> names;
  for (NodeId c : single->children(0)) names.emplace_back(single->name(c));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{replacements(255), replacements(255)}));
  EXPECT_EQ(single->root_path(), display_text(root));
}

// File operations that fail at one chosen call.
enum class FailAt { None, Open, Write, Fsync, Close, Rename };
// Picks the one call that fails. Each save sets it just before and resets it right after, so the
// final save with the same ops succeeds.
FailAt g_fail = FailAt::None;
int failing_open(const char* p, int flags, mode_t mode) {
  // Each fake sets an errno the real call could give and returns -1 when chosen; otherwise it
  // calls the real function.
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
  // EACCES gets its own words; the other errors are shown by their errno number.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.where));
    g_fail = c.where;
    auto r = write_index_file(bigger, path, ops);
    g_fail = FailAt::None;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(io_error_description(r.error()), c.text);
    // After each failure the earlier index is unchanged and is the folder's only entry, so the
    // temporary file was removed.
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(entries_in(dir.root()), 1u);
  }
  // With g_fail back at None, the same ops save the bigger tree in full.
  ASSERT_TRUE(write_index_file(bigger, path, ops).ok());
  auto loaded = read_index_file(path);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->node_count(), bigger.node_count());
}

// A writer whose first write raises the cancel flag, as Esc pressed while
// the file is being written.
std::atomic<bool> g_cancel{false};
ssize_t cancelling_write(int fd, const void* d, size_t n) {
  // Raises the flag, then still writes, so the temporary file holds data when the writer next
  // checks the flag.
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
  // Passing &g_cancel lets the writer see the flag; a cancelled save reports Kind::Other.
  auto r = write_index_file(random_tree(), path, ops, &g_cancel);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, IoError::Kind::Other);
  EXPECT_EQ(contents(path), before);
  EXPECT_EQ(entries_in(dir.root()), 1u);

  // A flag raised before the read stops the reader with Other; once lowered, the same file loads.
  std::atomic<bool> cancel{true};
  auto read = read_index_file(path, &cancel);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind, IoError::Kind::Other);
  cancel = false;
  EXPECT_TRUE(read_index_file(path, &cancel).ok());
}

}  // namespace
}  // namespace tarnwick
