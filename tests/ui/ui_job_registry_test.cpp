// The running work of the window as one registry: what the job step, Stop,
// the reset for a new analysis and the close do with each kind of job; every
// job that reads the analysis, run while the window merges refreshes into a
// new tree (freeing the old one) and removes trashed items; a save that
// writes its file with no lock held; and the close's one limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "desktop/atomic_file.h"
#include "engine/index.h"
#include "reports/report.h"
#include "reports/tree_csv.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/tree_access.h"
#include "support/tree_builder.h"
#include "ui/commands/commands.h"
#include "ui/commands/commands_files.h"
#include "ui/dialogs/dialog_windows.h"
#include "ui/jobs/comparison_job.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/jobs/export_job.h"
#include "ui/jobs/load_job.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/owners_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/jobs/save_job.h"
#include "ui/jobs/sort_job.h"
#include "ui/jobs/statistics_job.h"
#include "ui/jobs/trash_check_job.h"
#include "ui/panels/find_rows.h"
#include "ui/state/analysis.h"
#include "ui/ui_support.h"
#include "ui/views/duplicate_rows.h"
#include "ui/views/stats_pages.h"
#include "ui/views/view_memo.h"
#include "ui/views/views.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// [SECTION] The rules of each kind

// A job of any kind whose thread runs until its flag is raised (10 s at
// most), and notes its steps.
class WaitingJob final : public RunningJob {
 public:
  WaitingJob(JobKind kind, JobThread thread, std::vector<JobKind>* steps)
      : RunningJob(kind, std::move(thread)), steps_(steps) {}
  bool step(AppState&, Toolkit&) override {
    if (steps_) steps_->push_back(kind());
    return true;
  }

 private:
  std::vector<JobKind>* steps_;
};

std::unique_ptr<WaitingJob> waiting_job(JobKind kind, std::vector<JobKind>* steps = nullptr) {
  auto cancel = new_cancel_flag();
  std::optional<JobThread> thread = start_detached("espera", cancel, RepaintHandle{}, [cancel] {
    const auto until = Clock::now() + 10s;
    while (!cancel->load() && Clock::now() < until) std::this_thread::sleep_for(1ms);
  });
  EXPECT_TRUE(thread);
  return std::make_unique<WaitingJob>(kind, std::move(*thread), steps);
}

// What the user sees each kind of job do: Stop ends what can be stopped
// (a file being written, moves and a sort go on), a new analysis drops
// what belongs to the old one, and the close finishes a save, the exports
// to chosen files and the moves.
struct KindCase {
  JobKind kind;
  OnCommand stop, reset;
  AtClose close;
};
constexpr OnCommand K = OnCommand::Keep, D = OnCommand::Drop;
constexpr KindCase kKinds[] = {
    {JobKind::Move, K, K, AtClose::Finish},      {JobKind::Refresh, D, D, AtClose::Drop},
    {JobKind::Comparison, D, D, AtClose::Drop},  {JobKind::Save, K, K, AtClose::Finish},
    {JobKind::Load, D, D, AtClose::Drop},        {JobKind::Export, K, K, AtClose::Finish},
    {JobKind::PageOrDraft, K, K, AtClose::Drop}, {JobKind::HandOff, K, K, AtClose::Drop},
    {JobKind::PathList, D, K, AtClose::Drop},    {JobKind::Statistics, D, D, AtClose::Drop},
    {JobKind::Search, D, D, AtClose::Drop},      {JobKind::Sort, K, D, AtClose::Drop},
    {JobKind::Duplicates, D, D, AtClose::Drop},  {JobKind::Owners, D, D, AtClose::Drop},
    {JobKind::TrashCheck, D, D, AtClose::Drop},
};
static_assert(std::size(kKinds) == kJobKindCount, "every kind has its case");

// Where a job is after a command: still listed, and whether its flag was raised.
void expect_fate(const AppState& state, JobKind kind, const std::shared_ptr<std::atomic<bool>>& flag, OnCommand fate) {
  const bool listed = state.jobs.running(kind);
  EXPECT_EQ(listed, fate != OnCommand::Drop);
  EXPECT_EQ(flag->load(), fate != OnCommand::Keep);
}

TEST(JobRegistryTest, StopTheResetAndTheCloseTreatEachKindByItsRules) {
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind));
    // Stop.
    {
      AppState state;
      const RunningJob& job = state.jobs.add(waiting_job(c.kind));
      const auto flag = job.thread().cancel_flag();
      EXPECT_EQ(state.jobs.stoppable(), c.stop != OnCommand::Keep);
      state.jobs.stop(state);
      expect_fate(state, c.kind, flag, c.stop);
      EXPECT_FALSE(state.jobs.stoppable()) << "nothing left for Stop to act on";
    }
    // The reset for a new analysis.
    {
      AppState state;
      const RunningJob& job = state.jobs.add(waiting_job(c.kind));
      const auto flag = job.thread().cancel_flag();
      reset_analysis_view(state);
      expect_fate(state, c.kind, flag, c.reset);
    }
    // The close: a job it finishes has until the limit and is then told to
    // stop; the others are dropped at once.
    {
      AppState state;
      const RunningJob& job = state.jobs.add(waiting_job(c.kind));
      const auto flag = job.thread().cancel_flag();
      const JobEnd end = job.thread().end();
      const auto start = Clock::now();
      const bool all_done = finish_work_at_close(state, start + 300ms);
      const auto took = Clock::now() - start;
      const bool waited = c.close == AtClose::Finish;
      EXPECT_EQ(all_done, !waited);
      EXPECT_EQ(flag->load(), waited || c.close == AtClose::Drop);
      if (waited) {
        EXPECT_GE(took, 100ms) << "given its time";
        EXPECT_LT(took, 5s) << "and no more than the limit";
        EXPECT_TRUE(end.wait_until(Clock::now() + 20s));
      } else {
        EXPECT_LT(took, 5s);
      }
      EXPECT_EQ(state.jobs.running(c.kind), c.close == AtClose::Finish);
    }
  }
}

TEST(JobRegistryTest, TheJobStepTakesTheKindsInOrderAndAJobMayLeaveDuringTheWalk) {
  AppState state;
  Toolkit toolkit;
  std::vector<JobKind> steps;
  for (size_t k = kJobKindCount; k-- > 0;) state.jobs.add(waiting_job(static_cast<JobKind>(k), &steps));
  state.jobs.step(state, toolkit);
  ASSERT_EQ(steps.size(), kJobKindCount);
  for (size_t k = 0; k < kJobKindCount; ++k) EXPECT_EQ(steps[k], static_cast<JobKind>(k));

  // A step that drops every job, itself included, and starts another: the
  // walk goes on over what it holds, and the dropped leave after it.
  class Resetting final : public RunningJob {
   public:
    Resetting() : RunningJob(JobKind::Load, JobThread(new_cancel_flag(), nullptr)) {}
    bool step(AppState& s, Toolkit&) override {
      reset_analysis_view(s);
      s.jobs.add(waiting_job(JobKind::Export));
      return false;
    }
  };
  state.jobs.add(std::make_unique<Resetting>());
  steps.clear();
  state.jobs.step(state, toolkit);
  EXPECT_FALSE(state.jobs.running(JobKind::Load));
  EXPECT_FALSE(state.jobs.running(JobKind::Refresh));
  EXPECT_TRUE(state.jobs.running(JobKind::Save));
  EXPECT_EQ(state.jobs.count<WaitingJob>(), 7u);  // the six kept by the reset, and the new export
}

TEST(JobRegistryTest, DroppingTheStateRaisesEveryFlag) {
  std::vector<std::shared_ptr<std::atomic<bool>>> flags;
  {
    AppState state;
    for (size_t k = 0; k < kJobKindCount; ++k)
      flags.push_back(state.jobs.add(waiting_job(static_cast<JobKind>(k))).thread().cancel_flag());
  }
  for (const auto& flag : flags) EXPECT_TRUE(flag->load());
}

// [SECTION] Jobs that read the analysis while the window changes it

// The window's side: a refresh merged ahead, whose merged copy takes the
// analysis's place and whose old tree is freed; and one trashed file
// removed. Both through the job step's own code, with the channels fed by
// the test. False when a job held the tree (the result then waits).
bool swap_and_trim(AppState& state, Toolkit& toolkit, NodeId trashed) {
  AnalysisCopy copy = *copy_for_merge_ahead(*state.analysis->tree->read(), 0);
  auto [refresh_sender, refresh_receiver] = make_channel<RefreshResult>();
  state.jobs.add(testing::fed_refresh(std::move(refresh_receiver), RefreshRequest{0, true, false}));
  refresh_sender.send(RefreshResult{std::nullopt, {}, RefreshMerged{std::move(copy.tree), copy.generation}});
  apply_refresh_result(state);
  const bool merged = !state.jobs.find<RefreshJob>();
  state.jobs.drop<RefreshJob>();

  std::string path;
  {
    const auto locked = state.analysis->tree->read();
    path = node_path(*locked, trashed);
  }
  auto [move_sender, move_receiver] = make_channel<RecycleProgress>();
  state.jobs.add(testing::fed_move(std::move(move_receiver), {RecycleItem{path, trashed, false}}));
  move_sender.send(RecycleFinished{0, Ok{}});
  { auto gone = std::move(move_sender); }
  drain_recycle_results(state, toolkit);
  state.jobs.drop<RecycleJob>();
  state.refresh_queue.clear();
  return merged;
}

class ReaderJobsTest : public testing::UiTest {
 protected:
  ReaderJobsTest() : built(testing::build_tree({})) {
    make_app();
    app->show_first_steps = false;
    toolkit.file_dialogs = &dialogs;
    std::vector<testing::Item> items;
    // A folder the Detalhes list sorts with a job, files to trash one by
    // one, and some more to report.
    for (size_t i = 0; i <= kRowsSortedInFrame; ++i)
      items.push_back({"grande/arquivo" + std::to_string(i) + ".dat", i});
    for (size_t i = 0; i < kRounds; ++i) items.push_back({"lixo/item" + std::to_string(i) + ".txt", 10});
    for (size_t i = 0; i < 200; ++i)
      items.push_back({"docs/d" + std::to_string(i % 7) + "/nome-um-tanto-longo-" + std::to_string(i) + ".txt", 3 * i});
    built = testing::build_tree(items);
    app->analysis = testing::open_tree(built.tree.copy());
    app->roots = {"/r"};
    app->scan_end_handled = true;
    app->tree_job_from_nodes = 1;  // the statistics and the search go through their jobs
    app->command_ops = &kOps;
    // Every report names every node.
    for (ExportOptions& options : app->prefs.export_options) {
      options.profundidade = ExportDepth::Tudo;
      options.conteudo = ExportContent::Arquivos;
      options.extensoes = true;
      options.maiores = true;
    }
  }

  static Result<Ok, std::string> opened(std::string_view) { return Ok{}; }
  static constexpr CommandOps kOps{nullptr, opened, nullptr};
  static constexpr size_t kRounds = 3;

  // Starts every kind of job that reads the analysis.
  void start_readers(size_t round) {
    const std::string at = home.dir("r" + std::to_string(round));
    for (size_t f = 0; f < kReportFormatCount; ++f) {
      const auto format = static_cast<ReportFormat>(f);
      dialogs.choose(at + "/relatorio" + std::to_string(f) + "." + report_extension(format));
      execute_command(*app, toolkit, ExportReport{format});
    }
    std::vector<NodeId> every;
    for (const auto& [path, id] : built.ids) every.push_back(id);
    dialogs.choose(at + "/lista.csv");
    execute_command(*app, toolkit, ExportListCsv{every});
    execute_command(*app, toolkit, PrintReport{});
    execute_command(*app, toolkit, EmailDraft{});
    dialogs.choose(at + "/analise.trwk");
    execute_command(*app, toolkit, SaveIndex{});
    dialogs.choose(saved);
    execute_command(*app, toolkit, CompareWithSaved{});
    {
      const SharedTree shared = app->analysis->tree;
      const auto locked = shared->read();
      app->current = 0;
      // The last round's statistics may have been made from the tree as it
      // stands now; they would be reused and no job would start.
      app->views.folder_stats_cache = FolderStatsCache{};
      (void)cached_folder_stats(*app, *locked);
      CommandQueue queue;
      app->find.query = FindQuery{"*.txt", 0, 0, false, FindKind::Arquivos};
      run_find(*app, *locked, queue, now_unix_seconds());
      app->duplicates.criterion = DuplicateCriterion::name_size;
      start_duplicates_search(*app, *locked);
      start_owners_job(*app, *locked, [](const std::string&) { return std::optional<std::string>("ana"); });
      const NodeId big = built.id("grande");
      (void)update_detail_rows(*app, shared, *locked, DetailRowsKey{big, false, {kAscending, ListColumn::Nome}}, false);
    }
  }

  testing::FakeFileDialogs dialogs;
  testing::BuiltTree built;
  std::string saved;
};

// Every reader runs while the window merges refreshes into new trees (the
// old one freed on another thread) and removes trashed items, round after
// round. Under ThreadSanitizer, any job that read the tree outside its
// lock, or from a tree that was freed, is a report; here, each job also
// ends with its result.
TEST_F(ReaderJobsTest, EveryReaderRunsWhileTheWindowSwapsAndTrimsTheTree) {
  const testing::ScopedEnv runtime("XDG_RUNTIME_DIR", home.dir("execucao"));
  saved = home.path("antes.trwk");
  ASSERT_TRUE(write_index_file(built.tree, saved));
  for (size_t round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    app->notice.reset();
    app->notice_queue.clear();
    start_readers(round);
    ASSERT_EQ(app->jobs.count<ExportJob>(), kReportFormatCount + 3);
    for (JobKind kind : {JobKind::Save, JobKind::Comparison, JobKind::Statistics, JobKind::Search, JobKind::Duplicates,
                         JobKind::Owners, JobKind::Sort})
      ASSERT_TRUE(app->jobs.running(kind)) << static_cast<int>(kind);
    const NodeId trashed = built.id("lixo/item" + std::to_string(round) + ".txt");
    bool trimmed = false;
    size_t swaps = 0;
    const auto until = Clock::now() + 120s;
    // The sort's rows are taken by its page, which is not drawn here.
    while (app->jobs.count<RunningJob>() > app->jobs.count<DetailSortJob>() && Clock::now() < until) {
      swaps += swap_and_trim(*app, toolkit, trashed) ? 1 : 0;
      trimmed = trimmed || !app->analysis->tree->read()->is_live(trashed);
      app->jobs.step(*app, toolkit);
    }
    ASSERT_EQ(app->jobs.count<RunningJob>(), app->jobs.count<DetailSortJob>()) << "a reader did not end in 120 s";
    EXPECT_GT(swaps, 0u);
    EXPECT_TRUE(trimmed);
    app->jobs.drop<DetailSortJob>();

    std::vector<Notice> notices(app->notice_queue.begin(), app->notice_queue.end());
    if (app->notice) notices.insert(notices.begin(), *app->notice);
    size_t exported = 0, saved_notes = 0;
    for (const Notice& n : notices) {
      exported += n.title == "Exportação concluída" ? 1 : 0;
      saved_notes += n.title == "Análise salva" ? 1 : 0;
    }
    EXPECT_EQ(exported, kReportFormatCount + 1) << ::testing::PrintToString(notices);
    EXPECT_EQ(saved_notes, 1u);
    EXPECT_TRUE(app->comparison);
    EXPECT_TRUE(app->find.result);
    EXPECT_TRUE(app->duplicates.result);
    EXPECT_TRUE(app->users.owners.result);
    EXPECT_TRUE(app->views.folder_stats_cache.stats);
    EXPECT_TRUE(read_index_file(home.path("r" + std::to_string(round) + "/analise.trwk")));
  }
}

// [SECTION] A job giving way while later ones run

// The search started again drops the first while the export started after
// it still runs: the list goes on whole, the export ends with its notice and
// the second search with its result.
TEST_F(ReaderJobsTest, ASearchStartedAgainGivesWayWhileALaterExportRuns) {
  const SharedTree shared = app->analysis->tree;
  app->duplicates.criterion = DuplicateCriterion::name_size;
  start_duplicates_search(*app, *shared->read());
  dialogs.choose(home.path("relatorio.html"));
  execute_command(*app, toolkit, ExportReport{ReportFormat::Html});
  start_duplicates_search(*app, *shared->read());
  ASSERT_EQ(app->jobs.count<DuplicatesJob>(), 1u);
  ASSERT_EQ(app->jobs.count<ExportJob>(), 1u);
  ASSERT_EQ(app->jobs.count<RunningJob>(), 2u);

  const auto until = Clock::now() + 60s;
  while (!app->jobs.empty() && Clock::now() < until) app->jobs.step(*app, toolkit);
  ASSERT_TRUE(app->jobs.empty()) << "a job did not end in 60 s";
  EXPECT_TRUE(app->duplicates.result);
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->title, "Exportação concluída");
}

// Random runs of the window's commands that start, replace, step, stop and
// reset jobs of every kind that gives way. After each, every listed job is
// a live record, and a kind that gives way runs at most once.
TEST_F(ReaderJobsTest, RandomStartsAndDropsOfJobKindsKeepTheListWhole) {
  const testing::ScopedEnv runtime("XDG_RUNTIME_DIR", home.dir("execucao"));
  saved = home.path("antes.trwk");
  ASSERT_TRUE(write_index_file(built.tree, saved));
  app->duplicates.criterion = DuplicateCriterion::name_size;
  size_t exports = 0;
  enum Op { Duplicates, Find, Owners, Stats, Sort, Export, Load, PathList, Compare, Step, StopAll, Reset, kOps };
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    for (int n = 0; n < 60; ++n) {
      const auto op = static_cast<Op>(random() % kOps);
      SCOPED_TRACE(::testing::Message() << "step " << n << ", op " << op);
      dialogs.answers.clear();
      if (op <= Sort && app->analysis) {
        const SharedTree shared = app->analysis->tree;
        const auto locked = shared->read();
        if (op == Duplicates) start_duplicates_search(*app, *locked);
        if (op == Find) {
          CommandQueue queue;
          app->find.query = FindQuery{"*.txt", 0, 0, false, FindKind::Arquivos};
          run_find(*app, *locked, queue, now_unix_seconds());
        }
        if (op == Owners)
          start_owners_job(*app, *locked, [](const std::string&) { return std::optional<std::string>("ana"); });
        if (op == Stats) {
          app->views.folder_stats_cache = FolderStatsCache{};
          (void)cached_folder_stats(*app, *locked);
        }
        if (op == Sort)
          (void)update_detail_rows(*app, shared, *locked,
                                   DetailRowsKey{app->current, random() % 2 == 0, {kAscending, ListColumn::Nome}},
                                   false);
      }
      switch (op) {
        case Export:
          dialogs.choose(home.path("relatorio" + std::to_string(exports++) + ".html"));
          execute_command(*app, toolkit, ExportReport{ReportFormat::Html});
          break;
        case Load:
          dialogs.choose(saved);
          execute_command(*app, toolkit, LoadIndex{});
          break;
        case PathList:
          dialogs.choose(home.path("nenhuma-lista.txt"));  // missing: the job ends with its notice
          execute_command(*app, toolkit, ImportPathList{});
          break;
        case Compare:
          dialogs.choose(saved);
          execute_command(*app, toolkit, CompareWithSaved{});
          break;
        case Step:
          app->jobs.step(*app, toolkit);
          break;
        case StopAll:
          execute_command(*app, toolkit, Stop{});
          break;
        case Reset:
          reset_analysis_view(*app);
          break;
        default:
          break;
      }
      for (RunningJob* job : app->jobs.all<RunningJob>()) ASSERT_LT(static_cast<size_t>(job->kind()), kJobKindCount);
      EXPECT_LE(app->jobs.count<DuplicatesJob>(), 1u);
      EXPECT_LE(app->jobs.count<FindJob>(), 1u);
      EXPECT_LE(app->jobs.count<OwnersJob>(), 1u);
      EXPECT_LE(app->jobs.count<FolderStatsJob>(), 1u);
      EXPECT_LE(app->jobs.count<DetailSortJob>(), 1u);
      EXPECT_LE(app->jobs.count<LoadJob>(), 1u);
      EXPECT_LE(app->jobs.count<PathListJob>(), 1u);
      EXPECT_LE(app->jobs.count<ComparisonJob>(), 1u);
    }
  }
  // Every job ends: Stop drops what it can, the exports and a sort run out.
  execute_command(*app, toolkit, Stop{});
  testing::finish_exports(*app);
  const auto until = Clock::now() + 60s;
  while (app->jobs.count<RunningJob>() > app->jobs.count<DetailSortJob>() && Clock::now() < until)
    app->jobs.step(*app, toolkit);
  EXPECT_EQ(app->jobs.count<RunningJob>(), app->jobs.count<DetailSortJob>());
  app->jobs.drop<DetailSortJob>();
  EXPECT_TRUE(app->jobs.empty());
}

// [SECTION] A save and the exports write their files with no lock held

// A file system whose writes (or replacements of a file, or hand-overs of
// a file to the desktop) wait until the test lets them go.
struct HeldWrites {
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool writing = false;
  static inline bool released = false;
  static void reset() {
    std::lock_guard lock(mutex);
    writing = released = false;
  }
  static void hold() {
    std::unique_lock lock(mutex);
    writing = true;
    changed.notify_all();
    changed.wait_for(lock, 20s, [] { return released; });
  }
  // Whether the writer came to its write, waiting 20 s at most.
  static bool wait_for_writing() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, [] { return writing; });
  }
  static void release() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
  }
  static ssize_t write(int fd, const void* data, size_t n) {
    hold();
    return ::write(fd, data, n);
  }
  static int rename(const char* from, const char* to) {
    hold();
    return ::rename(from, to);
  }
  static Result<Ok, std::string> open(std::string_view) {
    hold();
    return Ok{};
  }
};

TEST(SaveJobTest, TheFileIsWrittenWithNoLockOnTheAnalysis) {
  testing::TempTree d;
  const SharedTree tree = make_shared_tree(testing::build_tree({{"a/x", 10}, {"b/y", 20}}).tree);
  HeldWrites::reset();
  FileOps ops = system_file_ops();
  ops.write = HeldWrites::write;
  auto [sender, receiver] = make_channel<SaveMessage>();
  const std::atomic<bool> cancel{false};
  std::thread job([&, sender = std::move(sender)] {
    run_save_job(testing::AccessFor(tree), d.path("salva.trwk"), cancel, sender, RepaintHandle{}, ops);
  });
  const bool writing = HeldWrites::wait_for_writing();
  // While the bytes go to the disk, the window may change the analysis.
  const bool free = writing && tree->try_write().has_value();
  HeldWrites::release();
  job.join();
  EXPECT_TRUE(writing) << "the save never wrote";
  EXPECT_TRUE(free) << "the save held the analysis's lock while it wrote";
  const std::optional<SaveMessage> saved = receiver.try_receive();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(*saved);
  auto back = read_index_file(d.path("salva.trwk"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(0), 30u);
}

// Each report format, the list of chosen items, the printable page and
// the e-mail draft: the file is replaced (the page and the draft handed to
// the desktop) while the window takes the analysis's write lock.
TEST_F(ReaderJobsTest, EveryExportWritesItsFileWithNoLockOnTheAnalysis) {
  const testing::ScopedEnv runtime("XDG_RUNTIME_DIR", home.dir("execucao"));
  FileOps ops = system_file_ops();
  ops.rename = HeldWrites::rename;
  app->file_ops = &ops;
  static constexpr CommandOps kHeldOpen{nullptr, HeldWrites::open, nullptr};
  app->command_ops = &kHeldOpen;
  std::vector<NodeId> every;
  for (const auto& [path, id] : built.ids) every.push_back(id);
  struct Case {
    std::string what;
    std::string file;  // chosen in the dialog; none for the page and the draft
    Command command;
  };
  std::vector<Case> cases;
  for (size_t f = 0; f < kReportFormatCount; ++f) {
    const auto format = static_cast<ReportFormat>(f);
    const std::string extension = report_extension(format);
    cases.push_back({extension, home.path("relatorio" + std::to_string(f) + "." + extension), ExportReport{format}});
  }
  cases.push_back({"lista", home.path("lista.csv"), ExportListCsv{every}});
  cases.push_back({"página de impressão", {}, PrintReport{}});
  cases.push_back({"rascunho de e-mail", {}, EmailDraft{}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeldWrites::reset();
    app->notice.reset();
    if (!c.file.empty()) dialogs.choose(c.file);
    execute_command(*app, toolkit, c.command);
    const bool writing = HeldWrites::wait_for_writing();
    const bool free = writing && app->analysis->tree->try_write().has_value();
    HeldWrites::release();
    const auto until = Clock::now() + 20s;
    while (!app->jobs.empty() && Clock::now() < until) {
      std::this_thread::sleep_for(1ms);
      app->jobs.step(*app, toolkit);
    }
    ASSERT_TRUE(app->jobs.empty()) << "the export did not end in 20 s";
    EXPECT_TRUE(writing) << "the export never wrote";
    EXPECT_TRUE(free) << "the export held the analysis's lock while it wrote";
    if (!c.file.empty()) {
      ASSERT_TRUE(app->notice);
      EXPECT_EQ(app->notice->title, "Exportação concluída") << app->notice->text;
      EXPECT_TRUE(std::filesystem::exists(c.file));
    }
  }
}

// Esc (Stop) while the file the user asked for is being written, its
// writes slowed: nothing offers to stop it, it is written whole, and its
// notice comes. Whole: as an export in one call writes it, or a saved
// analysis that reads back.
TEST_F(ReaderJobsTest, EscWhileAFileIsWrittenLetsItFinishAndSaySo) {
  const testing::ScopedEnv runtime("XDG_RUNTIME_DIR", home.dir("execucao"));
  FileOps ops = system_file_ops();
  ops.write = HeldWrites::write;
  app->file_ops = &ops;
  std::vector<NodeId> every;
  for (const auto& [path, id] : built.ids) every.push_back(id);
  {
    const auto tree = app->analysis->tree->read();
    ASSERT_TRUE(export_folder_report(*tree, 0, ReportFormat::Html, app->prefs, app->tree_view.expanded_folders,
                                     home.path("direto.html")));
    ASSERT_TRUE(export_tree_csv(*tree, every, home.path("direto.csv")));
  }
  struct Case {
    std::string what;
    std::string file;  // chosen in the dialog; none for the draft
    Command command;
    std::string title;
    std::string same_as;  // the file written in one call, for an export
  };
  const Case cases[] = {
      {"análise", home.path("analise.trwk"), SaveIndex{}, "Análise salva", ""},
      {"relatório", home.path("relatorio.html"), ExportReport{ReportFormat::Html}, "Exportação concluída",
       home.path("direto.html")},
      {"lista", home.path("lista.csv"), ExportListCsv{every}, "Exportação concluída", home.path("direto.csv")},
      {"rascunho de e-mail", "", EmailDraft{}, "Rascunho criado", ""},
  };
  const auto contents = [](const std::string& path) {
    auto bytes = read_whole_file(path, 64 << 20);
    return bytes ? *bytes : std::string("(ilegível)");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeldWrites::reset();
    app->notice.reset();
    app->notice_queue.clear();
    if (!c.file.empty()) {
      ASSERT_TRUE(write_file_atomically(c.file, "anterior"));
      dialogs.choose(c.file);
    }
    execute_command(*app, toolkit, c.command);
    ASSERT_TRUE(HeldWrites::wait_for_writing()) << "the file was never written";
    EXPECT_FALSE(can_run(*app, nullptr, Command{Stop{}})) << "Parar is offered for a file being written";
    execute_command(*app, toolkit, Stop{});
    app->jobs.step(*app, toolkit);
    HeldWrites::release();
    const auto until = Clock::now() + 20s;
    while (!app->jobs.empty() && Clock::now() < until) {
      std::this_thread::sleep_for(1ms);
      app->jobs.step(*app, toolkit);
    }
    ASSERT_TRUE(app->jobs.empty()) << "the writing did not end in 20 s";
    EXPECT_EQ(app->notice ? app->notice->title : "(nenhum)", c.title) << (app->notice ? app->notice->text : "");
    EXPECT_TRUE(app->notice_queue.empty());
    if (c.command.index() == Command{SaveIndex{}}.index()) {
      auto saved = read_index_file(c.file);
      EXPECT_TRUE(saved.ok()) << io_error_description(saved.error());
      EXPECT_EQ(saved ? saved->node_count() : 0, built.tree.node_count());
    } else if (!c.same_as.empty()) {
      EXPECT_TRUE(contents(c.file) == contents(c.same_as)) << "not as the export in one call writes it";
    }
  }
}

// [SECTION] The close tells a job it waits for to stop in time

// A disk that takes a save's bytes only once the job is told to stop; it
// notes whether that came before the close's deadline.
struct StuckWrites {
  static inline const std::atomic<bool>* cancel = nullptr;  // the job's own, set on its thread
  static inline Clock::time_point deadline;
  static inline std::atomic<int> told_in_time{-1};  // -1: never told
  static ssize_t write(int fd, const void* data, size_t n) {
    const auto until = Clock::now() + 20s;
    while (!cancel->load() && Clock::now() < until) std::this_thread::sleep_for(1ms);
    int never = -1;
    told_in_time.compare_exchange_strong(never, cancel->load() && Clock::now() < deadline ? 1 : 0);
    return ::write(fd, data, n);
  }
};

// A save that cannot finish is told to stop while time is left to remove
// its temporary file: when the close returns, the job has ended and the
// folder holds no file, whole or half-written. (The analysis takes several
// writes, so the save is cut short between two of them.)
TEST(CloseTest, ASaveThatCannotFinishIsToldToStopBeforeTheDeadlineAndLeavesNoFile) {
  testing::TempTree d;
  const std::string folder = d.dir("destino");
  const std::string file = folder + "/salva.trwk";
  AppState state;
  std::vector<testing::Item> items;
  for (int i = 0; i < 5000; ++i) items.push_back({"pasta/arquivo-" + std::to_string(i), 10});
  state.analysis = testing::open_tree(testing::build_tree(items).tree);
  FileOps ops = system_file_ops();
  ops.write = StuckWrites::write;
  StuckWrites::told_in_time = -1;
  StuckWrites::deadline = Clock::now() + 4s;
  std::optional<JobHandle<SaveMessage>> handle = start_tree_job<SaveMessage>(
      job_rules(JobKind::Save).thread_name, state.analysis->tree, new_cancel_flag(), RepaintHandle{},
      [&ops, file](TreeAccess& access, const std::atomic<bool>& cancel, const Sender<SaveMessage>& sender) {
        StuckWrites::cancel = &cancel;
        run_save_job(access, file, cancel, sender, RepaintHandle{}, ops);
      });
  ASSERT_TRUE(handle);
  const JobEnd end = handle->thread.end();
  state.jobs.add(std::make_unique<SaveJob>(std::move(*handle), file));
  EXPECT_FALSE(state.jobs.close(StuckWrites::deadline)) << "the save could not finish";
  const bool ended = end.wait_until(Clock::now());
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
  EXPECT_EQ(StuckWrites::told_in_time.load(), 1) << "told at the deadline, or never";
  EXPECT_TRUE(ended) << "the save still ran when the close returned";
  EXPECT_EQ(left, std::vector<std::string>{}) << "a temporary or half-written file was left";
  EXPECT_TRUE(end.wait_until(Clock::now() + 20s));
}

// A disk whose writes never end: each waits until the process does (60 s
// at most), after saying that a writer came to it.
struct EndlessWrites {
  static inline std::mutex mutex;
  static inline std::condition_variable came;
  static inline bool writing = false;
  static ssize_t write(int fd, const void* data, size_t n) {
    {
      std::lock_guard lock(mutex);
      writing = true;
    }
    came.notify_all();
    std::this_thread::sleep_for(60s);
    return ::write(fd, data, n);
  }
  // Whether a writer came to its first write, waiting 20 s at most.
  static bool wait_for_writing() {
    std::unique_lock lock(mutex);
    return came.wait_for(lock, 20s, [] { return writing; });
  }
};

// The names in a folder and below it.
std::vector<std::string> names_below(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(std::filesystem::relative(e.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// The window closes while a file is written whose every write blocks past
// the close's limit: a saved analysis, a report, a list (which the close
// waits for) and an e-mail draft (which it drops). The close keeps to its
// limit, and once the process has ended under the writer, still in its
// write, the folder holds the earlier file of that name as it was, and no
// temporary file; a file the user chose is named, the window being gone,
// on the standard error stream as not written.
class CloseWritesTest : public testing::UiTest {};

TEST_F(CloseWritesTest, AFileWhoseWritesBlockPastTheCloseLeavesNoTemporaryAndTheEarlierFileAsItWas) {
  const std::string runtime = home.dir("execucao");
  const testing::ScopedEnv private_folder("XDG_RUNTIME_DIR", runtime);
  home.dir("execucao/Tarnwick");  // the program's private folder, where the draft goes
  const testing::BuiltTree built = testing::build_tree({{"a/x.txt", 10}, {"b/y.txt", 20}, {"c.txt", 3}});
  std::vector<NodeId> every;
  for (const auto& [path, id] : built.ids) every.push_back(id);
  struct Case {
    std::string what;
    std::string folder;
    std::string file;  // chosen in the dialog; none for the draft
    Command command;
  };
  const Case cases[] = {
      {"análise", disk.dir("analise"), "analise.trwk", SaveIndex{}},
      {"relatório", disk.dir("relatorio"), "rel.html", ExportReport{ReportFormat::Html}},
      {"lista", disk.dir("lista"), "lista.csv", ExportListCsv{every}},
      {"rascunho de e-mail", runtime, "", EmailDraft{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.file.empty())
      disk.file(std::filesystem::relative(c.folder + "/" + c.file, disk.root()).string(), "anterior");
    const std::vector<std::string> before = names_below(c.folder);
    const std::string said = home.path("erros.txt");
    // The close runs in a process of its own, which ends when the close
    // returns, as the program does.
    const std::string closed = testing::run_in_child(
        [&] {
          const int errors = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
          if (errors < 0 || ::dup2(errors, STDERR_FILENO) < 0) return std::string("no error stream");
          AppState state;
          Toolkit toolkit;
          testing::FakeFileDialogs dialogs;
          toolkit.file_dialogs = &dialogs;
          state.analysis = testing::open_tree(built.tree.copy());
          FileOps endless = system_file_ops();
          endless.write = EndlessWrites::write;
          state.file_ops = &endless;
          if (!c.file.empty()) dialogs.choose(c.folder + "/" + c.file);
          execute_command(state, toolkit, c.command);
          if (!EndlessWrites::wait_for_writing()) return std::string("nothing was written");
          const auto start = Clock::now();
          finish_work_at_close(state, start + 300ms);
          return Clock::now() - start < 5s ? std::string("closed") : std::string("the close went past its limit");
        },
        {.wait_limit = 60s, .what = "a close during a write that never ends"});
    EXPECT_EQ(closed, "closed");
    auto errors = read_whole_file(said, 1 << 16);
    const std::string chosen = c.file.empty() ? "" : c.folder + "/" + c.file;
    EXPECT_EQ(errors.ok() ? *errors : "(ilegível)",
              chosen.empty() ? "" : "Tarnwick: " + unwritten_at_close_text(chosen) + "\n");
    EXPECT_EQ(names_below(c.folder), before) << "a temporary file was left";
    if (!c.file.empty()) {
      auto earlier = read_whole_file(c.folder + "/" + c.file, 64);
      EXPECT_EQ(earlier.ok() ? *earlier : "(ilegível)", "anterior");
    }
  }
}

// A logout, a closed terminal or Ctrl+C while a save's writes block: the
// process ends promptly by that signal, and as the close would leave it,
// the folder holds the earlier file as it was and no temporary file.
TEST_F(CloseWritesTest, ASignalDuringABlockedSaveEndsTheProcessAndLeavesNoTemporary) {
  disk.file("analisada/a.txt", "conteúdo");
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(::strsignal(signal));
    const std::string folder = home.dir("salvas-" + std::to_string(signal));
    const std::string file = folder + "/analise.trwk";
    ASSERT_TRUE(write_file_atomically(file, "anterior"));
    testing::BackgroundProgram probe({SIGNAL_PROBE, disk.path("analisada"), file});
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.read_line(), "gravando") << probe.errors();
    EXPECT_EQ(names_below(folder).size(), 2u) << "the temporary file is being written";
    ASSERT_EQ(::kill(probe.pid(), signal), 0);
    const std::optional<testing::ProgramEnd> end = probe.wait_for(20s);
    ASSERT_TRUE(end) << "the process did not end";
    EXPECT_EQ(end->signal, signal) << "status " << end->status;
    EXPECT_EQ(names_below(folder), std::vector<std::string>{"analise.trwk"}) << "a temporary file was left";
    auto earlier = read_whole_file(file, 64);
    EXPECT_EQ(earlier.ok() ? *earlier : "(ilegível)", "anterior");
  }
}

// [SECTION] A large request to the trash is checked off the window's thread

class TrashCheckTest : public testing::UiTest {
 protected:
  TrashCheckTest() : built(testing::build_tree({})) {
    make_app();
    app->show_first_steps = false;
    std::vector<testing::Item> items;
    for (size_t i = 0; i < kTrashCheckJobFromItems; ++i) items.push_back({"pasta/f" + std::to_string(i), 1});
    built = testing::build_tree(items, home.dir("analisada"));
    app->analysis = testing::open_tree(built.tree.copy());
    app->roots = {built.tree.root_path()};
    app->scan_end_handled = true;
  }
  std::vector<NodeId> files() const {
    std::vector<NodeId> ids;
    for (const auto& [path, id] : built.ids)
      if (path.starts_with("pasta/f")) ids.push_back(id);
    return ids;
  }
  // The job steps until the checks have ended, at most 20 s.
  void until_checked() {
    const auto until = Clock::now() + 20s;
    while (app->jobs.running(JobKind::TrashCheck) && Clock::now() < until) {
      std::this_thread::sleep_for(1ms);
      app->jobs.step(*app, toolkit);
    }
    ASSERT_FALSE(app->jobs.running(JobKind::TrashCheck)) << "the checks did not end in 20 s";
  }
  testing::BuiltTree built;
};

TEST_F(TrashCheckTest, TheConfirmationOpensWhenTheJobHasCheckedTheRequest) {
  std::vector<NodeId> asked = files();
  asked.push_back(asked.front());      // twice: listed once
  asked.push_back(built.id("pasta"));  // the folder: its files are not listed apart from it
  remove_node(*app->analysis->tree->write(), asked[1]);
  execute_command(*app, toolkit, MoveToRecycleBin{asked});
  EXPECT_TRUE(app->jobs.running(JobKind::TrashCheck));
  EXPECT_FALSE(app->recycle_confirmation) << "nothing checked in the command's frame";
  until_checked();
  ASSERT_TRUE(app->recycle_confirmation);
  EXPECT_EQ(*app->recycle_confirmation, (std::vector<NodeId>{built.id("pasta")}));
  ASSERT_TRUE(app->recycle_confirmation_memo);
  EXPECT_EQ(app->recycle_confirmation_memo->view.total, kTrashCheckJobFromItems - 1);
  EXPECT_FALSE(app->notice);
}

TEST_F(TrashCheckTest, ARefusedRequestSaysWhyAndEscDropsAChecking) {
  std::vector<NodeId> asked = files();
  asked.push_back(0);  // the analysed folder itself
  execute_command(*app, toolkit, MoveToRecycleBin{asked});
  until_checked();
  EXPECT_FALSE(app->recycle_confirmation);
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->title, "Item protegido");

  app->notice.reset();
  execute_command(*app, toolkit, MoveToRecycleBin{files()});
  ASSERT_TRUE(app->jobs.running(JobKind::TrashCheck));
  const JobEnd end = app->jobs.find<TrashCheckJob>()->thread().end();
  execute_command(*app, toolkit, Stop{});
  EXPECT_FALSE(app->jobs.running(JobKind::TrashCheck));
  ASSERT_TRUE(end.wait_until(Clock::now() + 20s));
  app->jobs.step(*app, toolkit);
  EXPECT_FALSE(app->recycle_confirmation) << "a stopped check opens nothing";
}

}  // namespace
}  // namespace tarnwick
