// The Buscar page's decisions: when a search runs, the search with its
// error, sort and selection, the re-sort of a header click and the count
// line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/tree_builder.h"
#include "ui/panels/find_rows.h"
#include "ui/state/app_state.h"

namespace tarnwick {
namespace {

using testing::build_tree;

// The note on the shown part appears only when match_count passes 5,000: 4,999 and 5,000 give the
// plain line, while 5,001 adds "(mostrando os 5.000 maiores)". With zero matches the total is set
// to 0 as well, so the size reads "0 Bytes".
TEST(FindRows, CountLineNamesTheShownPartOnlyAboveTheCap) {
  struct Case {
    uint64_t matches;
    const char* line;
  };
  for (const Case& c : {Case{4999, "4.999 encontrado(s), 2,0 KB"}, Case{5000, "5.000 encontrado(s), 2,0 KB"},
                        Case{5001, "5.001 encontrado(s), 2,0 KB (mostrando os 5.000 maiores)"},
                        Case{0, "0 encontrado(s), 0 Bytes"}}) {
    FindResult result;
    result.match_count = c.matches;
    result.total_size = c.matches == 0 ? 0 : 2048;
    EXPECT_EQ(find_count_line(result, SizeUnit::Auto), c.line);
  }
}

// From the table, the expected pair reads as "search now" and "keep the request waiting". While
// the scan runs, nothing searches and only a pending request stays pending, so an Enter alone is
// lost. Once the scan is finished, either flag or both give exactly one search and nothing left
// waiting.
TEST(FindRows, RunDecisionWaitsForTheScanOnlyForAPendingRequest) {
  struct Case {
    bool pending, requested, finished;
    FindRun expected;
  };
  const Case cases[] = {
      {false, false, false, {false, false}}, {false, true, false, {false, false}},  // Enter while scanning: dropped
      {true, false, false, {false, true}},   {true, true, false, {false, true}},    // a command's request waits
      {false, false, true, {false, false}},  {false, true, true, {true, false}},
      {true, false, true, {true, false}},    {true, true, true, {true, false}},     // one search for both
  };
  for (const Case& c : cases) {
    // The three flags print as digits in the order pending, requested, finished; for example,
    // "010" is an Enter while scanning.
    SCOPED_TRACE(::testing::Message() << c.pending << c.requested << c.finished);
    EXPECT_EQ(find_run_decision(c.pending, c.requested, c.finished), c.expected);
  }
}

// Runs searches over a four-file tree: two files under "a", one at the top and an empty one under
// "b", with sizes 3000, 2000, 1000 and 0.
class FindRunTest : public ::testing::Test {
 protected:
  FindRunTest() {
    auto built = build_tree({{"a/grande.iso", 3000}, {"a/médio.txt", 2000}, {"pequeno.txt", 1000}, {"b/vazio", 0}});
    ids = built.ids;
    state.analysis = OpenAnalysis{make_shared_tree(std::move(built.tree)), std::make_shared<ScanControl>(),
                                  std::chrono::steady_clock::now()};
    // Marks the analysis as read as a finished one.
    state.analysis->control->done.store(true);
  }
  // Takes the read lock on the first call and keeps it in the optional, so every later call in the
  // same test reuses that one lock.
  const Tree& tree() {
    if (!lock) lock.emplace(state.analysis->tree->read());
    return **lock;
  }
  AppState state;
  std::map<std::string, NodeId> ids;
  std::optional<LockedTree::Read> lock;
};

// Two rounds show that each run, and not only the first, clears the selection, the anchor and the
// rerun flag. The ";"-separated patterns match the two ".txt" files and the ".iso", but not
// "vazio".
TEST_F(FindRunTest, SuccessSortsStoresAndEmptiesTheSelectionEveryTime) {
  state.find.sort = ListSort{kAscending, ListColumn::Nome};
  state.find.query.text = "*.txt;*.iso";
  CommandQueue queue;
  for (int round = 0; round < 2; ++round) {
    state.selection = {ids["pequeno.txt"]};
    state.anchor = ids["pequeno.txt"];
    state.find.rerun = true;
    run_find(state, tree(), queue, 1'700'000'000);
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(state.find.rerun);
    ASSERT_TRUE(state.find.result);
    EXPECT_EQ(state.find.result->ids,
              (std::vector<NodeId>{ids["a/grande.iso"], ids["a/médio.txt"], ids["pequeno.txt"]}));
    EXPECT_EQ(state.find.result->match_count, 3u);
    EXPECT_TRUE(state.selection.empty()) << "round " << round;
    EXPECT_FALSE(state.anchor);
  }
}

// After a good search, the query text "([" is an unclosed group. The run queues one "Busca"
// message and leaves the stored hits and the one-item selection as they were.
TEST_F(FindRunTest, ABadExpressionQueuesTheMessageAndKeepsTheHits) {
  state.find.query.text = "*.iso";
  CommandQueue queue;
  run_find(state, tree(), queue, 0);
  const FindResult before = *state.find.result;
  state.find.query = FindQuery{"([", 0, 0, true, FindKind::Arquivos};
  state.selection = {ids["pequeno.txt"]};
  run_find(state, tree(), queue, 0);
  EXPECT_EQ(queue, (CommandQueue{ShowMessage{"Busca", "Expressão regular inválida."}}));
  ASSERT_TRUE(state.find.result);
  EXPECT_EQ(state.find.result->ids, before.ids);
  EXPECT_EQ(state.selection.size(), 1u) << "a failed search leaves the selection";
}

// Text made only of separators and blanks matches all four files, the 0-byte one included, when
// min_mb is 0.
TEST_F(FindRunTest, NamesOfSeparatorsOrBlanksListEverythingAndTheMegabytesBecomeBytes) {
  for (const char* text : {";;", "   ", " ; ; "}) {
    SCOPED_TRACE(text);
    state.find.query.text = text;
    state.find.min_mb = 0;
    CommandQueue queue;
    run_find(state, tree(), queue, 0);
    ASSERT_TRUE(state.find.result);
    EXPECT_EQ(state.find.result->match_count, 4u) << "every file, the empty one too";
  }
  struct Case {
    double megabytes;
    uint64_t bytes;
  };
  // Megabytes are scaled by 1,048,576: 10,000,000 gives 10,485,760,000,000 and 0.001 gives
  // 1,048.576, kept as 1048. Negative and NaN give 0, and infinity saturates at UINT64_MAX.
  for (const Case& c : {Case{10'000'000, 10'485'760'000'000ull}, Case{-5, 0}, Case{0.001, 1048},
                        Case{std::numeric_limits<double>::infinity(), UINT64_MAX}, Case{std::nan(""), 0}}) {
    state.find.min_mb = c.megabytes;
    CommandQueue queue;
    run_find(state, tree(), queue, 0);
    EXPECT_EQ(state.find.query.min_size, c.bytes) << c.megabytes;
  }
}

// The query is changed to one that would match nothing, so the hits that survive the re-sorts
// prove the stored ids were reordered without a new search.
TEST_F(FindRunTest, AHeaderSortReordersTheStoredHitsWithoutSearching) {
  state.find.query.text = "*.txt";
  CommandQueue queue;
  run_find(state, tree(), queue, 0);
  state.find.query.text = "nada-casa-com-isto";  // a search now would find nothing
  resort_find_hits(state, tree(), ListSort{kAscending, ListColumn::Tamanho});
  EXPECT_EQ(state.find.sort, (ListSort{kAscending, ListColumn::Tamanho}));
  EXPECT_EQ(state.find.result->ids, (std::vector<NodeId>{ids["pequeno.txt"], ids["a/médio.txt"]}));
  resort_find_hits(state, tree(), ListSort{kDescending, ListColumn::Tamanho});
  EXPECT_EQ(state.find.result->ids, (std::vector<NodeId>{ids["a/médio.txt"], ids["pequeno.txt"]}));
  EXPECT_EQ(state.find.result->match_count, 2u);
}

// Files f0 to f4999 have sizes 1 to 5001, so the cap drops only f0 and f1 (2 bytes) is the last
// hit kept.
TEST(FindRows, FiveThousandAndOneMatchesKeepTheLargestFiveThousand) {
  std::vector<testing::Item> items;
  for (int i = 0; i < 5001; ++i) items.push_back({"f" + std::to_string(i), static_cast<uint64_t>(i + 1)});
  auto built = build_tree(items);
  AppState state;
  state.analysis = OpenAnalysis{make_shared_tree(std::move(built.tree)), std::make_shared<ScanControl>(),
                                std::chrono::steady_clock::now()};
  auto tree = state.analysis->tree->read();
  CommandQueue queue;
  run_find(state, *tree, queue, 0);
  ASSERT_TRUE(state.find.result);
  EXPECT_EQ(state.find.result->ids.size(), 5000u);
  EXPECT_EQ(state.find.result->ids.back(), built.id("f1")) << "the smallest kept is the second smallest";
  // The total counts every match, not only the shown ones: 1 + 2 + … + 5001 = 5001 × 5002 / 2 =
  // 12,507,501 bytes.
  EXPECT_EQ(find_count_line(*state.find.result, SizeUnit::KB),
            "5.001 encontrado(s), " + format_size(5001ull * 5002 / 2, SizeUnit::KB) + " (mostrando os 5.000 maiores)");
}

}  // namespace
}  // namespace tarnwick
