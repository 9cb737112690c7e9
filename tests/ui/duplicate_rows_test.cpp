// The Duplicados page's decisions: rows, texts, totals, marks, the move of
// the marked files and the duplicates job over real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/temp_tree.h"
#include "support/tree_access.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/state/app_state.h"
#include "ui/views/duplicate_rows.h"

namespace tarnwick {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;

DuplicateGroup group_of(std::vector<std::pair<NodeId, uint64_t>> files, const std::string& folder = "/d") {
  DuplicateGroup group;
  for (auto [node, size] : files)
    group.entries.push_back({folder + "/f" + std::to_string(node), "f", size, 0, node});
  return group;
}

TEST(DuplicateRows, FlattenedRowsAHeaderThenTheFilesOfEachGroup) {
  const std::vector<DuplicateGroup> groups{group_of({{1, 5}, {2, 5}, {3, 5}}), group_of({{4, 7}, {5, 7}})};
  EXPECT_EQ(flatten_duplicate_rows(groups), (std::vector<DuplicateListRow>{
                                                {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}));
  EXPECT_TRUE(flatten_duplicate_rows({}).empty());
}

TEST(DuplicateRows, TotalsAndTexts) {
  const std::vector<DuplicateGroup> three{group_of({{1, 10 * kMiB}, {2, 10 * kMiB}, {3, 10 * kMiB}})};
  EXPECT_EQ(duplicate_header_text(three[0], SizeUnit::Auto), "f1: 3 cópias, até 20,0 MB liberáveis");
  EXPECT_EQ(duplicate_header_text(three[0], SizeUnit::GB), "f1: 3 cópias, até 0,0 GB liberáveis");
  EXPECT_EQ(duplicates_summary(three, 0), "1 grupo(s). Até 20,0 MB podem ser liberados.");
  EXPECT_EQ(duplicates_summary({}, 0), "0 grupo(s). Até 0 Bytes podem ser liberados.");
  EXPECT_EQ(duplicates_summary(three, 1234), "1 grupo(s). Até 20,0 MB podem ser liberados. 1.234 arquivo(s) não puderam ser lidos.");
  // A name-only group of 5 and 7 bytes frees 5; the summary adds groups.
  const std::vector<DuplicateGroup> two{group_of({{1, 5}, {2, 7}}), group_of({{3, 1024}, {4, 1024}})};
  EXPECT_EQ(duplicates_summary(two, 0), "2 grupo(s). Até 1,0 KB podem ser liberados.");

  // Marked total: listed marks only; the label counts every mark, plainly.
  const NodeSet marked{2, 4, 99};
  EXPECT_EQ(marked_total(two, marked), 7u + 1024u);
  EXPECT_EQ(move_marked_label(marked.size(), marked_total(two, marked)), "Mover marcados para a Lixeira (3, 1,0 KB)…");
  EXPECT_EQ(move_marked_label(12345, 0), "Mover marcados para a Lixeira (12345, 0 Bytes)…");
  const std::vector<DuplicateGroup> huge{group_of({{1, UINT64_MAX}, {2, UINT64_MAX}})};
  EXPECT_EQ(marked_total(huge, {1, 2}), UINT64_MAX) << "saturates";

  // The file line: size, the fixed date pattern and the path, whole, with
  // "##", "%" and bytes that are not UTF-8 shown as text.
  DuplicateEntry entry{"/d/100% ##x\xff.bin", "x", 2048, 0, 1};
  EXPECT_EQ(duplicate_file_text(entry, SizeUnit::KB), "2,0 KB   —   /d/100% ##x\xEF\xBF\xBD.bin");
  DuplicateGroup odd{{entry, entry}};
  EXPECT_EQ(duplicate_header_text(odd, SizeUnit::KB), "100% ##x\xEF\xBF\xBD.bin: 2 cópias, até 2,0 KB liberáveis");
}

TEST(DuplicateRows, MarkCopiesKeepsTheFirstOfEachGroupAndTogglesApplyInOrder) {
  const std::vector<DuplicateGroup> groups{group_of({{1, 5}, {2, 5}, {3, 5}}), group_of({{4, 7}, {5, 7}})};
  EXPECT_EQ(mark_copies_toggles(groups), (std::vector<MarkToggle>{{2, true}, {3, true}, {5, true}}));
  struct Case {
    std::unordered_set<NodeId> before;
    std::vector<MarkToggle> toggles;
    std::unordered_set<NodeId> after;
  };
  const Case cases[] = {
      {{}, {{2, true}, {3, true}}, {2, 3}},
      {{2}, {{2, false}, {2, true}}, {2}},         // a click then "mark copies": the last one wins
      {{2, 3}, {{3, false}, {9, false}}, {2}},     // removing an absent id does nothing
      {{1}, mark_copies_toggles(groups), {1, 2, 3, 5}},  // marking copies never unmarks a first
  };
  for (const Case& c : cases) {
    std::unordered_set<NodeId> marked = c.before;
    apply_mark_toggles(marked, c.toggles);
    EXPECT_EQ(marked, c.after);
  }
}

// Groups over real files of a temporary folder, as a search records them.
class MoveDecisionTest : public ::testing::Test {
 protected:
  DuplicateEntry real(const std::string& rel, NodeId node) {
    const std::string path = disk.file(rel, "conteúdo igual");
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return {path, rel, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, node};
  }
  testing::TempTree disk;
};

TEST_F(MoveDecisionTest, OnlyListedMarksInListOrderAndTheRefusals) {
  // As a content search finds them: sizes and times read from the files.
  std::vector<DuplicateGroup> groups{{{real("a1", 1), real("a2", 2), real("a3", 3)}, true},
                                     {{real("b1", 4), real("b2", 5)}, true}};
  const NodeId orphan = 77;  // its twin left with a refresh, and its group with it
  struct Case {
    const char* what;
    NodeSet marked;
    std::optional<Command> expected;
  };
  const Case cases[] = {
      {"nothing marked", {}, std::nullopt},
      {"only orphans", {orphan, 78}, std::nullopt},
      {"an orphan is left out", {5, orphan, 3, 2}, MoveToRecycleBin{{2, 3, 5}}},
      {"a whole group", {4, 5, orphan},
       ShowMessage{"Exclusão não permitida", "Mantenha pelo menos uma cópia de cada grupo. Nenhuma cópia segura "
                                             "sobraria para:\n" + groups[1].entries[0].path}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(move_marked_command(groups, c.marked), c.expected);
  }
  // A marked copy that changed since the search: the second refusal.
  disk.file("a3", "conteúdo igual, e mais");
  EXPECT_EQ(move_marked_command(groups, {2, 3}),
            (std::optional<Command>{ShowMessage{"Exclusão não permitida", "Um arquivo mudou depois da busca. Faça a "
                                                                          "busca de novo:\n" + groups[0].entries[2].path}}));
  // One kept copy deleted, the other changed: the changed one is named, with
  // the step that clears the refusal.
  disk.remove("a1");
  EXPECT_EQ(move_marked_command(groups, {2}),
            (std::optional<Command>{ShowMessage{
                "Exclusão não permitida",
                "A cópia que ficaria mudou depois da busca. Faça a busca de novo:\n" + groups[0].entries[2].path}}));
  // Both kept copies deleted: no safe copy is left for the group.
  disk.remove("a3");
  EXPECT_EQ(move_marked_command(groups, {2}),
            (std::optional<Command>{ShowMessage{"Exclusão não permitida", "Mantenha pelo menos uma cópia de cada grupo. "
                                                                          "Nenhuma cópia segura sobraria para:\n" + groups[0].entries[1].path}}));
}

// [SECTION] The job

// Waits (at most 20 s) for the running job's result to be taken.
void wait_for_job(AppState& state) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (state.jobs.find<DuplicatesJob>() && std::chrono::steady_clock::now() < until) {
    take_duplicates_result(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(state.jobs.find<DuplicatesJob>());
}

class DuplicatesJobTest : public ::testing::Test {
 protected:
  // Three copies, a decoy of the same size, an unreadable copy, an empty
  // pair and one small copy pair below 2 KiB.
  DuplicatesJobTest() {
    const std::string big(4096, 'z');
    std::string decoy = big;
    decoy.back() = 'y';
    Tree tree(disk.root());
    std::vector<ScanEntry> entries;
    auto add = [&](const std::string& name, const std::string& content) {
      disk.file(name, content);
      ScanEntry e;
      e.name = name;
      e.size = e.allocated = content.size();
      entries.push_back(e);
    };
    add("um.bin", big);
    add("dois.bin", big);
    add("tres.bin", big);
    add("isca.bin", decoy);
    add("vazio1", "");
    add("vazio2", "");
    add("p1.txt", "pequeno");
    add("p2.txt", "pequeno");
    add_scanned_children(tree, 0, std::move(entries));
    state.analysis = OpenAnalysis{make_shared_tree(std::move(tree)), std::make_shared<ScanControl>(),
                                  std::chrono::steady_clock::now()};
    state.analysis->control->done.store(true);
  }
  void start(const DuplicateFinder& finder = find_duplicates) {
    auto tree = state.analysis->tree->read();
    start_duplicates_search(state, *tree, finder);
  }
  testing::TempTree disk;
  AppState state;
};

TEST_F(DuplicatesJobTest, ARealSearchDeliversTheGroupsAndTheMinimumLeavesSmallFilesOut) {
  state.duplicates.marks.marked = {1};
  state.duplicates.marks.unreadable = 9;
  state.duplicates.result.emplace();
  start();
  ASSERT_TRUE(state.jobs.find<DuplicatesJob>());
  EXPECT_FALSE(state.duplicates.result) << "a start drops the old groups";
  EXPECT_TRUE(state.duplicates.marks.marked.empty());
  EXPECT_EQ(state.duplicates.marks.unreadable, 0u);
  wait_for_job(state);
  ASSERT_TRUE(state.duplicates.result);
  ASSERT_EQ(state.duplicates.result->size(), 2u);
  EXPECT_EQ((*state.duplicates.result)[0].entries.size(), 3u) << "the three 4 KiB copies come first";
  EXPECT_EQ((*state.duplicates.result)[1].entries.size(), 2u);

  state.duplicates.min_kib = 2;  // 2,048 bytes: the small pair is no candidate
  start();
  wait_for_job(state);
  ASSERT_EQ(state.duplicates.result->size(), 1u);
  EXPECT_EQ(state.duplicates.result->front().entries.front().path, disk.path("dois.bin")) << "path order";

  state.duplicates.min_kib = UINT64_MAX;  // saturates: nothing is large enough
  start();
  wait_for_job(state);
  EXPECT_TRUE(state.duplicates.result->empty());
}

TEST_F(DuplicatesJobTest, UnreadableFilesAreCountedWithTheResult) {
  disk.remove("tres.bin");  // gone after the scan: it cannot be read
  start();
  wait_for_job(state);
  ASSERT_TRUE(state.duplicates.result);
  EXPECT_EQ(state.duplicates.marks.unreadable, 1u);
  EXPECT_EQ(duplicates_summary(*state.duplicates.result, state.duplicates.marks.unreadable),
            "2 grupo(s). Até 4,0 KB podem ser liberados. 1 arquivo(s) não puderam ser lidos.");
  // The page's rows and summary came with the groups, the same as made from them.
  const DuplicatesPageMemo& memo = state.duplicates.memo;
  EXPECT_EQ(memo.result_version, state.duplicates.version);
  EXPECT_EQ(memo.rows, flatten_duplicate_rows(*state.duplicates.result));
  EXPECT_EQ(memo.summary, duplicates_summary(*state.duplicates.result, state.duplicates.marks.unreadable));
}

TEST_F(DuplicatesJobTest, AFailedJobSendsNothingAndThePageSaysSo) {
  start([](std::vector<DuplicateCandidate>, DuplicateCriterion, DuplicateProgress&) -> std::vector<DuplicateGroup> {
    throw std::runtime_error("falha");
  });
  wait_for_job(state);
  EXPECT_FALSE(state.duplicates.result) << "never \"Nenhum duplicado\" for a failure";
  ASSERT_TRUE(state.notice);
  EXPECT_EQ(state.notice->title, "Duplicados");
}

TEST_F(DuplicatesJobTest, ACancelledJobDeliversNothingAndANewStartBeginsFromZero) {
  std::atomic<bool> entered{false};
  auto slow = [&](std::vector<DuplicateCandidate> c, DuplicateCriterion, DuplicateProgress& p) {
    p.total.store(c.size());
    p.processed.store(3);
    entered.store(true);
    while (!p.cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::vector<DuplicateGroup>{group_of({{1, 5}, {2, 5}})};  // ignored: the flag is up
  };
  start(slow);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!entered.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(entered.load()) << "the job did not start within 20 s";
  const std::shared_ptr<DuplicateProgress> first = state.jobs.find<DuplicatesJob>()->progress;
  EXPECT_EQ(first->processed.load(), 3u);
  start();  // replaces the running job: its flag goes up, a fresh progress starts at zero
  EXPECT_TRUE(first->cancel.load());
  EXPECT_NE(state.jobs.find<DuplicatesJob>()->progress, first);
  wait_for_job(state);
  ASSERT_TRUE(state.duplicates.result);
  EXPECT_EQ(state.duplicates.result->size(), 2u) << "the second search's groups, not the cancelled one's";
}

// Gathered by the job a few files at a time under the read lock, the
// candidates are those gathered in one go, in the same order, and the
// search finds the same groups.
TEST_F(DuplicatesJobTest, TheJobGathersWhatTheGatheringInPlaceGathered) {
  const auto locked = state.analysis->tree->read();
  const std::vector<DuplicateCandidate> whole = collect_duplicate_candidates(*locked, 0, 1);
  std::vector<DuplicateCandidate> sliced;
  DuplicateCandidateWalk walk(0, 1);
  while (walk.next(*locked, 2, sliced)) {
  }
  ASSERT_EQ(sliced.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(sliced[i].path, whole[i].path);
    EXPECT_EQ(sliced[i].node, whole[i].node);
    EXPECT_EQ(sliced[i].name, whole[i].name);
  }

  DuplicateProgress in_place;
  const std::vector<DuplicateGroup> expected = find_duplicates(whole, DuplicateCriterion::content, in_place);
  auto progress = std::make_shared<DuplicateProgress>();
  auto [sender, receiver] = make_channel<DuplicatesFound>();
  run_duplicates_search(testing::AccessFor(state.analysis->tree), 0, 1, DuplicateCriterion::content, progress,
                        std::move(sender), {});
  const auto found = receiver.try_receive();
  ASSERT_TRUE(found);
  const std::vector<DuplicateGroup>& groups = found->groups;
  ASSERT_EQ(groups.size(), expected.size());
  for (size_t g = 0; g < expected.size(); ++g) {
    ASSERT_EQ(groups[g].entries.size(), expected[g].entries.size());
    for (size_t e = 0; e < expected[g].entries.size(); ++e)
      EXPECT_EQ(groups[g].entries[e].node, expected[g].entries[e].node);
  }
  // The rows and the total come made, as the page would make them.
  EXPECT_EQ(found->rows, flatten_duplicate_rows(expected));
  EXPECT_EQ(duplicates_summary(groups.size(), found->reclaimable, 0), duplicates_summary(expected, 0));
  EXPECT_EQ(progress->gathered.load(), whole.size());
}

// A file moved to the trash while the search runs is not among the groups
// that arrive; a group left with one file goes.
TEST_F(DuplicatesJobTest, AFileThatLeftTheTreeMeanwhileIsNotShown) {
  std::atomic<bool> entered{false}, go{false};
  auto held = [&](std::vector<DuplicateCandidate> c, DuplicateCriterion k, DuplicateProgress& p) {
    entered.store(true);
    while (!go.load() && !p.cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return find_duplicates(std::move(c), k, p);
  };
  start(held);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!entered.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(entered.load());
  NodeId um = kNoNode, p1 = kNoNode;
  {
    auto locked = state.analysis->tree->write();
    for (NodeId id : locked->children(0)) {
      if (locked->name(id) == "um.bin") um = id;
      if (locked->name(id) == "p1.txt") p1 = id;
    }
    remove_node(*locked, um);
    remove_node(*locked, p1);
  }
  go.store(true);
  const auto until_taken = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (state.jobs.find<DuplicatesJob>() && std::chrono::steady_clock::now() < until_taken) {
    const auto locked = state.analysis->tree->read();
    take_duplicates_result(state, &*locked);
  }
  ASSERT_TRUE(state.duplicates.result);
  ASSERT_EQ(state.duplicates.result->size(), 1u) << "the small pair lost one file";
  for (const DuplicateEntry& e : state.duplicates.result->front().entries) EXPECT_NE(e.node, um);
  EXPECT_EQ(state.duplicates.result->front().entries.size(), 2u);
  EXPECT_NE(state.duplicates.memo.result_version, state.duplicates.version)
      << "the rows the job made list the files that left: the page makes them again";
}

}  // namespace
}  // namespace tarnwick
