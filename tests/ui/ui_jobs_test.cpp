// The job step: moves to the trash and folder refreshes applied to the
// tree, the refresh queue's merge rules, the navigation repair, and a real
// move of changed items into a private trash.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "desktop/atomic_file.h"
#include "desktop/fs.h"
#include "engine/index.h"
#include "reports/report.h"
#include "reports/tree_csv.h"
#include "support/child_process.h"
#include "support/entries.h"
#include "support/refresh_cases.h"
#include "support/scoped_env.h"
#include "support/tree_builder.h"
#include "ui/access/outcomes.h"
#include "ui/commands/commands.h"
#include "ui/commands/commands_files.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/jobs/comparison_job.h"
#include "ui/jobs/export_job.h"
#include "ui/jobs/load_job.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/jobs/save_job.h"
#include "ui/panels/status_bar.h"
#include "ui/state/navigation_repair.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::BuiltTree;
using testing::open_tree;
using testing::UiTest;

// a/x.txt, a/y.txt, a/sub/z.bin, b/w.txt, c.txt
BuiltTree sample() {
  return build_tree({{"a/x.txt", 10}, {"a/y.txt", 20}, {"a/sub/z.bin", 40}, {"b/w.txt", 7}, {"c.txt", 3}});
}

struct Move {
  Sender<RecycleProgress> sender;
  // Every item finished in order; `fail` gives the failure text of an index.
  void finish_all(size_t count, const std::map<size_t, std::string>& fail = {}) {
    for (size_t i = 0; i < count; ++i) {
      sender.send(RecycleStarted{i});
      if (fail.contains(i))
        sender.send(RecycleFinished{i, Failure{fail.at(i)}});
      else
        sender.send(RecycleFinished{i, Ok{}});
    }
  }
};

class JobStepTest : public UiTest {
 protected:
  JobStepTest() {
    BuiltTree built = sample();
    ids = built.ids;
    state.analysis = open_tree(std::move(built.tree));
    state.roots = {"/r"};
  }
  NodeId id(const std::string& path) const { return ids.at(path); }
  // A running move of these items, fed by the test.
  Move start_move(const std::vector<std::string>& paths) {
    auto [sender, receiver] = make_channel<RecycleProgress>();
    std::vector<RecycleItem> items;
    const auto locked = state.analysis->tree->read();
    for (const auto& p : paths) {
      items.push_back(RecycleItem{node_path(*locked, id(p)), id(p), locked->is_folder(id(p))});
      state.recycling_ids.insert(id(p));
    }
    state.jobs.add(testing::fed_move(std::move(receiver), std::move(items)));
    return Move{std::move(sender)};
  }
  // The job step of a frame, without drawing.
  void frame_less_step() {
    drain_recycle_results(state, toolkit);
    apply_refresh_result(state);
    start_next_refresh(state, toolkit);
  }
  uint64_t size(const std::string& p) { return state.analysis->tree->read()->size(id(p)); }
  bool live(const std::string& p) { return state.analysis->tree->read()->is_live(id(p)); }

  AppState state;
  std::map<std::string, NodeId> ids;
};

// [SECTION] Moves

TEST_F(JobStepTest, AMoveWithAFailureRemovesTheOthersAndQueuesEveryParentOnce) {
  state.refresh_queue.push_back({id("b"), false, true});
  {
    Move move = start_move({"a/x.txt", "a/sub", "a/y.txt", "b/w.txt"});
    move.finish_all(4, {{1, "Item protegido."}});
  }
  drain_recycle_results(state, toolkit);

  EXPECT_FALSE(state.jobs.find<RecycleJob>());
  EXPECT_TRUE(state.recycling_ids.empty());
  EXPECT_FALSE(live("a/x.txt"));
  EXPECT_TRUE(live("a/sub"));
  EXPECT_FALSE(live("a/y.txt"));
  EXPECT_EQ(size("a"), 40u);
  EXPECT_EQ(size(""), 43u);
  EXPECT_EQ(state.notice, (Notice{"Alguns itens não foram excluídos", "/r/a/sub\n    Item protegido."}));
  // b was queued before: it keeps its place and its notify flag; a and the
  // failed folder come after it, once each.
  EXPECT_EQ(state.refresh_queue, (std::deque<RefreshRequest>{
                                     {id("b"), false, true}, {id("a"), false, false}, {id("a/sub"), true, false}}));
  EXPECT_EQ(check_tree(*state.analysis->tree->read()), "");
}

TEST_F(JobStepTest, AnEndedMoveIsToldOnceWithWhatMovedAndWhatStayed) {
  OutcomeMemory told;
  outcomes_to_tell(told, state);
  std::optional<Move> move = start_move({"a/x.txt", "a/sub", "a/y.txt"});
  move->finish_all(3, {{1, "Item protegido."}});
  drain_recycle_results(state, toolkit);
  EXPECT_EQ(outcomes_to_tell(told, state), std::vector<std::string>{}) << "the move has not ended";
  move.reset();
  drain_recycle_results(state, toolkit);
  EXPECT_EQ(outcomes_to_tell(told, state),
            std::vector<std::string>{"2 itens movidos para a Lixeira. 1 item não foi movido."});
  EXPECT_EQ(outcomes_to_tell(told, state), std::vector<std::string>{}) << "once";

  {
    Move one = start_move({"b/w.txt"});
    one.finish_all(1, {});
  }
  drain_recycle_results(state, toolkit);
  EXPECT_EQ(outcomes_to_tell(told, state), std::vector<std::string>{"1 item movido para a Lixeira."});
}

TEST_F(JobStepTest, AFullRereadJoinsAnEntryAlreadyQueuedInItsPlace) {
  state.refresh_queue.push_back({id("a/sub"), false, true});
  state.refresh_queue.push_back({id("b"), false, false});
  {
    Move move = start_move({"a/sub"});
    move.finish_all(1, {{0, "Operação cancelada."}});
  }
  drain_recycle_results(state, toolkit);
  EXPECT_EQ(state.refresh_queue, (std::deque<RefreshRequest>{
                                     {id("a/sub"), true, true}, {id("b"), false, false}, {id("a"), false, false}}));
}

TEST_F(JobStepTest, TheNextMoveStartsInTheSameFrameAndNoRefreshStartsMeanwhile) {
  state.refresh_queue.push_back({id("b"), true, true});
  // The next request names an item that does not exist on disk: its real
  // job thread reports it missing.
  state.recycle_queue.push_back(RecycleRequest{{RecycleItem{"/r-nao-existe/c.txt", id("c.txt"), false}}, {}});
  {
    Move move = start_move({"a/x.txt"});
    move.finish_all(1);
  }
  frame_less_step();
  ASSERT_TRUE(state.jobs.find<RecycleJob>());
  EXPECT_TRUE(state.recycle_queue.empty());
  EXPECT_FALSE(state.jobs.find<RefreshJob>());
  // Wait for the second move's end.
  for (int i = 0; i < 2000 && state.jobs.find<RecycleJob>(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    drain_recycle_results(state, toolkit);
  }
  EXPECT_FALSE(state.jobs.find<RecycleJob>());
  ASSERT_TRUE(state.notice);
  EXPECT_EQ(state.notice->text, "/r-nao-existe/c.txt\n    O item não está mais acessível (não encontrado).");
  EXPECT_TRUE(live("c.txt"));
}

// [SECTION] Refresh results

TEST_F(JobStepTest, RefreshResults) {
  struct Case {
    const char* what;
    std::string folder;
    bool notify;
    RefreshOutcome outcome;
    bool removed_before = false;  // the folder left the tree by a move
    std::optional<Notice> notice;
    bool folder_live = true;
  };
  std::vector<Case> cases;
  cases.push_back({"gone, told", "b", true, RefreshFolderGone{}, false,
                   Notice{"A pasta não existe mais", "Ela foi retirada da análise:\n/r/b"}, false});
  cases.push_back({"gone after a move, silent", "b", false, RefreshFolderGone{}, false, std::nullopt, false});
  cases.push_back({"the root gone", "", false, RefreshFolderGone{}, false,
                   Notice{"A pasta analisada não existe mais", "/r"}, true});
  cases.push_back({"failed, told", "a", true, RefreshFailed{"acesso negado"}, false,
                   Notice{"Não foi possível atualizar a pasta", "/r/a\nacesso negado"}, true});
  cases.push_back({"failed after a move, silent", "a", false, RefreshFailed{"acesso negado"}, false, std::nullopt,
                   true});
  cases.push_back({"removed meanwhile", "a/sub", true, RefreshFolderGone{}, true, std::nullopt, false});
  cases.push_back({"cancelled", "a", true, RefreshCancelled{}, false, std::nullopt, true});
  for (Case& c : cases) {
    state.notice.reset();
    state.analysis = open_tree(sample().tree);
    state.free_space = std::pair<uint64_t, uint64_t>{1, 1};
    state.users.names = {{1, "ana"}};
    if (c.removed_before) remove_node(*state.analysis->tree->write(), id("a"));
    const uint64_t generation = state.analysis->tree->read()->generation();
    auto [sender, receiver] = make_channel<RefreshResult>();
    auto control = std::make_shared<ScanControl>();
    state.jobs.add(testing::fed_refresh(std::move(receiver), RefreshRequest{id(c.folder), true, c.notify}, control));
    sender.send(RefreshResult{std::pair<uint64_t, uint64_t>{100, 50}, {DriveInfo{}}, std::move(c.outcome)});
    apply_refresh_result(state);
    EXPECT_FALSE(state.jobs.find<RefreshJob>()) << c.what;
    EXPECT_TRUE(control->cancel.load()) << c.what;
    EXPECT_EQ(state.drives.size(), 1u) << c.what;
    EXPECT_EQ(state.free_space, (std::pair<uint64_t, uint64_t>{100, 50})) << c.what;
    EXPECT_EQ(state.notice, c.notice) << c.what;
    EXPECT_EQ(live(c.folder), c.folder_live) << c.what;
    if (c.removed_before || std::string(c.what) == "cancelled") {
      EXPECT_EQ(state.analysis->tree->read()->generation(), generation) << c.what;
      EXPECT_FALSE(state.users.names.empty()) << c.what;
    } else {
      EXPECT_TRUE(state.users.names.empty()) << c.what;
    }
    EXPECT_EQ(check_tree(*state.analysis->tree->read()), "") << c.what;
  }
}

// A refresh merged ahead into a copy of the analysis: the copy takes the
// analysis's place in one step while the analysis is as it was copied; one
// that changed meanwhile has the folder read again, one whose folder left
// it drops the result, and Stop drops it too. Only the first changes the
// analysis.
TEST_F(JobStepTest, ResultsMergedAhead) {
  struct Case {
    const char* what;
    std::function<void()> meanwhile;  // between the copy and the job step
    bool taken;
    std::deque<RefreshRequest> queue;  // afterwards
  };
  const std::vector<Case> cases = {
      {"as it was copied", [] {}, true, {{id("c.txt"), false, false}}},
      {"changed meanwhile", [&] { remove_node(*state.analysis->tree->write(), id("b/w.txt")); }, false,
       {{id("a"), false, true}, {id("c.txt"), false, false}}},
      {"changed meanwhile, its folder already queued",
       [&] {
         remove_node(*state.analysis->tree->write(), id("b/w.txt"));
         state.refresh_queue.push_back({id("a"), true, false});
       },
       false, {{id("c.txt"), false, false}, {id("a"), true, true}}},
      {"its folder removed meanwhile", [&] { remove_node(*state.analysis->tree->write(), id("a")); }, false,
       {{id("c.txt"), false, false}}},
      {"stopped", [&] { execute_command(state, toolkit, Stop{}); }, false, {}},
  };
  for (const Case& c : cases) {
    state.analysis = open_tree(sample().tree);
    state.refresh_queue = {{id("c.txt"), false, false}};
    state.users.names = {{1, "ana"}};
    state.selection = {id("a/x.txt"), id("c.txt")};
    const LockedTree* analysis = state.analysis->tree.get();
    // The re-read of a: x.txt is gone and y.txt grew.
    Tree again("/r/a");
    add_scanned_children(again, 0, {testing::entry("y.txt", 25), testing::entry("sub", 0, kFolder)});
    add_scanned_children(again, 2, {testing::entry("z.bin", 40)});
    RefreshOutcome outcome = RefreshRescanned{std::move(again), {}};
    merge_ahead(outcome, *state.analysis->tree, id("a"), std::atomic<bool>{false}, 0);
    ASSERT_TRUE(std::holds_alternative<RefreshMerged>(outcome));
    auto [sender, receiver] = make_channel<RefreshResult>();
    state.jobs.add(testing::fed_refresh(std::move(receiver), RefreshRequest{id("a"), false, true},
                                        std::make_shared<ScanControl>()));
    sender.send(RefreshResult{std::nullopt, {}, std::move(outcome)});
    c.meanwhile();
    const Tree before = state.analysis->tree->read()->copy();

    apply_refresh_result(state);
    EXPECT_FALSE(state.jobs.find<RefreshJob>()) << c.what;
    EXPECT_EQ(state.analysis->tree.get(), analysis) << c.what;  // the same analysis, the same lock
    EXPECT_EQ(state.refresh_queue, c.queue) << c.what;
    EXPECT_FALSE(state.notice) << c.what;
    const auto locked = state.analysis->tree->read();
    EXPECT_EQ(check_tree(*locked), "") << c.what;
    if (c.taken) {
      EXPECT_FALSE(locked->is_live(id("a/x.txt"))) << c.what;
      EXPECT_EQ(locked->size(id("a/y.txt")), 25u) << c.what;
      EXPECT_EQ(locked->size(0), 25u + 40u + 7u + 3u) << c.what;
      EXPECT_EQ(locked->generation(), before.generation() + 1) << c.what;
      EXPECT_EQ(state.selection, (std::unordered_set<NodeId>{id("c.txt")})) << c.what;  // repaired
      EXPECT_TRUE(state.users.names.empty()) << c.what;
    } else {
      EXPECT_EQ(testing::first_difference(*locked, before), "") << c.what;
      EXPECT_EQ(state.selection.size(), 2u) << c.what;
      EXPECT_FALSE(state.users.names.empty()) << c.what;
    }
  }
}

// The job's own body with every re-read merged ahead, on a folder changed
// on disk: the result taken by the job step leaves the totals of a fresh
// scan.
TEST_F(UiTest, ARefreshMergedAheadByTheJobLeavesTheTotalsOfAFreshScan) {
  testing::TempTree d;
  d.file_of_size("a/x", 100);
  d.file_of_size("a/s/y", 10);
  d.file_of_size("b/z", 7);
  const PoolSettings one_worker{1, nullptr};
  AppState state;
  state.analysis = open_tree(scan_tree(d.root(), {}, ScanControl{}, one_worker));
  state.roots = {d.root()};
  d.file_of_size("a/novo/w", 1000);
  std::filesystem::remove(d.path("a/x"));
  const NodeId a = testing::node_at(*state.analysis->tree->read(), "a");
  for (const bool shallow : {true, false}) {
    SCOPED_TRACE(shallow ? "shallow" : "deep");
    std::optional<std::unordered_set<std::string>> known;
    if (shallow) known = known_subfolders(*state.analysis->tree->read(), a);
    auto [sender, receiver] = make_channel<RefreshResult>();
    auto control = std::make_shared<ScanControl>();
    const TreeAccess analysis(state.analysis->tree);
    run_refresh_job(d.path("a"), known, {}, d.root(), false, *control, sender, RepaintHandle{}, &analysis, a, 0);
    state.jobs.add(testing::fed_refresh(std::move(receiver), RefreshRequest{a, !shallow, true}, control));
    apply_refresh_result(state);
    ASSERT_FALSE(state.jobs.find<RefreshJob>());
    const auto locked = state.analysis->tree->read();
    EXPECT_EQ(check_tree(*locked), "");
    EXPECT_EQ(testing::folder_totals(*locked),
              testing::folder_totals(scan_tree(d.root(), {}, ScanControl{}, one_worker)));
  }
}

TEST_F(JobStepTest, QueuedRefreshesOfDeadOrJointRootsAreDropped) {
  remove_node(*state.analysis->tree->write(), id("b"));
  state.refresh_queue = {{id("b/w.txt"), true, true}, {id("a"), true, true}};
  start_next_refresh(state, toolkit);
  EXPECT_FALSE(state.jobs.find<RefreshJob>());  // dropped, and nothing else starts this frame
  EXPECT_EQ(state.refresh_queue.size(), 1u);

  auto [sender, receiver] = make_channel<RecycleProgress>();
  state.jobs.add(testing::fed_move(std::move(receiver), {}));
  start_next_refresh(state, toolkit);
  EXPECT_FALSE(state.jobs.find<RefreshJob>());  // never during a move
  EXPECT_EQ(state.refresh_queue.size(), 1u);
}

// The shallow refreshes of the refresh table, as the window's job step runs
// them: it chooses the known sub-folders and reads on a thread of its own
// (the engine's test runs the deep ones too); a folder gone is removed by
// the step, and so is an item that a move to the trash took, whose folder
// the end of the move queues for a refresh. Each step leaves the totals of
// a fresh scan with one worker.
TEST_F(UiTest, ShallowRefreshesOfTheJobStepLeaveTheTotalsOfAFreshScan) {
  for (const testing::RefreshCase& c : testing::refresh_cases()) {
    for (const bool once : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (once ? ", counted once" : ", counted every time"));
      testing::TempTree d;
      c.make(d);
      const ScanOptions options = make_scan_options({}, {}, once, true);
      const PoolSettings one_worker{1, nullptr};
      AppState state;
      state.prefs.hardlinks = once;
      state.prefs.incluir_ocultos = true;
      state.analysis = open_tree(scan_tree(d.root(), options, ScanControl{}, one_worker));
      state.roots = {d.root()};
      for (const testing::RefreshStep& step : c.change(d, *state.analysis->tree->read())) {
        if (step.first) step.first(d);
        const NodeId id = testing::node_at(*state.analysis->tree->read(), step.path);
        ASSERT_NE(id, kNoNode) << step.path;
        bool gone = false;
        if (step.trashed) {
          d.remove(step.path);
          auto [sender, receiver] = make_channel<RecycleProgress>();
          state.jobs.add(testing::fed_move(
              std::move(receiver),
              {RecycleItem{d.path(step.path), id, state.analysis->tree->read()->is_folder(id)}}));
          sender.send(RecycleStarted{0});
          sender.send(RecycleFinished{0, Ok{}});
        } else {
          gone = !std::filesystem::exists(std::filesystem::symlink_status(d.path(step.path)));
          state.refresh_queue.push_back({id, false, true});
        }
        // The job step until the move and every refresh it queued are over.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((state.jobs.find<RecycleJob>() || state.jobs.find<RefreshJob>() || !state.refresh_queue.empty()) &&
               std::chrono::steady_clock::now() < until) {
          drain_recycle_results(state, toolkit);
          apply_refresh_result(state);
          start_next_refresh(state, toolkit);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(state.jobs.find<RecycleJob>() || state.jobs.find<RefreshJob>() || !state.refresh_queue.empty())
            << "the step at '" << step.path << "' did not end within 30 s";
        if (gone) {
          EXPECT_EQ(state.notice,
                    (Notice{"A pasta não existe mais", "Ela foi retirada da análise:\n" + d.path(step.path)}));
          state.notice.reset();
        }
        EXPECT_FALSE(state.notice) << step.path;
        const auto locked = state.analysis->tree->read();
        EXPECT_FALSE(locked->is_live(id) && (gone || step.trashed)) << step.path;
        EXPECT_EQ(check_tree(*locked), "") << "after the step at '" << step.path << "'";
        const Tree fresh = scan_tree(d.root(), options, ScanControl{}, one_worker);
        EXPECT_EQ(testing::folder_totals(*locked), testing::folder_totals(fresh))
            << "after the step at '" << step.path << "'";
      }
    }
  }
}

// [SECTION] Repair

TEST_F(JobStepTest, RepairBringsEveryReferenceBackToLiveNodes) {
  const NodeId a = id("a"), sub = id("a/sub"), z = id("a/sub/z.bin"), b = id("b"), w = id("b/w.txt");
  const NodeId x = id("a/x.txt"), y = id("a/y.txt"), c = id("c.txt");
  state.current = z;
  state.current_mode = 1;
  state.back_stack = {a, sub, sub, b, kNoNode, c};
  state.forward_stack = {w, z};
  state.selection = {z, c};
  state.anchor = sub;
  // The hits: a folder and a file inside it; the file is counted once.
  state.find.result = FindResult{{a, x, sub, c}, 12000, 1};
  auto entry = [&](NodeId n) { return DuplicateEntry{"/r/" + std::to_string(n), "f", 1, 0, n}; };
  state.duplicates.result = std::vector<DuplicateGroup>{{{entry(z), entry(w)}}, {{entry(x), entry(y), entry(c)}}};
  // w's group loses z and disappears: its mark goes with it.
  state.duplicates.marks.marked = {z, w, x, b};
  state.tree_view.rows_dirty = false;

  remove_node(*state.analysis->tree->write(), sub);
  repair_navigation(state);

  EXPECT_EQ(state.current, a);
  EXPECT_EQ(state.current_mode, 0);
  EXPECT_EQ(state.back_stack, (std::vector<NodeId>{a, b, kNoNode, c}));
  EXPECT_EQ(state.forward_stack, (std::vector<NodeId>{w}));
  EXPECT_EQ(state.selection, (std::unordered_set<NodeId>{c}));
  EXPECT_FALSE(state.anchor);
  EXPECT_EQ(state.find.result->ids, (std::vector<NodeId>{a, x, c}));
  EXPECT_EQ(state.find.result->match_count, 3u);
  EXPECT_EQ(state.find.result->total_size, 30u + 3u);  // a (now 30) and c; x lies inside a
  ASSERT_EQ(state.duplicates.result->size(), 1u);
  EXPECT_EQ((*state.duplicates.result)[0].entries.size(), 3u);
  EXPECT_EQ(state.duplicates.marks.marked, (std::unordered_set<NodeId>{x}));
  EXPECT_TRUE(state.tree_view.rows_dirty);

  // The history example: [5, 9, 9, 7] with 9 dead and 7 current gives [5].
  state.current = c;
  state.back_stack = {a, sub, sub, c};
  repair_navigation(state);
  EXPECT_EQ(state.back_stack, (std::vector<NodeId>{a}));
}

// [SECTION] Bursts

// [SECTION] Reports and CSV lists written on their own thread

class ExportJobTest : public UiTest {
 protected:
  ExportJobTest() {
    make_app();
    app->show_first_steps = false;
    toolkit.file_dialogs = &dialogs;
    app->analysis = open_tree(testing::build_tree({{"a/x", 100}, {"b/y", 50}}).tree);
    app->roots = {"/r"};
    app->scan_end_handled = true;
    // No title: the report then holds nothing of the moment it was made.
    app->prefs.export_options[static_cast<size_t>(ReportFormat::Html)].resumo = false;
    app->prefs.export_options[static_cast<size_t>(ReportFormat::Html)].maiores = true;
  }
  // Until no export thread holds the analysis any more, at most 20 s.
  void wait_for_export_threads() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app->analysis->tree.use_count() > 1 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(app->analysis->tree.use_count(), 1) << "an export thread did not end within 20 s";
  }
  void run(Command command) {
    execute_file_command(*app, toolkit, command);
    testing::finish_exports(*app);
  }
  // The notices raised, the one shown last.
  std::vector<Notice> notices() const {
    std::vector<Notice> all(app->notice_queue.begin(), app->notice_queue.end());
    if (app->notice) all.push_back(*app->notice);
    return all;
  }
  std::string read(const std::string& name) {
    auto bytes = read_whole_file(home.path(name), 1 << 20);
    return bytes ? std::move(*bytes) : std::string("(nada)");
  }

  testing::FakeFileDialogs dialogs;
};

// What the export job writes is what the export in one call writes.
TEST_F(ExportJobTest, WritesWhatTheExportInOneCallWrites) {
  const std::vector<NodeId> ids{4, 1, 0};  // b/y, a, the root
  {
    const auto locked = app->analysis->tree->read();
    ASSERT_TRUE(export_folder_report(*locked, 0, ReportFormat::Html, app->prefs, app->tree_view.expanded_folders,
                                     home.path("direto.html")));
    ASSERT_TRUE(export_tree_csv(*locked, ids, home.path("direto.csv")));
  }
  dialogs.choose(home.path("job.html"));
  run(ExportReport{ReportFormat::Html});
  EXPECT_EQ(notices(), (std::vector<Notice>{{"Exportação concluída", "Arquivo salvo em:\n" + home.path("job.html")}}));
  app->notice.reset();
  dialogs.choose(home.path("job.csv"));
  run(ExportListCsv{ids});
  EXPECT_EQ(notices(), (std::vector<Notice>{{"Exportação concluída", "Arquivo salvo em:\n" + home.path("job.csv")}}));
  EXPECT_EQ(read("job.html"), read("direto.html"));
  EXPECT_EQ(read("job.csv"), read("direto.csv"));
  EXPECT_NE(read("job.csv").find("/r/b/y"), std::string::npos);
}

// Stop while the jobs wait for the analysis leaves them alone: each file is
// written and its notice comes.
TEST_F(ExportJobTest, StopLeavesTheExportsToWriteTheirFilesAndSaySo) {
  const std::string folder = home.dir("saida");
  for (const char* name : {"saida/r.html", "saida/l.csv"})
    ASSERT_TRUE(write_file_atomically(home.path(name), "anterior"));
  {
    const auto held = app->analysis->tree->write();
    dialogs.choose(home.path("saida/r.html"));
    Command report = ExportReport{ReportFormat::Html};
    execute_file_command(*app, toolkit, report);
    dialogs.choose(home.path("saida/l.csv"));
    Command list = ExportListCsv{{1, 2}};
    execute_file_command(*app, toolkit, list);
    ASSERT_EQ(app->jobs.count<ExportJob>(), 2u);
    EXPECT_FALSE(can_run(*app, &*held, Command{Stop{}})) << "nothing for Stop to act on";
    execute_command(*app, toolkit, Stop{});
  }
  testing::finish_exports(*app);
  EXPECT_THAT(notices(), ::testing::UnorderedElementsAre(
                             Notice{"Exportação concluída", "Arquivo salvo em:\n" + home.path("saida/r.html")},
                             Notice{"Exportação concluída", "Arquivo salvo em:\n" + home.path("saida/l.csv")}));
  EXPECT_NE(read("saida/r.html").find("</html>"), std::string::npos);
  EXPECT_NE(read("saida/l.csv").find("/r/a;"), std::string::npos);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 2u);  // no temporary file left behind
}

// The analysis changes between the commands and the jobs' reading: removed
// items leave the list, and the report of a folder that left the analysis
// says so.
TEST_F(ExportJobTest, AnAnalysisChangedMeanwhileIsExportedAsItStandsThen) {
  app->current = 1;  // a
  {
    const auto held = app->analysis->tree->write();
    dialogs.choose(home.path("l.csv"));
    Command list = ExportListCsv{{1, 3, 2, 4}};  // a, a/x, b, b/y
    execute_file_command(*app, toolkit, list);
    dialogs.choose(home.path("r.html"));
    Command report = ExportReport{ReportFormat::Html};
    execute_file_command(*app, toolkit, report);
    remove_node(*held, 1);
  }
  testing::finish_exports(*app);
  EXPECT_THAT(notices(), ::testing::UnorderedElementsAre(
                           Notice{"Exportação concluída", "Arquivo salvo em:\n" + home.path("l.csv")},
                           Notice{"Falha ao exportar",
                                  home.path("r.html") + ":\na pasta saiu da análise antes de ser exportada"}));
  const std::string csv = read("l.csv");
  EXPECT_EQ(csv.find("/r/a"), std::string::npos) << csv;
  EXPECT_NE(csv.find("/r/b;"), std::string::npos) << csv;
  EXPECT_NE(csv.find("/r/b/y;"), std::string::npos) << csv;
  EXPECT_EQ(read("r.html"), "(nada)");
}

// The printable page and the e-mail draft are written by the export job, not
// in the command's frame, and handed to the desktop on its thread; the job
// step says how that went. One of a folder that left the analysis meanwhile
// says so, and Stop leaves one alone.
TEST_F(ExportJobTest, ThePageAndTheDraftAreWrittenAndHandedOverByTheJob) {
  const testing::ScopedEnv runtime("XDG_RUNTIME_DIR", home.dir("execucao"));
  static std::mutex lock;
  static std::vector<std::string> opened;
  static bool refuse = false;  // no program takes the file
  static std::thread::id window_thread;
  static bool on_window_thread = false;
  // The command's hooks are plain functions, so what they saw is kept in
  // statics: each run of the test starts them afresh.
  window_thread = std::this_thread::get_id();
  {
    const std::lock_guard guard(lock);
    opened.clear();
  }
  on_window_thread = false;
  auto handed = [] {
    const std::lock_guard guard(lock);
    return opened;
  };
  static const CommandOps ops{nullptr,
                              [](std::string_view path) -> Result<Ok, std::string> {
                                const std::lock_guard guard(lock);
                                opened.emplace_back(path);
                                if (std::this_thread::get_id() == window_thread) on_window_thread = true;
                                if (refuse) return Failure{std::string("nenhum programa")};
                                return Ok{};
                              },
                              nullptr};
  app->command_ops = &ops;

  for (const bool refused : {false, true}) {
    refuse = refused;
    for (Command command : {Command{PrintReport{}}, Command{EmailDraft{}}}) {
      const size_t before = handed().size();
      {
        const auto held = app->analysis->tree->write();
        execute_file_command(*app, toolkit, command);
        EXPECT_EQ(app->jobs.count<ExportJob>(), 1u) << "written in the command's frame";
        EXPECT_EQ(handed().size(), before);
      }
      testing::finish_exports(*app);
      EXPECT_EQ(handed().size(), before + 1);
    }
  }
  const std::vector<std::string> files = handed();
  ASSERT_EQ(files.size(), 4u);
  EXPECT_FALSE(on_window_thread) << "the desktop is asked on the job's thread";
  EXPECT_TRUE(files[0].ends_with(".html")) << files[0];
  EXPECT_TRUE(files[1].ends_with(".eml")) << files[1];
  for (const std::string& file : files) EXPECT_TRUE(read_whole_file(file, 1 << 22)) << file;
  EXPECT_THAT(notices(),
              ::testing::UnorderedElementsAre(
                  Notice{"Rascunho criado",
                         "O rascunho foi aberto no programa associado a arquivos de e-mail (.eml). Revise e envie por "
                         "lá.\nArquivo salvo em:\n" +
                             files[1]},
                  Notice{"Não foi possível imprimir",
                         "A página de impressão foi salva, mas nenhum navegador a abriu. Abra-a num navegador para "
                         "imprimir:\n" +
                             files[2]},
                  Notice{"Rascunho criado",
                         "O rascunho foi salvo, mas nenhum programa de e-mail o abriu. Abra este arquivo no seu "
                         "programa de e-mail:\n" +
                             files[3]}));
  refuse = false;
  app->notice.reset();
  app->notice_queue.clear();

  app->current = 1;  // a, removed before the jobs read it
  {
    const auto held = app->analysis->tree->write();
    for (Command command : {Command{PrintReport{}}, Command{EmailDraft{}}})
      execute_file_command(*app, toolkit, command);
    remove_node(*held, 1);
  }
  testing::finish_exports(*app);
  EXPECT_THAT(notices(), ::testing::UnorderedElementsAre(
                           Notice{"Não foi possível imprimir", "a pasta saiu da análise antes de ser exportada"},
                           Notice{"Não foi possível criar o e-mail",
                                  "a pasta saiu da análise antes de ser exportada"}));
  app->notice.reset();
  app->notice_queue.clear();

  app->current = 0;
  {
    const auto held = app->analysis->tree->write();
    Command print = PrintReport{};
    execute_file_command(*app, toolkit, print);
    execute_command(*app, toolkit, Stop{});
  }
  testing::finish_exports(*app);
  EXPECT_TRUE(!app->jobs.find<ExportJob>());
  EXPECT_FALSE(app->notice) << "the page was opened";
  EXPECT_EQ(handed().size(), 5u);
  app->command_ops = nullptr;
}

// [SECTION] The comparison with a saved analysis

// Waits (at most 20 s) until the comparison job's result was taken.
void wait_for_comparison(AppState& state) {
  Toolkit toolkit;  // the steps of these jobs ask nothing of it
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (state.jobs.find<ComparisonJob>() && std::chrono::steady_clock::now() < until) {
    state.jobs.step(state, toolkit);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(state.jobs.find<ComparisonJob>());
}

// Answers every open dialog with one path.
class OpenAnswer : public FileDialogs {
 public:
  explicit OpenAnswer(std::string path) : path_(std::move(path)) {}
  DialogAnswer pick_folder(std::string_view, std::string_view) override { return {}; }
  DialogAnswer open_file(std::string_view, const std::vector<FileFilter>&, std::string_view) override {
    return {DialogStatus::Chosen, path_};
  }
  DialogAnswer save_file(std::string_view, std::string_view, const std::vector<FileFilter>&,
                         std::string_view) override {
    return {};
  }

 private:
  std::string path_;
};

// The rows of a comparison as the view shows them: path, before, now,
// files before, files now.
using ShownRow = std::tuple<std::string, uint64_t, uint64_t, uint64_t, uint64_t>;
std::vector<ShownRow> shown(const ComparisonRows& rows) {
  std::vector<ShownRow> out;
  for (const ComparisonRow& r : rows)
    out.emplace_back(rows.path(r), r.size_earlier, r.size_later, r.files_earlier, r.files_later);
  return out;
}

// The comparison made on its thread with a saved analysis of another place
// gives its rows and its heading; a file that cannot be read gives the
// notice it gave, and the comparison shown stays.
TEST_F(JobStepTest, TheComparisonJobGivesItsRowsAndHeading) {
  BuiltTree saved = build_tree({{"a/x.txt", 10}, {"a/y.txt", 99}, {"b/w.txt", 7}, {"d/novo.txt", 5}}, "/outro");
  const std::string file = home.path("salva.trwk");
  ASSERT_TRUE(write_index_file(saved.tree, file));
  // Open: a/x.txt 10, a/y.txt 20, a/sub/z.bin 40, b/w.txt 7, c.txt 3.
  const std::vector<ShownRow> expected = {
      {"", 121, 80, 4, 5}, {"a/sub", 0, 40, 0, 1}, {"a", 109, 70, 2, 3}, {"d", 5, 0, 1, 0}};

  OpenAnswer dialogs(file);
  toolkit.file_dialogs = &dialogs;
  state.view = ViewTab::Detalhes;
  execute_command(state, toolkit, CompareWithSaved{});
  ASSERT_TRUE(state.jobs.find<ComparisonJob>());
  EXPECT_EQ(state.view, ViewTab::Detalhes) << "the view changes when the rows are there";
  wait_for_comparison(state);
  ASSERT_TRUE(state.comparison);
  EXPECT_EQ(shown(state.comparison->rows), expected);
  EXPECT_EQ(state.comparison->heading,
            "Comparação com " + file + "\nAtenção: a análise salva é de outro local (/outro).");
  EXPECT_EQ(state.view, ViewTab::Comparacao);

  OpenAnswer missing(home.path("nada.trwk"));
  toolkit.file_dialogs = &missing;
  execute_command(state, toolkit, CompareWithSaved{});
  wait_for_comparison(state);
  ASSERT_TRUE(state.notice);
  EXPECT_EQ(state.notice->title, "Não foi possível carregar");
  EXPECT_EQ(state.notice->text.rfind(home.path("nada.trwk") + ":\n", 0), 0u) << state.notice->text;
  EXPECT_EQ(shown(state.comparison->rows), expected) << "the comparison shown stays";
}

// Esc while the comparison runs: nothing arrives, the view and the
// comparison shown before stay.
TEST_F(JobStepTest, AStoppedComparisonLeavesTheWindowAsItWas) {
  const std::string file = home.path("salva.trwk");
  ASSERT_TRUE(write_index_file(sample().tree, file));
  OpenAnswer dialogs(file);
  toolkit.file_dialogs = &dialogs;
  state.comparison = Comparison{"antiga.trwk", "Comparação com antiga.trwk", {}};
  state.view = ViewTab::Idade;
  // The open tree written by another thread holds the comparison back
  // until the stop has been given.
  std::promise<void> stopped;
  std::thread reader;
  {
    auto held = std::make_shared<std::promise<void>>();
    reader = std::thread([tree = state.analysis->tree, done = stopped.get_future(), held]() mutable {
      const auto locked = tree->write();
      held->set_value();
      done.wait_for(std::chrono::seconds(10));  // never longer, whatever the code under test does
    });
    held->get_future().wait();
  }
  execute_command(state, toolkit, CompareWithSaved{});
  ASSERT_TRUE(state.jobs.find<ComparisonJob>());
  const auto cancel = state.jobs.find<ComparisonJob>()->thread().cancel_flag();
  const JobEnd end = state.jobs.find<ComparisonJob>()->thread().end();
  execute_command(state, toolkit, Stop{});
  EXPECT_FALSE(state.jobs.find<ComparisonJob>());
  EXPECT_TRUE(cancel->load());
  stopped.set_value();
  reader.join();
  // Its thread goes on to its end once the lock is free, and lets the
  // analysis go; what it made by then never arrives.
  ASSERT_TRUE(end.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(20)))
      << "the stopped comparison's thread did not end";
  EXPECT_EQ(state.analysis->tree.use_count(), 1);
  state.jobs.step(state, toolkit);
  EXPECT_EQ(state.view, ViewTab::Idade);
  EXPECT_EQ(state.comparison->saved_file, "antiga.trwk");
  EXPECT_FALSE(state.notice);
}

// [SECTION] Saving and loading index files

// Takes the save and load results (the job step) until neither job is left,
// at most 20 s.
void wait_for_index_jobs(AppState& state) {
  Toolkit toolkit;  // the steps of these jobs ask nothing of it
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((state.jobs.find<SaveJob>() || state.jobs.find<LoadJob>()) && std::chrono::steady_clock::now() < until) {
    state.jobs.step(state, toolkit);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(state.jobs.find<SaveJob>());
  ASSERT_FALSE(state.jobs.find<LoadJob>());
}

// Job steps for a while after a job was stopped or superseded: whatever its
// thread had done by then, nothing of it may arrive.
void steps_for_a_while(AppState& state) {
  Toolkit toolkit;  // the steps of these jobs ask nothing of it
  for (int i = 0; i < 50; ++i) {
    state.jobs.step(state, toolkit);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string contents(const std::string& path) { return read_whole_file(path, 1 << 20).value(); }

// The tree written by another thread until release() (or 10 s at most), so
// that a job that reads it waits; `meanwhile` changes it before the lock
// is let go.
class WriteHold {
 public:
  explicit WriteHold(SharedTree tree, std::function<void(Tree&)> meanwhile = {}) {
    std::promise<void> held;
    std::future<void> holding = held.get_future();
    thread_ = std::thread([tree = std::move(tree), meanwhile = std::move(meanwhile), held = std::move(held),
                           done = release_.get_future()]() mutable {
      const auto locked = tree->write();
      held.set_value();
      done.wait_for(std::chrono::seconds(10));
      if (meanwhile) meanwhile(*locked);
    });
    holding.wait();
  }
  ~WriteHold() { release(); }
  void release() {
    if (!thread_.joinable()) return;
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> release_;
  std::thread thread_;
};

// The save on its thread writes the bytes the save in place wrote, and the
// notice comes when it is done; the load on its thread leaves the window as
// it was until the tree is there, then gives the tree and the state the load
// in place gave.
TEST_F(JobStepTest, SavingAndLoadingOnTheirThreadsGiveWhatTheCommandsGaveInPlace) {
  testing::FakeFileDialogs dialogs;
  toolkit.file_dialogs = &dialogs;
  const std::string reference = home.path("referencia.trwk");
  ASSERT_TRUE(write_index_file(*state.analysis->tree->read(), reference));
  const std::string file = home.path("salva.trwk");
  dialogs.choose(file);
  execute_command(state, toolkit, SaveIndex{});
  EXPECT_FALSE(state.notice) << "said once the file is written";
  EXPECT_FALSE(can_run(state, nullptr, Stop{})) << "Esc leaves it alone";
  {
    const auto locked = state.analysis->tree->read();
    const auto items = status_bar_items(state, &*locked, std::chrono::steady_clock::now());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].text, "Salvando a análise\u2026");
  }
  wait_for_index_jobs(state);
  EXPECT_EQ(state.notice, (Notice{"Análise salva", "Arquivo salvo em:\n" + file}));
  EXPECT_EQ(contents(file), contents(reference));

  state.notice.reset();
  BuiltTree other = build_tree({{"k/z.txt", 1}}, "/outra");
  const NodeId k = other.id("k");
  state.analysis = open_tree(std::move(other.tree));
  const SharedTree before = state.analysis->tree;
  state.roots = {"/outra"};
  state.target_text = "/outra";
  state.current = k;
  state.back_stack = {0};
  state.view = ViewTab::Idade;
  state.free_space = std::pair<uint64_t, uint64_t>{1, 2};
  state.cluster_size = 4096;
  state.show_first_steps = true;
  dialogs.choose(file);
  execute_command(state, toolkit, LoadIndex{});
  ASSERT_TRUE(state.jobs.find<LoadJob>());
  EXPECT_TRUE(can_run(state, nullptr, Stop{})) << "Esc stops it";
  EXPECT_EQ(state.analysis->tree, before);
  EXPECT_EQ(state.current, k);
  EXPECT_EQ(state.back_stack, std::vector<NodeId>{0});
  EXPECT_EQ(state.target_text, "/outra");
  EXPECT_FALSE(state.source_index);
  wait_for_index_jobs(state);

  ASSERT_TRUE(state.analysis);
  ASSERT_NE(state.analysis->tree, before);
  // Written again, the loaded tree gives the saved bytes: the same nodes,
  // fields and order as the tree read in place.
  const std::string again = home.path("de-novo.trwk");
  ASSERT_TRUE(write_index_file(*state.analysis->tree->read(), again));
  EXPECT_EQ(contents(again), contents(file));
  EXPECT_TRUE(is_scan_done(*state.analysis));
  EXPECT_FALSE(state.notice);
  EXPECT_EQ(state.source_index, file);
  EXPECT_TRUE(state.scan_end_handled);
  EXPECT_FALSE(state.show_first_steps);
  EXPECT_FALSE(state.free_space);
  EXPECT_FALSE(state.cluster_size);
  EXPECT_EQ(state.current, 0u);
  EXPECT_TRUE(state.back_stack.empty());
  EXPECT_EQ(state.view, ViewTab::Idade);
  EXPECT_EQ(state.target_text, "/r");
  EXPECT_EQ(state.roots, std::vector<std::string>{"/r"});
}

// Esc while saving leaves the save alone: the file is written, no other is
// left beside it, and the notice comes. Esc while loading: the window stays
// as it was, without a word.
TEST_F(JobStepTest, EscLeavesASaveToFinishAndStopsALoad) {
  testing::FakeFileDialogs dialogs;
  toolkit.file_dialogs = &dialogs;
  const std::string folder = home.dir("salvas");
  const std::string file = home.file("salvas/analise.trwk", "anterior");
  {
    WriteHold hold(state.analysis->tree);  // the save waits for the lock
    dialogs.choose(file);
    execute_command(state, toolkit, SaveIndex{});
    ASSERT_TRUE(state.jobs.find<SaveJob>());
    execute_command(state, toolkit, Stop{});
  }
  wait_for_index_jobs(state);
  EXPECT_TRUE(read_index_file(file).ok());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(state.notice, (Notice{"Análise salva", "Arquivo salvo em:\n" + file}));
  state.notice.reset();

  const std::string saved = home.path("outra.trwk");
  ASSERT_TRUE(write_index_file(build_tree({{"q.txt", 1}}, "/outra").tree, saved));
  const SharedTree before = state.analysis->tree;
  state.current = id("a");
  state.view = ViewTab::Idade;
  dialogs.choose(saved);
  execute_command(state, toolkit, LoadIndex{});
  ASSERT_TRUE(state.jobs.find<LoadJob>());
  execute_command(state, toolkit, Stop{});
  EXPECT_FALSE(state.jobs.find<LoadJob>());
  steps_for_a_while(state);
  EXPECT_EQ(state.analysis->tree, before);
  EXPECT_EQ(state.current, id("a"));
  EXPECT_EQ(state.view, ViewTab::Idade);
  EXPECT_FALSE(state.source_index);
  EXPECT_FALSE(state.notice);
}

// A save or an export whose thread ended without a word (it failed as a
// whole) says that its file was not written; one the close told to stop
// says nothing in the window, which is gone by then.
TEST_F(JobStepTest, AWritingThatEndsWithoutAWordSaysItsFileWasNotWritten) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "told to stop" : "failed");
    state.notice.reset();
    state.notice_queue.clear();
    const auto flag = [&] {
      auto cancel = new_cancel_flag();
      cancel->store(cancelled);
      return cancel;
    };
    {
      auto [save_sender, save_receiver] = make_channel<SaveMessage>();
      state.jobs.add(std::make_unique<SaveJob>(testing::fed_job(std::move(save_receiver), flag()), "/s/a.trwk"));
      auto [export_sender, export_receiver] = make_channel<ExportMessage>();
      state.jobs.add(
          std::make_unique<FileExportJob>(testing::fed_job(std::move(export_receiver), flag()), "/s/r.html"));
    }  // both senders gone without a message
    state.jobs.step(state, toolkit);
    EXPECT_TRUE(state.jobs.empty());
    std::vector<Notice> said(state.notice_queue.begin(), state.notice_queue.end());
    if (state.notice) said.insert(said.begin(), *state.notice);
    if (cancelled) {
      EXPECT_EQ(said, std::vector<Notice>{});
    } else {
      EXPECT_EQ(
          said,
          (std::vector<Notice>{
              {"Não foi possível salvar", "/s/a.trwk:\na gravação parou antes do fim, e o arquivo não foi gravado"},
              {"Falha ao exportar", "/s/r.html:\na gravação parou antes do fim, e o arquivo não foi gravado"}}));
    }
  }
}

// A second load supersedes the first; a save asked for while one runs is
// refused before its dialog; a save writes the tree as it stood when the
// write began, also when the analysis was closed meanwhile; a loaded tree
// that arrives while a move to the trash runs is refused.
TEST_F(JobStepTest, ASecondRequestOrAChangeMeanwhileIsHandled) {
  testing::FakeFileDialogs dialogs;
  toolkit.file_dialogs = &dialogs;
  const std::string first = home.path("primeira.trwk"), second = home.path("segunda.trwk");
  ASSERT_TRUE(write_index_file(build_tree({{"um.txt", 1}}, "/primeira").tree, first));
  ASSERT_TRUE(write_index_file(build_tree({{"dois.txt", 2}}, "/segunda").tree, second));
  dialogs.choose(first);
  execute_command(state, toolkit, LoadIndex{});
  dialogs.choose(second);
  execute_command(state, toolkit, LoadIndex{});
  wait_for_index_jobs(state);
  steps_for_a_while(state);
  EXPECT_EQ(state.source_index, second);
  EXPECT_EQ(state.analysis->tree->read()->root_path(), "/segunda");

  state.analysis = open_tree(sample().tree);
  const std::string file = home.path("salva.trwk");
  {
    // "b" goes while the save waits for the lock, and the analysis is
    // closed before the save can start writing.
    WriteHold hold(state.analysis->tree, [&](Tree& tree) { remove_node(tree, id("b")); });
    dialogs.choose(file);
    execute_command(state, toolkit, SaveIndex{});
    dialogs.choose(home.path("outra.trwk"));
    execute_command(state, toolkit, SaveIndex{});
    EXPECT_EQ(dialogs.answers.size(), 1u) << "no dialog for the second save";
    EXPECT_EQ(state.notice, (Notice{"Aguarde", "Espere o salvamento da análise terminar."}));
    execute_command(state, toolkit, CloseAnalysis{});
    EXPECT_TRUE(state.jobs.find<SaveJob>());
  }
  wait_for_index_jobs(state);
  ASSERT_EQ(state.notice_queue.size(), 1u);
  EXPECT_EQ(state.notice_queue[0], (Notice{"Análise salva", "Arquivo salvo em:\n" + file}));
  auto written = read_index_file(file);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->size(0), 10u + 20u + 40u + 3u) << "without b";
  EXPECT_EQ(written->node_count(), sample().tree.node_count() - 2);

  state.notice.reset();
  state.notice_queue.clear();
  dialogs.answers.clear();
  state.analysis = open_tree(sample().tree);
  const SharedTree before = state.analysis->tree;
  dialogs.choose(first);
  execute_command(state, toolkit, LoadIndex{});
  Move move = start_move({"c.txt"});
  wait_for_index_jobs(state);
  EXPECT_EQ(state.notice, (Notice{"Aguarde", "Espere a movimentação para a Lixeira terminar."}));
  EXPECT_EQ(state.analysis->tree, before);
  EXPECT_FALSE(state.source_index);
}

// A save under way when the window closes is finished before the state
// goes.
TEST_F(JobStepTest, ClosingTheWindowFinishesTheSaveUnderWay) {
  testing::FakeFileDialogs dialogs;
  toolkit.file_dialogs = &dialogs;
  const std::string file = home.path("salva.trwk");
  WriteHold hold(state.analysis->tree);
  dialogs.choose(file);
  execute_command(state, toolkit, SaveIndex{});
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    hold.release();
  });
  EXPECT_TRUE(finish_work_at_close(state, std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  EXPECT_TRUE(read_index_file(file).ok());
  later.join();
}

// A refresh result or a move's progress that arrives while a job reads the
// tree waits for the lock in its channel, without blocking the window, and
// is applied once the reading has ended.
TEST_F(JobStepTest, AResultWaitsWhileAJobReadsTheTree) {
  std::optional<Sender<RefreshResult>> refresh;
  const struct Case {
    const char* what;
    std::function<void()> feed;  // a job with its result waiting in its channel
    std::function<void()> step;  // the job step that takes it
    std::function<bool()> running;
    const char* removed;  // by the result
  } cases[] = {
      {"refresh",
       [&] {
         auto [sender, receiver] = make_channel<RefreshResult>();
         state.jobs.add(testing::fed_refresh(std::move(receiver), RefreshRequest{id("b"), true, true},
                                             std::make_shared<ScanControl>()));
         sender.send(RefreshResult{std::nullopt, {}, RefreshFolderGone{}});
         refresh.emplace(std::move(sender));
       },
       [&] { apply_refresh_result(state); }, [&] { return state.jobs.find<RefreshJob>() != nullptr; }, "b"},
      {"move", [&] { start_move({"a/x.txt"}).finish_all(1); }, [&] { drain_recycle_results(state, toolkit); },
       [&] { return state.jobs.find<RecycleJob>() != nullptr; }, "a/x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::promise<void> release;
    auto held = std::make_shared<std::promise<void>>();
    std::thread reader([tree = state.analysis->tree, done = release.get_future(), held]() mutable {
      const auto locked = tree->read();
      held->set_value();
      done.wait_for(std::chrono::seconds(10));  // never longer, whatever the code under test does
    });
    held->get_future().wait();
    c.feed();
    const auto start = std::chrono::steady_clock::now();
    c.step();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the step did not wait";
    EXPECT_TRUE(c.running()) << "the result waits";
    EXPECT_TRUE(live(c.removed));
    release.set_value();
    reader.join();
    c.step();
    EXPECT_FALSE(c.running());
    EXPECT_FALSE(live(c.removed));
  }
}

TEST_F(UiTest, TenThousandFinishedMessagesAreAppliedInOneStep) {
  AppState state;
  std::vector<testing::Item> items;
  for (int i = 0; i < 10000; ++i) items.push_back({"d" + std::to_string(i % 10) + "/f" + std::to_string(i), 1});
  BuiltTree built = build_tree(items);
  auto [sender, receiver] = make_channel<RecycleProgress>();
  std::vector<RecycleItem> moved;
  for (int i = 0; i < 10000; ++i) {
    const std::string p = "d" + std::to_string(i % 10) + "/f" + std::to_string(i);
    moved.push_back(RecycleItem{"/r/" + p, built.id(p), false});
    sender.send(RecycleStarted{static_cast<size_t>(i)});
    sender.send(RecycleFinished{static_cast<size_t>(i), Ok{}});
  }
  state.analysis = open_tree(std::move(built.tree));
  state.jobs.add(testing::fed_move(std::move(receiver), std::move(moved)));
  { auto gone = std::move(sender); }
  drain_recycle_results(state, toolkit);
  EXPECT_FALSE(state.jobs.find<RecycleJob>());
  const auto locked = state.analysis->tree->read();
  EXPECT_EQ(locked->size(0), 0u);
  EXPECT_EQ(check_tree(*locked), "");
  EXPECT_EQ(state.refresh_queue.size(), 10u);
}

// [SECTION] A real move

// Five items, four of them changed on disk after the scan: only the
// unchanged one may go to the trash.
TEST_F(UiTest, AMoveRechecksEveryItemAndRefreshesTheParentOnce) {
  namespace fs = std::filesystem;
  disk.file("dados/igual.txt", "nada mudou");
  disk.file("dados/cresce.txt", "1234");
  disk.file("dados/vira-link.txt", "conteúdo");
  disk.file("dados/pasta/dentro.txt", "abc");
  disk.file("dados/some.txt", "adeus");
  disk.file("dados/fica.txt", std::string(100, 'f'));
  const std::string root = disk.path("dados");
  make_app();
  ASSERT_TRUE(app->notice == std::nullopt);
  CommandQueue queue;
  queue.push_back(Analyze{root});
  execute_commands(*app, toolkit, queue);
  wait_for_scan();
  frame();

  std::vector<NodeId> five;
  {
    const auto locked = app->analysis->tree->read();
    for (const char* name : {"igual.txt", "cresce.txt", "vira-link.txt", "pasta", "some.txt"})
      five.push_back(testing::child_named(*locked, 0, name));
  }
  queue.push_back(MoveToRecycleBin{five});
  execute_commands(*app, toolkit, queue);
  ASSERT_TRUE(app->recycle_confirmation);
  ASSERT_EQ(app->recycle_confirmation->size(), 5u);

  // While the confirmation stands open, the disk changes.
  std::ofstream(disk.path("dados/cresce.txt"), std::ios::app) << "5";
  disk.remove("dados/vira-link.txt");
  disk.symlink("dados/vira-link.txt", "/etc/passwd");
  disk.remove("dados/pasta");
  disk.file("dados/pasta", "agora um arquivo");
  disk.remove("dados/some.txt");

  const std::vector<NodeId> confirmed = *app->recycle_confirmation;
  app->recycle_confirmation.reset();
  confirm_recycle_move(*app, toolkit, confirmed);
  ASSERT_TRUE(app->jobs.find<RecycleJob>());
  EXPECT_EQ(app->recycling_ids.size(), 5u);

  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (app->jobs.find<RecycleJob>() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    drain_recycle_results(*app, toolkit);
  }
  ASSERT_FALSE(app->jobs.find<RecycleJob>());
  // The parent once; the folder that failed once more, read in full.
  EXPECT_EQ(app->refresh_queue, (std::deque<RefreshRequest>{{0, false, false}, {five[3], true, false}}));

  const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/";
  EXPECT_TRUE(fs::exists(trash + "igual.txt"));
  EXPECT_FALSE(fs::exists(disk.path("dados/igual.txt")));
  EXPECT_EQ(fs::file_size(disk.path("dados/cresce.txt")), 5u);
  EXPECT_TRUE(fs::is_symlink(disk.path("dados/vira-link.txt")));
  EXPECT_TRUE(fs::exists("/etc/passwd"));
  EXPECT_TRUE(fs::is_regular_file(disk.path("dados/pasta")));
  size_t trashed = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(trash)) ++trashed;
  EXPECT_EQ(trashed, 1u);

  const std::string changed = "O item mudou desde a varredura. Atualize e tente de novo.";
  // One message box, one text per failed item, in the order of the move.
  const std::map<NodeId, std::string> failures{
      {five[1], root + "/cresce.txt\n    " + changed},
      {five[2], root + "/vira-link.txt\n    " + changed},
      {five[3], root + "/pasta\n    " + changed},
      {five[4], root + "/some.txt\n    O item não está mais acessível (não encontrado)."}};
  std::string expected;
  for (NodeId n : confirmed) {
    if (!failures.contains(n)) continue;
    if (!expected.empty()) expected += "\n";
    expected += failures.at(n);
  }
  EXPECT_EQ(app->notice, (Notice{"Alguns itens não foram excluídos", expected}));
  EXPECT_TRUE(app->recycling_ids.empty());

  // Frames until the refreshes have run: the tree then matches the disk.
  while ((app->jobs.find<RefreshJob>() || !app->refresh_queue.empty()) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    frame();
  }
  ASSERT_FALSE(app->jobs.find<RefreshJob>());
  ASSERT_TRUE(app->refresh_queue.empty());
  const auto locked = app->analysis->tree->read();
  EXPECT_EQ(check_tree(*locked), "");
  EXPECT_FALSE(locked->is_live(five[0]));
  uint64_t on_disk = 0;
  for (const auto& e : fs::directory_iterator(root))
    if (!e.is_symlink()) on_disk += e.file_size();
  EXPECT_EQ(locked->size(0), on_disk);
  EXPECT_EQ(locked->size(0), 5u + 16u + 100u);
}

// While the confirmation stands open, a folder on each item's path is
// swapped for a link to another folder that holds a file of the same name,
// size and time: the item's own folder for one, a folder higher up for the
// other. Neither move follows the link: each item is refused, named with
// why, and the files the links lead to stay where they are, untouched.
TEST_F(UiTest, AMoveRefusesAnItemWhoseFolderBecameALink) {
  namespace fs = std::filesystem;
  disk.file("dados/perto/alvo.txt", "do usuário");
  disk.file("dados/longe/meio/fundo.txt", "também");
  disk.file("outro/alvo.txt", "de outro!!!");  // the same size
  disk.file("outro/meio/fundo.txt", "outro!!");
  disk.set_mtime("dados/perto/alvo.txt", 1'600'000'000);
  disk.set_mtime("outro/alvo.txt", 1'600'000'000);
  disk.set_mtime("dados/longe/meio/fundo.txt", 1'600'000'500);
  disk.set_mtime("outro/meio/fundo.txt", 1'600'000'500);
  const std::string root = disk.path("dados");
  make_app();
  CommandQueue queue;
  queue.push_back(Analyze{root});
  execute_commands(*app, toolkit, queue);
  wait_for_scan();
  frame();
  std::vector<NodeId> two;
  {
    const auto locked = app->analysis->tree->read();
    two = {testing::node_at(*locked, "perto/alvo.txt"), testing::node_at(*locked, "longe/meio/fundo.txt")};
  }
  queue.push_back(MoveToRecycleBin{two});
  execute_commands(*app, toolkit, queue);
  ASSERT_TRUE(app->recycle_confirmation);

  fs::rename(disk.path("dados/perto"), disk.path("guardada-perto"));
  disk.symlink("dados/perto", disk.path("outro"));
  fs::rename(disk.path("dados/longe"), disk.path("guardada-longe"));
  disk.symlink("dados/longe", disk.path("outro"));

  const std::vector<NodeId> confirmed = *app->recycle_confirmation;
  app->recycle_confirmation.reset();
  confirm_recycle_move(*app, toolkit, confirmed);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (app->jobs.find<RecycleJob>() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    drain_recycle_results(*app, toolkit);
  }
  ASSERT_FALSE(app->jobs.find<RecycleJob>());

  // One text per item, in the order of the move.
  std::string expected;
  for (NodeId n : confirmed) {
    const auto locked = app->analysis->tree->read();
    expected += (expected.empty() ? "" : "\n") + node_path(*locked, n) + "\n    " + kThroughLinkText;
  }
  EXPECT_EQ(app->notice, (Notice{"Alguns itens não foram excluídos", expected}))
      << (app->notice ? app->notice->text : "(no notice)");
  const auto content = [&](const char* rel) {
    auto read = read_whole_file(disk.path(rel), 1 << 20);
    return read ? *read : "(" + io_error_text(read.error()) + ")";
  };
  EXPECT_EQ(content("outro/alvo.txt"), "de outro!!!");
  EXPECT_EQ(content("outro/meio/fundo.txt"), "outro!!");
  EXPECT_EQ(content("guardada-perto/alvo.txt"), "do usuário");
  EXPECT_EQ(content("guardada-longe/meio/fundo.txt"), "também");
  const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
  EXPECT_TRUE(!fs::exists(trash) || fs::is_empty(trash)) << "something went to the trash";
}

// [SECTION] Hard links

// A file with one name in each of two folders, its space counted once: the
// folders refreshed through the window's own job step, one after the other,
// leave the analysis with a fresh scan's totals.
TEST_F(UiTest, RefreshesThroughTheJobStepCountAHardLinkedFileOnce) {
  disk.file_of_size("dados/x/a", 200000);
  disk.hard_link("dados/y/b", "dados/x/a");
  disk.file_of_size("dados/y/c", 10);
  const std::string root = disk.path("dados");
  make_app();
  app->prefs.hardlinks = true;
  CommandQueue queue;
  queue.push_back(Analyze{root});
  execute_commands(*app, toolkit, queue);
  wait_for_scan();
  frame();

  const Tree fresh = scan_tree(root, make_scan_options({}, {}, true, true), ScanControl{});
  ASSERT_EQ(fresh.allocated(0),
            testing::allocated_space(disk.path("dados/x/a")) + testing::allocated_space(disk.path("dados/y/c")));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (const char* folder : {"x", "y", "x", ""}) {
    {
      const auto locked = app->analysis->tree->read();
      queue.push_back(RefreshFolder{testing::node_at(*locked, folder)});
    }
    execute_commands(*app, toolkit, queue);
    ASSERT_EQ(app->refresh_queue.size(), 1u) << folder;
    while ((app->jobs.find<RefreshJob>() || !app->refresh_queue.empty()) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      frame();
    }
    ASSERT_FALSE(app->jobs.find<RefreshJob>() || !app->refresh_queue.empty())
        << "the refresh of '" << folder << "' never ended";
    const auto locked = app->analysis->tree->read();
    EXPECT_EQ(check_tree(*locked), "") << folder;
    EXPECT_EQ(locked->size(0), fresh.size(0)) << folder;
    EXPECT_EQ(locked->allocated(0), fresh.allocated(0)) << "after refreshing '" << folder << "'";
    EXPECT_EQ(locked->files(0), fresh.files(0)) << folder;
    EXPECT_EQ(locked->folders(0), fresh.folders(0)) << folder;
  }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

TEST_F(UiTest, AKeptCopyDeletedBeforeTheMoveRefusesTheWholeMove) {
  const std::string keep = disk.file("copia-1.txt", "igual");
  const std::string marked = disk.file("copia-2.txt", "igual");
  struct stat st {};
  ASSERT_EQ(::lstat(marked.c_str(), &st), 0);
  const int64_t when = st.st_mtim.tv_sec;
  RecycleRequest request;
  request.items.push_back(RecycleItem{marked, 2, false, false, 5, when});
  request.groups.push_back(DuplicateGroup{{{keep, "copia-1.txt", 5, when, 1}, {marked, "copia-2.txt", 5, when, 2}}});
  disk.remove("copia-1.txt");

  auto [sender, receiver] = make_channel<RecycleProgress>();
  run_recycle_job(std::move(request), sender, RepaintHandle{});
  auto message = receiver.try_receive();
  ASSERT_TRUE(message);
  ASSERT_TRUE(std::holds_alternative<RecycleRefused>(*message));
  EXPECT_EQ(std::get<RecycleRefused>(*message).text,
            "Mantenha pelo menos uma cópia de cada grupo. Nenhuma cópia segura sobraria para:\n" + marked);
  EXPECT_FALSE(receiver.try_receive());
  EXPECT_TRUE(std::filesystem::exists(marked));

  // The window shows it under its own title and releases the item.
  AppState state;
  state.recycling_ids = {2};
  state.jobs.add(testing::fed_move(std::move(receiver), {RecycleItem{marked, 2}}));
  sender.send(RecycleRefused{"texto"});
  { auto gone = std::move(sender); }
  drain_recycle_results(state, toolkit);
  EXPECT_EQ(state.notice, (Notice{"Exclusão não permitida", "texto"}));
  EXPECT_FALSE(state.jobs.find<RecycleJob>());
  EXPECT_TRUE(state.recycling_ids.empty());
}

// [SECTION] The program's end

// A mover that records what it moves and hangs on any item named "preso", as
// on a mount that stopped answering, until the test lets it go.
struct HungMount {
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline std::vector<std::string> moved;  // in the order moved
  static inline bool stuck = false;              // the hung item was reached
  static inline bool released = false;

  static TrashCall trash(const char* path, const struct stat*) {
    std::unique_lock lock(mutex);
    if (std::string_view(path).ends_with("/preso")) {
      stuck = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(60), [] { return released; });
    }
    moved.emplace_back(path);
    changed.notify_all();
    return {};
  }
  static int lstat(const char* path, struct stat* st) {
    std::lock_guard lock(mutex);
    if (std::find(moved.begin(), moved.end(), path) != moved.end()) {
      errno = ENOENT;
      return -1;
    }
    *st = {};
    st->st_mode = S_IFREG | 0644;  // as the scan saw it: size 0, time 0
    return 0;
  }
  static std::optional<Volume> volume(std::string_view) { return Volume{"/", VolumeKind::Fixed}; }
  static void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  static std::vector<std::string> moved_now() {
    std::lock_guard lock(mutex);
    return moved;
  }
};
const TrashOps kHungMount{HungMount::trash, HungMount::lstat, HungMount::volume};

// Closing the window during a move whose second item hangs, with two more
// confirmations queued: the end moves the items after the hung one and the
// queued ones, in the order confirmed, and returns once the hung item has
// had its time.
TEST(MovesAtExitTest, QueuedMovesAreMovedAndAHungItemIsLeftAfterItsLimit) {
  const auto item = [](const char* path) { return RecycleItem{path, 0, false, false, 0, 0}; };
  std::unique_ptr<RecycleJob> job = start_recycle_job(
      RecycleRequest{{item("/dados/a"), item("/dados/preso"), item("/dados/b")}, {}}, RepaintHandle{}, kHungMount);
  {
    std::unique_lock lock(HungMount::mutex);
    ASSERT_TRUE(HungMount::changed.wait_for(lock, std::chrono::seconds(20), [] { return HungMount::stuck; }))
        << "the move never reached the hung item";
  }
  std::deque<RecycleRequest> queued;
  queued.push_back(RecycleRequest{{item("/dados/c")}, {}});
  queued.push_back(RecycleRequest{{item("/dados/d"), item("/dados/e")}, {}});
  keep_queued_moves(std::move(queued), kHungMount);

  // The end runs on a thread of its own, so that a wait without end shows.
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> end = ended->get_future();
  std::thread([ended] {
    finish_moves(std::chrono::milliseconds(300), std::chrono::seconds(60));
    ended->set_value();
  }).detach();
  const bool returned = end.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  const std::vector<std::string> moved = HungMount::moved_now();
  HungMount::release();
  ASSERT_TRUE(returned) << "the end still waited 20 s after the hung item's limit of 0.3 s";
  EXPECT_EQ(moved, (std::vector<std::string>{"/dados/a", "/dados/b", "/dados/c", "/dados/d", "/dados/e"}));

  // Let go, the hung item's own thread moves it, finds nothing left and
  // ends; the item taken over at the end was nobody's to report.
  std::vector<size_t> finished;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!job->receiver.disconnected() && std::chrono::steady_clock::now() < until) {
    while (auto message = job->receiver.try_receive())
      if (auto* f = std::get_if<RecycleFinished>(&*message)) finished.push_back(f->index);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(job->receiver.disconnected()) << "the hung item's thread did not end within 20 s of its release";
  EXPECT_EQ(finished, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(HungMount::moved_now().back(), "/dados/preso");
}

// A mover on a mount that stopped answering: every item hangs for 0.3 s
// (three times the item limit below) before it really moves, into a trash
// folder of the test's own. Each call is written to a log first.
struct SlowMount {
  static inline std::string trash_folder;
  static inline std::string log;

  static TrashCall trash(const char* path, const struct stat*) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const std::string line = std::string(path) + "\n";
    if (fd >= 0) {
      (void)!::write(fd, line.data(), line.size());
      ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string to = trash_folder + "/" + std::filesystem::path(path).filename().string();
    if (::rename(path, to.c_str()) != 0) return {TrashCall::Status::Failed, errno};
    return {};
  }
  static std::optional<Volume> volume(std::string_view) { return Volume{"/", VolumeKind::Fixed}; }
};
const TrashOps kSlowMount{SlowMount::trash, ::lstat, SlowMount::volume};

// 1,000 confirmed items (one running move and four queued) on that mount:
// the program's end stops at its overall limit instead of waiting for item
// after item, no item is handed to the mover twice, and every item not
// moved is still where it was.
TEST(MovesAtExitTest, ItemsThatAllHangEndWithinTheOverallLimit) {
  testing::TempTree d;
  SlowMount::trash_folder = d.dir("lixeira");
  SlowMount::log = d.path("chamadas.txt");
  std::vector<RecycleItem> items;
  for (int i = 0; i < 1000; ++i) {
    const std::string path = d.file("itens/item" + std::to_string(i), "x");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    items.push_back(RecycleItem{path, 0, false, false, 1, st.st_mtim.tv_sec});
  }
  const auto item_limit = std::chrono::milliseconds(100);
  const auto total_limit = std::chrono::milliseconds(1000);
  const auto started = std::chrono::steady_clock::now();
  // The end runs in a process of its own, which ends when finish_moves
  // returns, as the program does, with the hung movers still in it.
  const std::string ended_after = testing::run_in_child(
      [&] {
        RecycleRequest running{{items.begin(), items.begin() + 200}, {}};
        std::unique_ptr<RecycleJob> job = start_recycle_job(std::move(running), RepaintHandle{}, kSlowMount);
        std::deque<RecycleRequest> queued;
        for (int k = 1; k < 5; ++k)
          queued.push_back(RecycleRequest{{items.begin() + 200 * k, items.begin() + 200 * (k + 1)}, {}});
        keep_queued_moves(std::move(queued), kSlowMount);
        const auto t0 = std::chrono::steady_clock::now();
        finish_moves(item_limit, total_limit);
        return std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
      },
      {.wait_limit = std::chrono::seconds(60), .what = "the end of 1,000 hanging moves"});
  const auto lived = std::chrono::steady_clock::now() - started;
  ASSERT_NE(ended_after, "(child failed)");
  // 1,000 items of 0.1 s each would take 100 s; the end stops at 1 s.
  EXPECT_GE(std::stoll(ended_after), 1000);
  EXPECT_LT(std::stoll(ended_after), 5000);
  EXPECT_LT(lived, std::chrono::seconds(30));

  std::map<std::string, int> calls;
  std::ifstream log(SlowMount::log);
  for (std::string line; std::getline(log, line);) ++calls[line];
  EXPECT_GT(calls.size(), 1u) << "the end never took an item over from a hung one";
  EXPECT_LT(calls.size(), 100u);
  size_t moved = 0, in_place = 0;
  for (const RecycleItem& item : items) {
    EXPECT_LE(calls[item.path], 1) << item.path << " was handed to the mover twice";
    const bool gone = !std::filesystem::exists(item.path);
    const bool in_trash =
        std::filesystem::exists(SlowMount::trash_folder + "/" + std::filesystem::path(item.path).filename().string());
    EXPECT_NE(gone, !in_trash) << item.path;
    if (gone) {
      ++moved;
      EXPECT_EQ(calls[item.path], 1) << item.path << " moved without a call";
    } else {
      ++in_place;
    }
  }
  EXPECT_EQ(moved + in_place, 1000u);
  EXPECT_GT(in_place, 900u);
}

// Every path the move's checks and the move itself were handed.
struct RecordedCalls {
  static inline std::vector<std::string> paths;
  static TrashCall trash(const char* path, const struct stat*) {
    paths.emplace_back(path);
    return {};
  }
  static int lstat(const char* path, struct stat* st) {
    paths.emplace_back(path);
    *st = {};
    st->st_mode = S_IFDIR | 0755;
    return 0;
  }
  static std::optional<Volume> volume(std::string_view path) {
    paths.emplace_back(path);
    return Volume{"/", VolumeKind::Fixed};
  }
};

// Read as a C string, "victim\0x/inner" is "victim": the folder above, which
// the check before the move would find unchanged. The item is refused,
// naming it, before any call is made with its path.
TEST(TrashRecheckTest, APathWithANulByteIsRefusedBeforeAnyCall) {
  RecordedCalls::paths.clear();
  const std::string path = std::string("/dados/victim\0x/inner", 21);
  const TrashOps ops{RecordedCalls::trash, RecordedCalls::lstat, RecordedCalls::volume};
  const RecycleOutcome outcome = recheck_and_move(RecycleItem{path, 3, true}, ops);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(),
            "O caminho deste item contém um caractere nulo e não pode ser usado:\n/dados/victim\xEF\xBF\xBDx/inner");
  EXPECT_THAT(RecordedCalls::paths, ::testing::IsEmpty());
}

// The system's calls, with the item's folder swapped right after the check
// has read the item: the trash reaches the item anew.
struct SwapAfterCheck {
  static inline std::function<void()> swap;
  static int lstat(const char* path, struct stat* st) {
    const int read = system_trash_ops().lstat(path, st);
    const int err = errno;
    if (auto now = std::exchange(swap, nullptr)) now();
    errno = err;
    return read;
  }
  static std::optional<Volume> volume(std::string_view) { return Volume{"/", VolumeKind::Fixed}; }
};

// The item's folder is swapped between the check and the move, for a link
// or for another folder, each leading to a file of the same name, size and
// time: the trash takes neither that file nor anything else.
TEST_F(UiTest, AFolderSwappedAfterTheCheckSendsNothingElseToTheTrash) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    bool link;
    const char* outcome;
  };
  const Case cases[] = {{"um atalho", true, kThroughLinkText}, {"outra pasta", false, kItemChangedText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = std::string(c.link ? "atalho" : "pasta") + "/";
    const std::string item = disk.file(base + "dados/alvo/a.txt", "meu");
    disk.file(base + "outra/a.txt", "seu");
    disk.set_mtime(base + "dados/alvo/a.txt", 1'600'000'000);
    disk.set_mtime(base + "outra/a.txt", 1'600'000'000);
    SwapAfterCheck::swap = [&] {
      fs::rename(disk.path(base + "dados/alvo"), disk.path(base + "guardada"));
      if (c.link)
        disk.symlink(base + "dados/alvo", disk.path(base + "outra"));
      else
        fs::rename(disk.path(base + "outra"), disk.path(base + "dados/alvo"));
    };
    const TrashOps ops{system_trash_ops().trash, SwapAfterCheck::lstat, SwapAfterCheck::volume};
    const RecycleOutcome outcome = recheck_and_move(RecycleItem{item, 1, false, false, 3, 1'600'000'000}, ops);
    EXPECT_FALSE(SwapAfterCheck::swap) << "the check never read the item";
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), c.outcome);
    auto other = read_whole_file(disk.path(base + (c.link ? "outra/a.txt" : "dados/alvo/a.txt")), 64);
    EXPECT_EQ(other.ok() ? *other : "(ilegível)", "seu");
    auto own = read_whole_file(disk.path(base + "guardada/a.txt"), 64);
    EXPECT_EQ(own.ok() ? *own : "(ilegível)", "meu");
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
    EXPECT_TRUE(!fs::exists(trash) || fs::is_empty(trash)) << "something went to the trash";
  }
}

}  // namespace
}  // namespace tarnwick
