/*
 * Tests for the find engine. They check how mask text or a regular expression becomes one
 * case-insensitive name pattern, and which names that pattern matches. They also check how the
 * kind, min_size and unchanged_days filters combine, and how find_files counts, sums and orders
 * its results. Each test builds a small tree with build_tree or build_folder_chain, runs
 * find_files through run, and maps the returned ids back to paths with found. Later tests cover
 * the kMaxFindIds cap, removed nodes, a very deep chain, converting megabytes to bytes, and how a
 * WalkControl counts or cuts short the walks of find_files and compute_subtree_stats.
 */
#include "engine/search.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/stats.h"
#include "support/entries.h"
#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using testing::build_folder_chain;
using testing::build_tree;
using testing::BuiltTree;
using testing::Item;

constexpr int64_t kDay = 86400;
constexpr int64_t kNow = 1700000000;
// kMin and kMax serve as extreme item times and clock values, so the tests can show that age
// arithmetic neither overflows nor lets such items through a filter.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The default kind takes files and folders, and the default is a mask, not a regex. Tests that
// need min_size or unchanged_days set those fields on the returned query.
FindQuery query(std::string text, FindKind kind = FindKind::ArquivosEPastas, bool is_regex = false) {
  FindQuery q;
  q.text = std::move(text);
  q.kind = kind;
  q.is_regex = is_regex;
  return q;
}

// A failed search records a test failure that carries the query text and its error, then returns
// an empty FindResult so the calling test can go on comparing.
FindResult run(const BuiltTree& b, const FindQuery& q, NodeId start = 0, int64_t now = kNow) {
  auto r = find_files(b.tree, start, q, now);
  EXPECT_TRUE(r.ok()) << q.text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : FindResult{};
}

// The found items as paths, in the order of the result.
std::vector<std::string> found(const BuiltTree& b, const FindResult& r) {
  std::vector<std::string> out;
  // Each result id is matched by scanning every known path. An id with no entry in b.ids adds
  // nothing, so the output can be shorter than r.ids.
  for (NodeId id : r.ids)
    for (const auto& [path, node] : b.ids)
      if (node == id) out.push_back(path);
  return out;
}

// find_name_pattern splits the text at semicolons, trims each mask, drops empty ones and joins the
// rest with '|'. A mask without wildcards stays an escaped, unanchored literal. A mask with * or ?
// is anchored as ^...$, with * becoming .* and ? becoming a dot. Regex text is only trimmed, so
// its semicolons stay. Text made only of separators and blanks, including the no-break space,
// gives the empty pattern.
TEST(SearchTest, NamePattern) {
  struct Case {
    const char* text;
    bool is_regex;
    const char* pattern;
  } cases[] = {
      {"relatório; *.iso; foto??.jpg", false, "relatório|^.*\\.iso$|^foto..\\.jpg$"},
      {"*", false, "^.*$"},
      {"a.b", false, "a\\.b"},
      {";;", false, ""},
      {"  ;  *.iso  ", false, "^.*\\.iso$"},
      {" \t\u00A0", false, ""},
      {"a|b(c)", false, "a\\|b\\(c\\)"},
      {"  ^a$  ", true, "^a$"},
      {"a;b", true, "a;b"},
  };
  for (const auto& c : cases) EXPECT_EQ(find_name_pattern(c.text, c.is_regex), c.pattern) << c.text;

  // Each call takes one mask off the front of rest, skipping empty masks. Once only separators and
  // blanks remain it returns nullopt and leaves rest empty.
  std::string_view rest = " x ; ;*.y";
  EXPECT_EQ(next_mask_regex(rest), "x");
  EXPECT_EQ(next_mask_regex(rest), "^.*\\.y$");
  EXPECT_EQ(next_mask_regex(rest), std::nullopt);
  EXPECT_TRUE(rest.empty());
}

// Each case searches a one-file tree for files only, so match_count is 1 exactly when the name
// matches. Case is ignored with Unicode folding, and an empty pattern matches any name.
TEST(SearchTest, MatchesNames) {
  struct Case {
    const char* text;
    bool is_regex;
    const char* name;
    bool matches;
  } cases[] = {
      {"JPG", false, "Foto.jpg", true},  // no wildcard: substring, any case
      {"JPG", false, "jpgs.txt", true},
      {"*.JPG", false, "foto.jpg", true},
      {"*.JPG", false, "foto.jpg.bak", false},
      {";;", false, "qualquer", true},
      {"", false, "qualquer", true},
      {"  ;  *.iso  ", false, "x.iso", true},
      {"  ;  *.iso  ", false, "x.iso.txt", false},
      {"relatório; *.iso; foto??.jpg", false, "RELATÓRIO final.docx", true},
      {"relatório; *.iso; foto??.jpg", false, "foto12.JPG", true},
      {"relatório; *.iso; foto??.jpg", false, "foto1.jpg", false},
      {"relatório; *.iso; foto??.jpg", false, "fotoáé.jpg", true},  // "?" is one character, not one byte
      {"a.b", false, "xa.by", true},
      {"a.b", false, "axb", false},
      {"a+b(1)*", false, "A+B(1) cópia.txt", true},
      {"[x]", false, "[X]", true},
      {"ab*", false, "x ab", false},
      {"*a*b*", false, "xxaxxbxx", true},
      {"*a*b*", false, "xxbxxaxx", false},
      {"a*a", false, "a", false},
      {"a*a", false, "aa", true},
      {"%", false, "100%", true},
      {"*.txt", false, "linha\nquebrada.txt", true},  // a wildcard also stands for a line feed
      {"*.k", false, "a.K", true},
      {"*.k", false, "a.\u212A", true},  // KELVIN SIGN folds to k
      {"*.\u212A", false, "a.k", true},
      {"?", false, "é", true},
      {"?", false, "ab", false},
      {"^a", true, "abc", true},
      {"^a", true, "Abc", true},
      {"^a", true, "bac", false},
      {"ção$", true, "AÇÃO", true},
      {"a;b", true, "a;b", true},
  };
  for (const auto& c : cases) {
    const auto b = build_tree({{c.name, 1}});
    const FindResult r = run(b, query(c.text, FindKind::Arquivos, c.is_regex));
    EXPECT_EQ(r.match_count, c.matches ? 1u : 0u) << "\"" << c.text << "\" / \"" << c.name << "\"";
  }
}

// Each printable ASCII mark other than letters, digits, the wildcards, the separator, space and
// slash must match only itself. Only the two names holding x<c>y should match: xzy shows the mark
// is no wildcard, and xy shows it is not optional.
TEST(SearchTest, PunctuationInMasksIsLiteral) {
  for (char c = 0x20; c < 0x7F; ++c) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '*' || c == '?' || c == ';' || c == ' ' || c == '/')
      continue;
    const std::string mask = std::string("x") + c + "y";
    // The second name is not ASCII, so it goes through the compiled pattern.
    const auto b = build_tree({{mask + ".txt", 1}, {"é" + mask, 1}, {"xzy", 1}, {"xy", 1}});
    const FindResult r = run(b, query(mask, FindKind::Arquivos));
    EXPECT_EQ(r.match_count, 2u) << mask;
  }
}

// Names that are plain ASCII take a shortcut past the compiled pattern; it
// must agree with the pattern on every mask and name.
TEST(SearchTest, AsciiShortcutAgreesWithThePattern) {
  std::mt19937 rng(7);
  // The é names leave the ASCII shortcut, the others take it, and the line feed checks that
  // wildcards cross it on both paths.
  const std::vector<std::string> name_chars = {"a", "A", "b", "B", ".", "\n", "-", "é", "k"};
  // K in masks against k in names checks case folding on the shortcut.
  const std::vector<std::string> mask_chars = {"a", "A", "b", ".", "*", "?", ";", " ", "K"};
  auto random_text = [&](const std::vector<std::string>& chars, size_t min_len) {
    std::string s;
    const size_t len = min_len + rng() % 7;
    for (size_t i = 0; i < len; ++i) s += chars[rng() % chars.size()];
    return s;
  };
  std::vector<Item> items;
  std::set<std::string> seen;
  // Duplicate names are dropped, so each item maps to one id through b.id.
  while (items.size() < 300) {
    std::string name = random_text(name_chars, 1);
    if (seen.insert(name).second) items.push_back({name, 1});
  }
  const auto b = build_tree(items);
  for (int i = 0; i < 400; ++i) {
    const std::string mask = random_text(mask_chars, 0);
    // The reference is RE2 with the same pattern, ignoring case and letting a dot match a line
    // feed.
    RE2::Options options;
    options.set_case_sensitive(false);
    options.set_dot_nl(true);
    const RE2 re(find_name_pattern(mask, false), options);
    ASSERT_TRUE(re.ok()) << mask;
    const FindResult r = run(b, query(mask, FindKind::Arquivos));
    const std::set<NodeId> got(r.ids.begin(), r.ids.end());
    for (const Item& item : items) {
      const NodeId id = b.id(item.path);
      // PartialMatch is used because literal masks match anywhere in the name.
      EXPECT_EQ(got.count(id) == 1, RE2::PartialMatch(item.path, re)) << "\"" << mask << "\" / \"" << item.path << "\"";
    }
  }
}

// In regex mode a syntax error, a repeat whose minimum exceeds its maximum, nesting past RE2's
// repeat limit and invalid UTF-8 all fail with the same message rather than matching nothing.
TEST(SearchTest, InvalidRegularExpression) {
  const auto b = build_tree({{"a", 1}});
  for (const char* text : {"[", "(", "a{2,1}", "((a{100}){100}){100}", "\xFF"}) {
    const auto r = find_files(b.tree, 0, query(text, FindKind::Arquivos, true), kNow);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), "Expressão regular inválida.");
  }
  // The same texts as masks are literal.
  EXPECT_TRUE(find_files(b.tree, 0, query("[", FindKind::Arquivos), kNow).ok());
  // Escaped as a mask, the braces are plain characters, so no large repeat is compiled.
  EXPECT_TRUE(find_files(b.tree, 0, query("((a{100}){100}){100}", FindKind::Arquivos), kNow).ok());
}

// Worked ages at 10 days: velho is exactly 10 days old and passes, while quase is one second
// short, truncates to 9 days and fails. pasta-mista takes the newest time below it, one second
// old, so it fails. Items with time 0 or kMin never pass a nonzero day filter, and a kMax time
// counts as age 0.
TEST(SearchTest, KindSizeAndAge) {
  const auto b = build_tree({
      {"velho", 100, kNow - 10 * kDay},
      {"quase", 100, kNow - 10 * kDay + 1},
      {"sem-data", 100, 0},
      {"futuro", 100, kMax},
      {"antigo", 100, kMin},
      {"pequeno", 99, kNow - 400 * kDay},
      {"pasta-velha/a", 60, kNow - 20 * kDay},
      {"pasta-velha/b", 40, kNow - 30 * kDay},
      {"pasta-mista/a", 60, kNow - 20 * kDay},
      {"pasta-mista/b", 40, kNow - 1},
  });
  // A FindKind value outside the named ones behaves like files and folders. min_size is inclusive,
  // so the 100-byte folders pass and the 99-byte pequeno does not.
  struct Case {
    FindKind kind;
    uint64_t min_size;
    uint64_t days;
    int64_t now;
    std::set<std::string> want;
  } cases[] = {
      {FindKind::Arquivos, 100, 0, kNow, {"velho", "quase", "sem-data", "futuro", "antigo"}},
      {FindKind::Pastas, 0, 0, kNow, {"pasta-velha", "pasta-mista"}},
      {FindKind{7}, 100, 0, kNow, {"velho", "quase", "sem-data", "futuro", "antigo", "pasta-velha", "pasta-mista"}},
      // A folder's time is the newest below it.
      {FindKind::ArquivosEPastas,
       0,
       10,
       kNow,
       {"velho", "pequeno", "pasta-velha", "pasta-velha/a", "pasta-velha/b", "pasta-mista/a"}},
      {FindKind::Arquivos, 0, 25, kNow, {"pequeno", "pasta-velha/b"}},
      {FindKind::Arquivos, 0, std::numeric_limits<uint64_t>::max(), kNow, {}},
      {FindKind::Arquivos, 100, 1, kMin, {}},  // no age overflows
      {FindKind::Arquivos, 100, 1, kMax, {"velho", "quase"}},
  };
  for (const auto& c : cases) {
    // An empty text matches every name, which leaves the filters as the only test.
    FindQuery q = query("", c.kind);
    q.min_size = c.min_size;
    q.unchanged_days = c.days;
    const auto got = found(b, run(b, q, 0, c.now));
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), c.want)
        << static_cast<int>(c.kind) << " " << c.min_size << " " << c.days << " " << c.now;
  }
}

// match_count counts every matching item, but total_size adds an item only when no ancestor also
// matched. Fotos (16) covers fotos.txt and fotos2.jpg, so the sum is 16 + 100 + 3 = 119, not 134.
// Results come in size descending order.
TEST(SearchTest, NestedMatchesCountOnceInTheTotal) {
  const auto b = build_tree({
      {"Fotos/fotos.txt", 10},
      {"Fotos/outra/fotos2.jpg", 5},
      {"Fotos/nada.txt", 1},
      {"mais fotos.zip", 100},
      {"sub/Fotos/x", 3},
  });
  const FindResult r = run(b, query("fotos"));
  EXPECT_EQ(r.match_count, 5u);
  EXPECT_EQ(r.total_size, 16u + 100 + 3);
  EXPECT_EQ(found(b, r), (std::vector<std::string>{"mais fotos.zip", "Fotos", "Fotos/fotos.txt",
                                                   "Fotos/outra/fotos2.jpg", "sub/Fotos"}));

  // Below a folder: the folder itself is no candidate.
  const FindResult below = run(b, query("fotos"), b.id("Fotos"));
  EXPECT_EQ(found(b, below), (std::vector<std::string>{"Fotos/fotos.txt", "Fotos/outra/fotos2.jpg"}));
  EXPECT_EQ(below.total_size, 15u);
}

TEST(SearchTest, KeepsTheLargestFiveThousand) {
  std::vector<Item> items;
  // Sizes i % 3000 give each size from 0 to 2999 exactly twice, and outro.txt is excluded by the
  // mask.
  for (int i = 0; i < 6000; ++i) items.push_back({"f" + std::to_string(i) + ".log", static_cast<uint64_t>(i % 3000)});
  items.push_back({"outro.txt", 1000000});
  const auto b = build_tree(items);
  const FindResult r = run(b, query("*.log", FindKind::Arquivos));
  EXPECT_EQ(r.match_count, 6000u);
  // match_count and total_size still cover all 6000 matches: twice the sum 0..2999.
  EXPECT_EQ(r.total_size, 2u * (2999u * 3000u / 2));
  // The 2500 sizes from 500 to 2999, twice each, make 5000 ids, so the last kept size of 500 fixes
  // the cap at that count.
  ASSERT_EQ(r.ids.size(), kMaxFindIds);
  // Size descending; equal sizes: the larger id first.
  EXPECT_EQ(r.ids[0], b.id("f5999.log"));
  // f5999 and f2999 share size 2999, and f5999, added later, is expected first.
  EXPECT_EQ(r.ids[1], b.id("f2999.log"));
  for (size_t i = 1; i < r.ids.size(); ++i) {
    const uint64_t prev = b.tree.size(r.ids[i - 1]), cur = b.tree.size(r.ids[i]);
    ASSERT_TRUE(prev > cur || (prev == cur && r.ids[i - 1] > r.ids[i])) << i;
  }
  EXPECT_EQ(b.tree.size(r.ids.back()), 500u);  // sizes 500..2999 twice each
}

TEST(SearchTest, RemovedItemsNeverComeUp) {
  auto b = build_tree({{"a/x.log", 1}, {"b.log", 2}});
  // Removing folder a must hide its child x.log too; the start node is never a candidate.
  remove_node(b.tree, b.id("a"));
  EXPECT_EQ(found(b, run(b, query("*"))), std::vector<std::string>{"b.log"});
}

TEST(SearchTest, MillionFolderChainDoesNotExhaustTheStack) {
  Tree tree("/r");
  const NodeId bottom = build_folder_chain(tree, 0, 1000000);
  add_scanned_children(tree, bottom, {testing::entry("x.bin", {.size = 42, .allocated = 4096, .modified = kNow})});
  BuiltTree b{std::move(tree), {}};
  // Every chain folder matches "d", so the walk must reach a million levels without using one
  // call-stack frame per level.
  const FindResult r = run(b, query("d"));
  EXPECT_EQ(r.match_count, 1000000u);
  EXPECT_EQ(r.total_size, 42u);  // only the outermost folder counts
  ASSERT_EQ(r.ids.size(), kMaxFindIds);
  // Every chain folder has size 42 from the one file, so the tie rule puts bottom first, as the
  // largest id of the chain.
  EXPECT_EQ(r.ids.front(), bottom);

  // Regex searches also ignore case: \.BIN$ finds x.bin.
  const FindResult bin = run(b, query("\\.BIN$", FindKind::Arquivos, true));
  ASSERT_EQ(bin.ids.size(), 1u);
  EXPECT_EQ(b.tree.name(bin.ids[0]), "x.bin");
}

// Megabytes are multiplied by 1048576 and clamped. Negatives, NaN and -inf give 0, and any value
// of 2^44 megabytes or more gives the uint64 maximum instead of wrapping.
TEST(SearchTest, MinimumSizeFromMegabytes) {
  struct Case {
    double megabytes;
    uint64_t bytes;
  } cases[] = {
      {0, 0},
      {1, 1048576},
      {0.5, 524288},
      {-1, 0},
      {std::nan(""), 0},
      {-INFINITY, 0},
      {INFINITY, std::numeric_limits<uint64_t>::max()},
      {1e30, std::numeric_limits<uint64_t>::max()},
      {17592186044416.0, std::numeric_limits<uint64_t>::max()},  // exactly 2^64 bytes
      {10000000, 10485760000000},
  };
  for (const auto& c : cases) EXPECT_EQ(find_min_size_from_megabytes(c.megabytes), c.bytes) << c.megabytes;
}

// The walks a job runs: with a control they count what they did and give
// what they give without one; a raised flag ends them within a few thousand
// nodes, also inside one folder of many files.
TEST(SearchTest, AWalkControlCountsTheWalkAndItsFlagEndsIt) {
  std::vector<Item> items;
  for (int i = 0; i < 20000; ++i) items.push_back({"f" + std::to_string(i) + ".log", static_cast<uint64_t>(i)});
  for (int i = 0; i < 300; ++i) items.push_back({"p" + std::to_string(i % 9) + "/g" + std::to_string(i) + ".txt", 5});
  const auto b = build_tree(items);
  // nodes is files(0) + folders(0), the count a find walk is expected to report.
  const uint64_t files = b.tree.files(0), nodes = files + b.tree.folders(0);

  WalkControl counted;
  const FindResult all = run(b, query("*.log", FindKind::Arquivos));
  const auto with_control = find_files(b.tree, 0, query("*.log", FindKind::Arquivos), kNow, &counted);
  ASSERT_TRUE(with_control);
  EXPECT_EQ(with_control->ids, all.ids);
  EXPECT_EQ(with_control->match_count, all.match_count);
  // A find walk counts files and folders.
  EXPECT_EQ(counted.walked.load(), nodes);
  WalkControl stats_counted;
  const StatsParams params;
  const SubtreeStats stats = compute_subtree_stats(b.tree, 0, kNow, true, params, &stats_counted);
  EXPECT_EQ(stats.largest, compute_subtree_stats(b.tree, 0, kNow, true, params).largest);
  // The stats walk counts only files.
  EXPECT_EQ(stats_counted.walked.load(), files);

  // cancel is set before the call, yet a result still comes back. The 20000 root files lie in one
  // folder, so staying under 4096 shows the flag is also checked inside a folder.
  WalkControl stopped;
  stopped.cancel.store(true);
  const auto cut = find_files(b.tree, 0, query("", FindKind::Arquivos), kNow, &stopped);
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->match_count, 4096u);
  EXPECT_LE(stopped.walked.load(), 4096u);
  WalkControl stats_stopped;
  stats_stopped.cancel.store(true);
  uint64_t summed = 0;
  // The files summed over the age bands show how many files the cancelled stats run took in.
  for (const Totals& band : compute_subtree_stats(b.tree, 0, kNow, true, params, &stats_stopped).age_bands)
    summed += band.files;
  EXPECT_LE(summed, 4096u);
  EXPECT_LE(stats_stopped.walked.load(), 4096u);
}

}  // namespace
}  // namespace tarnwick
