// The jobs that read the tree on a thread of their own, driven through whole
// frames of the window: the statistics of the Extensões, Idade dos arquivos
// and Arquivos principais pages and the Buscar page's search. The fixture is
// small; the state sends every walk, however small, to a job. Each job gives
// what the frame worked out itself before, a stop leaves the page as it was,
// and a tree changed while a result waited is followed.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "base/winutil.h"
#include "support/drawn_text.h"
#include "support/tree_access.h"
#include "support/tree_builder.h"
#include "ui/commands/commands.h"
#include "ui/jobs/statistics_job.h"
#include "ui/jobs/tree_job.h"
#include "ui/panels/find_rows.h"
#include "ui/state/app_state.h"
#include "ui/ui_support.h"
#include "ui/views/stats_rows.h"
#include "ui/views/view_memo.h"
#include "ui/views/views.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::BuiltTree;
using testing::Item;

constexpr int64_t kDay = 86400;

// 240 files in nested folders, five extensions, ages from half a day to two
// years (half a day off every band's edge), and a few files of one size.
BuiltTree fixture() {
  const char* extensions[] = {"iso", "txt", "JPG", "so.1", ""};
  const int64_t now = now_unix_seconds();
  std::vector<Item> items;
  for (int i = 0; i < 240; ++i) {
    const std::string name = "f" + std::to_string(i) + (extensions[i % 5][0] ? "." : "") + extensions[i % 5];
    items.push_back({"d" + std::to_string(i % 7) + "/s" + std::to_string(i % 3) + "/" + name,
                     static_cast<uint64_t>(i % 11 == 0 ? 5000 : 37 * i + 1), now - (3 * i * kDay + kDay / 2)});
  }
  return build_tree(items);
}

class TreeJobTest : public testing::UiTest {
 protected:
  TreeJobTest() {
    BuiltTree built = fixture();
    ids = built.ids;
    AppState& state = make_app();
    state.show_first_steps = false;
    state.analysis = testing::open_tree(std::move(built.tree));
    state.scan_end_handled = true;
    state.tree_job_from_nodes = 0;
  }
  AppState& state() { return *app; }
  // Frames until `done` holds (at most 20 s).
  void frames_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      frame();
    }
    ASSERT_TRUE(done());
  }
  // Frames for a while, long enough for a job's result to arrive.
  void some_frames() {
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      frame();
    }
  }
  // Whether the last frame drew a text that starts with `start` and ends with `end`.
  static bool drawn(std::string_view start, std::string_view end = {}) {
    for (const testing::DrawnText& t : testing::all_drawn_texts())
      if (t.text.starts_with(start) && t.text.ends_with(end)) return true;
    return false;
  }
  // A click on the text `label` drawn in the last frame: hovered, pressed, released.
  void click_text(std::string_view label) {
    ImVec2 at(-1, -1);
    // A run may hold the texts drawn before it on its line: the label ends it.
    for (const testing::DrawnText& t : testing::all_drawn_texts())
      if (t.text.ends_with(label)) at = ImVec2(t.max.x - 4, (t.min.y + t.max.y) / 2);
    ASSERT_GE(at.x, 0) << label << " not drawn";
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    io.MousePos = ImVec2(-1, -1);
  }
  void remove(const std::string& path) {
    const auto locked = state().analysis->tree->write();
    remove_node(*locked, ids.at(path));
  }

  std::map<std::string, NodeId> ids;
};

// [SECTION] Statistics

// What the three pages show of statistics: their rows, the bands and the
// largest files.
struct ShownStats {
  std::vector<StatsTableRow> extensions, groups, ages;
  std::vector<NodeId> largest;
  bool operator==(const ShownStats&) const = default;
};
ShownStats shown(const SubtreeStats& stats, const Preferences& prefs) {
  return {extension_table_rows(stats), group_table_rows(stats), age_table_rows(stats, prefs.idade_faixas),
          stats.largest};
}

// The statistics as the frame used to make them, on the window's thread.
ShownStats made_in_frame(AppState& state, NodeId folder) {
  const uint64_t limit = state.tree_job_from_nodes;
  const NodeId current = state.current;
  state.tree_job_from_nodes = UINT64_MAX;
  state.current = folder;
  state.views.folder_stats_cache = {};
  const auto locked = state.analysis->tree->read();
  ShownStats made = shown(*cached_folder_stats(state, *locked), state.prefs);
  state.views.folder_stats_cache = {};
  state.views.folder_stats_builds = 0;
  state.tree_job_from_nodes = limit;
  state.current = current;
  return made;
}

// On each page the first frame starts the job and shows its progress row in
// the page's place; the statistics it delivers are those the frame made, for
// the root and for a sub-folder, and for the measure the largest files follow.
TEST_F(TreeJobTest, TheStatisticsJobGivesWhatTheFrameMade) {
  state().prefs.maiores_quantidade = 20;
  for (ViewTab view : {ViewTab::Idade, ViewTab::Extensoes, ViewTab::Maiores}) {
    for (const char* folder : {"", "d3"}) {
      for (SizeMetric metric : {SizeMetric::Alocado, SizeMetric::Tamanho}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(view)) + " " + folder);
        state().view = view;
        state().metric = metric;
        state().current = *folder ? ids.at(folder) : 0;
        clear_view_caches(state());
        state().views.folder_stats_builds = 0;
        const ShownStats expected = made_in_frame(state(), state().current);
        frame();
        ASSERT_TRUE(state().jobs.find<FolderStatsJob>());
        const uint64_t files = state().analysis->tree->read()->files(state().current);
        EXPECT_TRUE(drawn("Calculando\xE2\x80\xA6 ", " de " + format_count(files) + " arquivos (Esc cancela)"));
        frames_until([&] { return !state().jobs.find<FolderStatsJob>(); });
        ASSERT_TRUE(state().views.folder_stats_cache.stats);
        EXPECT_EQ(shown(*state().views.folder_stats_cache.stats, state().prefs), expected);
        EXPECT_EQ(state().views.folder_stats_cache.generation, state().analysis->tree->read()->generation());
        EXPECT_EQ(state().views.folder_stats_builds, 1u);
        EXPECT_FALSE(drawn("Calculando"));
        some_frames();
        EXPECT_EQ(state().views.folder_stats_builds, 1u) << "the memo serves the next frames";
        EXPECT_FALSE(state().jobs.find<FolderStatsJob>());
      }
    }
  }
  EXPECT_FALSE(state().notice);
}

// Stop while the statistics are made: nothing of the job arrives, the page
// keeps what it showed (nothing on the first visit, the statistics before a
// change of the tree otherwise), and no job starts again by itself until
// the button asks or another folder is shown.
TEST_F(TreeJobTest, AStoppedStatisticsJobLeavesThePageAsItWas) {
  state().view = ViewTab::Idade;
  frame();
  ASSERT_TRUE(state().jobs.find<FolderStatsJob>());
  std::shared_ptr<WalkControl> control = state().jobs.find<FolderStatsJob>()->control;
  ASSERT_TRUE(can_run(state(), nullptr, Command{Stop{}}));
  execute_command(state(), toolkit, Stop{});
  EXPECT_FALSE(state().jobs.find<FolderStatsJob>());
  EXPECT_TRUE(control->cancel.load());
  some_frames();
  EXPECT_FALSE(state().views.folder_stats_cache.stats);
  EXPECT_FALSE(state().jobs.find<FolderStatsJob>()) << "not started again by itself";
  EXPECT_EQ(state().views.folder_stats_builds, 0u);
  EXPECT_EQ(state().view, ViewTab::Idade);
  EXPECT_FALSE(state().notice);
  EXPECT_TRUE(drawn("Cálculo interrompido."));

  click_text("Calcular de novo");
  frames_until([&] { return state().views.folder_stats_cache.stats != nullptr; });
  const std::shared_ptr<const SubtreeStats> before = state().views.folder_stats_cache.stats;
  EXPECT_FALSE(drawn("Cálculo interrompido."));

  // The tree changes: the statistics shown stay while the new ones are made,
  // and stay after a stop.
  remove("d1");
  frame();
  ASSERT_TRUE(state().jobs.find<FolderStatsJob>());
  EXPECT_FALSE(drawn("Calculando")) << "the statistics before stand in meanwhile";
  execute_command(state(), toolkit, Stop{});
  some_frames();
  EXPECT_EQ(state().views.folder_stats_cache.stats, before);
  EXPECT_FALSE(state().jobs.find<FolderStatsJob>());
  EXPECT_FALSE(drawn("Cálculo interrompido."));

  // Another folder starts its own job; so does the stopped one when it is shown again.
  state().current = ids.at("d2");
  frame();
  EXPECT_TRUE(state().jobs.find<FolderStatsJob>());
  frames_until([&] { return !state().jobs.find<FolderStatsJob>(); });
  state().current = 0;
  frame();
  EXPECT_TRUE(state().jobs.find<FolderStatsJob>());
}

// A job's statistics that arrive after the tree changed are shown (the
// removed files already left out of Arquivos principais) while a new job
// makes those of the changed tree.
TEST_F(TreeJobTest, StatisticsOfATreeChangedMeanwhileAreMadeAgain) {
  state().view = ViewTab::Maiores;
  state().prefs.maiores_quantidade = 5;
  const bool by_allocated = largest_by_allocated(state().prefs.maiores_por, state().metric);
  SubtreeStats old_stats;
  uint64_t old_generation = 0;
  {
    const auto locked = state().analysis->tree->read();
    StatsParams params;
    params.type_groups = state().prefs.grupos;
    params.band_starts = state().prefs.idade_faixas;
    params.largest_count = state().prefs.maiores_quantidade;
    old_stats = compute_subtree_stats(*locked, 0, now_unix_seconds(), by_allocated, params);
    old_generation = locked->generation();
  }
  const NodeId gone = old_stats.largest.front();
  // The result waits in its channel, made before the largest file went.
  auto [sender, receiver] = make_channel<TreeJobResult<SubtreeStats>>();
  auto control = std::make_shared<WalkControl>();
  std::shared_ptr<std::atomic<bool>> cancel(control, &control->cancel);
  state().jobs.add(std::make_unique<FolderStatsJob>(testing::fed_job(std::move(receiver), std::move(cancel)), control,
                                                    240, FolderStatsKey{0, by_allocated}));
  sender.send({old_stats, old_generation});
  {
    const auto locked = state().analysis->tree->write();
    remove_node(*locked, gone);
  }
  frame();
  ASSERT_TRUE(state().views.folder_stats_cache.stats);
  EXPECT_EQ(state().views.folder_stats_cache.stats->largest, old_stats.largest);
  EXPECT_EQ(state().views.folder_stats_cache.generation, old_generation);
  EXPECT_EQ(state().listed_rows, (std::vector<NodeId>(old_stats.largest.begin() + 1, old_stats.largest.end())))
      << "the removed file is not listed";
  ASSERT_TRUE(state().jobs.find<FolderStatsJob>()) << "a new job for the changed tree";
  frames_until([&] { return !state().jobs.find<FolderStatsJob>(); });
  const std::shared_ptr<const SubtreeStats> remade = state().views.folder_stats_cache.stats;
  EXPECT_EQ(shown(*remade, state().prefs), made_in_frame(state(), 0));
  EXPECT_EQ(std::count(remade->largest.begin(), remade->largest.end(), gone), 0);
}

// [SECTION] Search

struct SearchCase {
  const char* text;
  bool is_regex;
  FindKind kind;
  double megabytes;
  uint64_t days;
  ListSort sort;
};
constexpr SearchCase kSearches[] = {
    {"*.iso; f1*", false, FindKind::Arquivos, 0, 0, {kDescending, ListColumn::Tamanho}},
    {"", false, FindKind::ArquivosEPastas, 0, 0, {kAscending, ListColumn::Nome}},
    {"^f[0-9]+\\.(txt|jpg)$", true, FindKind::Arquivos, 0, 100, {kAscending, ListColumn::Modificado}},
    {"s1", false, FindKind::Pastas, 0, 0, {kDescending, ListColumn::Pasta}},
    {"", false, FindKind::Arquivos, 0.004, 0, {kDescending, ListColumn::Alocado}},
};

// Runs the search of the state's query, through a job or in the frame.
void ask_search(AppState& state, const SearchCase& c) {
  state.view = ViewTab::Buscar;
  state.find.query = FindQuery{c.text, 0, c.days, c.is_regex, c.kind};
  state.find.min_mb = c.megabytes;
  state.find.sort = c.sort;
  state.find.rerun = true;
}

// Each search of the table gives through its job the hits, count and total
// the frame's own search gave, sorted alike, and empties the selection; the
// first frame shows its progress row.
TEST_F(TreeJobTest, TheSearchJobGivesWhatTheFrameFound) {
  for (const SearchCase& c : kSearches) {
    SCOPED_TRACE(c.text);
    state().tree_job_from_nodes = UINT64_MAX;
    ask_search(state(), c);
    frame();
    ASSERT_FALSE(state().jobs.find<FindJob>());
    ASSERT_TRUE(state().find.result);
    const FindResult expected = *state().find.result;
    EXPECT_FALSE(expected.ids.empty());

    state().tree_job_from_nodes = 0;
    state().find.result.reset();
    state().selection = {ids.at("d1")};
    ask_search(state(), c);
    frame();
    ASSERT_TRUE(state().jobs.find<FindJob>());
    EXPECT_TRUE(drawn("Buscando\xE2\x80\xA6 ", " itens (Esc cancela)"));
    frames_until([&] { return !state().jobs.find<FindJob>(); });
    ASSERT_TRUE(state().find.result);
    EXPECT_EQ(state().find.result->ids, expected.ids);
    EXPECT_EQ(state().find.result->match_count, expected.match_count);
    EXPECT_EQ(state().find.result->total_size, expected.total_size);
    EXPECT_TRUE(state().selection.empty());
    EXPECT_TRUE(drawn(format_count(expected.match_count) + " encontrado(s)"));
  }
  // A bad expression: the same message as before, and the hits stay.
  const std::vector<NodeId> hits = state().find.result->ids;
  ask_search(state(), {"([", true, FindKind::Arquivos, 0, 0, {kDescending, ListColumn::Tamanho}});
  frame();
  frames_until([&] { return !state().jobs.find<FindJob>(); });
  EXPECT_EQ(state().notice, (std::optional<Notice>{Notice{"Busca", "Expressão regular inválida."}}));
  EXPECT_EQ(state().find.result->ids, hits);
}

// Stop while searching: nothing arrives; the hits, the selection and the
// count line before stay. A new search replaces one still running.
TEST_F(TreeJobTest, AStoppedSearchLeavesTheHitsShownBefore) {
  ask_search(state(), kSearches[0]);
  frame();
  frames_until([&] { return !state().jobs.find<FindJob>(); });
  const FindResult before = *state().find.result;
  state().selection = {before.ids.front()};
  const uint64_t runs = state().find.runs;

  ask_search(state(), kSearches[1]);
  frame();
  ASSERT_TRUE(state().jobs.find<FindJob>());
  std::shared_ptr<WalkControl> first = state().jobs.find<FindJob>()->control;
  ask_search(state(), kSearches[2]);
  {
    // Asked for before the next frame could take the first one's hits.
    const auto locked = state().analysis->tree->read();
    CommandQueue queue;
    run_find(state(), *locked, queue, now_unix_seconds());
  }
  ASSERT_TRUE(state().jobs.find<FindJob>());
  EXPECT_TRUE(first->cancel.load()) << "the newer search replaced it";
  std::shared_ptr<WalkControl> second = state().jobs.find<FindJob>()->control;
  ASSERT_TRUE(can_run(state(), nullptr, Command{Stop{}}));
  execute_command(state(), toolkit, Stop{});
  EXPECT_FALSE(state().jobs.find<FindJob>());
  EXPECT_TRUE(second->cancel.load());
  some_frames();
  EXPECT_EQ(state().find.result->ids, before.ids);
  EXPECT_EQ(state().find.result->match_count, before.match_count);
  EXPECT_EQ(state().selection.size(), 1u);
  EXPECT_EQ(state().find.runs, runs) << "the list keeps its place";
  EXPECT_FALSE(state().notice);
  EXPECT_TRUE(drawn(format_count(before.match_count) + " encontrado(s)"));
  EXPECT_FALSE(drawn("Buscando"));
}

// Hits of a search that arrive after some of them left the tree are dropped
// and the rest counted, as the job step drops the hits shown; a sort chosen
// meanwhile orders them. The outcome equals a search of the changed tree.
TEST_F(TreeJobTest, HitsOfATreeChangedMeanwhileAreDroppedAndSortedAnew) {
  state().view = ViewTab::Buscar;
  state().find.query = FindQuery{"*.txt;*.iso", 0, 0, false, FindKind::Arquivos};
  const ListSort by_size{kDescending, ListColumn::Tamanho};
  auto [sender, receiver] = make_channel<TreeJobResult<FindOutcome>>();
  {
    const auto locked = state().analysis->tree->read();
    auto found = find_files(*locked, 0, state().find.query, now_unix_seconds());
    ASSERT_TRUE(found);
    sort_node_list(*locked, found->ids, by_size, state().metric);
    sender.send({FindOutcome{std::move(found), by_size, state().metric}, locked->generation()});
  }
  auto control = std::make_shared<WalkControl>();
  std::shared_ptr<std::atomic<bool>> cancel(control, &control->cancel);
  state().jobs.add(std::make_unique<FindJob>(testing::fed_job(std::move(receiver), std::move(cancel)), control, 0));
  remove("d4");
  state().find.sort = {kAscending, ListColumn::Nome};
  frame();
  ASSERT_FALSE(state().jobs.find<FindJob>());
  ASSERT_TRUE(state().find.result);
  const FindResult taken = *state().find.result;

  state().tree_job_from_nodes = UINT64_MAX;
  state().find.rerun = true;
  frame();
  EXPECT_EQ(taken.ids, state().find.result->ids);
  EXPECT_EQ(taken.match_count, state().find.result->match_count);
  EXPECT_EQ(taken.total_size, state().find.result->total_size);
  EXPECT_FALSE(taken.ids.empty());
}

// A new analysis drops the jobs of the one before: nothing made from the old
// tree reaches the new one.
TEST_F(TreeJobTest, ANewAnalysisDropsTheJobsOfTheOldOne) {
  state().view = ViewTab::Idade;
  frame();
  ASSERT_TRUE(state().jobs.find<FolderStatsJob>());
  const std::shared_ptr<WalkControl> stats = state().jobs.find<FolderStatsJob>()->control;
  ask_search(state(), kSearches[1]);
  {
    const auto locked = state().analysis->tree->read();
    CommandQueue queue;
    run_find(state(), *locked, queue, now_unix_seconds());
  }
  ASSERT_TRUE(state().jobs.find<FindJob>());
  const std::shared_ptr<WalkControl> search = state().jobs.find<FindJob>()->control;
  execute_command(state(), toolkit, CloseAnalysis{});
  EXPECT_TRUE(stats->cancel.load());
  EXPECT_TRUE(search->cancel.load());
  state().analysis = testing::open_tree(build_tree({{"x.txt", 1}}).tree);
  state().view = ViewTab::Buscar;
  some_frames();
  EXPECT_FALSE(state().find.result);
  EXPECT_FALSE(state().jobs.find<FindJob>());
  EXPECT_FALSE(state().views.folder_stats_cache.stats);
}

// [SECTION] Failures

// A job that ends without a result (its work failed) is let go with a
// message; the statistics are not tried again by themselves.
TEST_F(TreeJobTest, AJobThatEndsWithoutAResultIsNoticed) {
  auto ended = [] {
    auto [sender, receiver] = make_channel<TreeJobResult<SubtreeStats>>();
    return std::move(receiver);
  };
  auto control = std::make_shared<WalkControl>();
  std::shared_ptr<std::atomic<bool>> cancel(control, &control->cancel);
  state().view = ViewTab::Extensoes;
  state().jobs.add(std::make_unique<FolderStatsJob>(
      testing::fed_job(ended(), cancel), control, 0,
      FolderStatsKey{0, largest_by_allocated(state().prefs.maiores_por, state().metric)}));
  frame();
  EXPECT_FALSE(state().jobs.find<FolderStatsJob>());
  EXPECT_EQ(
      state().notice,
      (std::optional<Notice>{Notice{"Estatísticas", "O cálculo dos totais da pasta falhou e foi interrompido."}}));
  some_frames();
  EXPECT_FALSE(state().jobs.find<FolderStatsJob>());
  EXPECT_FALSE(state().views.folder_stats_cache.stats);

  state().notice.reset();
  auto [find_sender, find_receiver] = make_channel<TreeJobResult<FindOutcome>>();
  { auto gone = std::move(find_sender); }
  state().view = ViewTab::Buscar;
  state().jobs.add(std::make_unique<FindJob>(testing::fed_job(std::move(find_receiver), cancel), control, 0));
  frame();
  EXPECT_FALSE(state().jobs.find<FindJob>());
  EXPECT_EQ(state().notice, (std::optional<Notice>{Notice{"Busca", "A busca falhou e foi interrompida."}}));
  EXPECT_FALSE(state().find.result);
}

// The job's body: a raised flag sends nothing, also when the work was done;
// work that throws sends nothing and its channel ends.
TEST(TreeJobBodyTest, AStoppedOrFailedJobSendsNothing) {
  const SharedTree tree = make_shared_tree(fixture().tree);
  struct Case {
    bool stop_inside;
    bool throws;
  } cases[] = {{false, false}, {true, false}, {false, true}};
  for (const Case& c : cases) {
    auto [sender, receiver] = make_channel<TreeJobResult<uint64_t>>();
    WalkControl control;
    // A failure leaves the body; the runner catches it (job_runner.h).
    try {
      run_tree_job<uint64_t>(testing::AccessFor(tree), control, sender, RepaintHandle{},
                             [&](const Tree& t, WalkControl& w) -> uint64_t {
                               if (c.throws) throw std::runtime_error("falha");
                               if (c.stop_inside) w.cancel.store(true);
                               return t.node_count();
                             });
    } catch (const std::runtime_error&) {
      EXPECT_TRUE(c.throws);
    }
    const auto message = receiver.try_receive();
    EXPECT_EQ(message.has_value(), !c.stop_inside && !c.throws);
    if (message) {
      EXPECT_EQ(message->value, tree->read()->node_count());
      EXPECT_EQ(message->generation, tree->read()->generation());
    }
  }
}

}  // namespace
}  // namespace tarnwick
