// The command executor: navigation, the trash request filter, refreshes,
// stop, tasks and quick search, the enabled test, ids of an analysis that
// was replaced in the same frame, and notices raised together.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/tree_builder.h"
#include "ui/commands/commands.h"
#include "ui/dialogs/dialog_windows.h"
#include "ui/jobs/hand_off_job.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/owners_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::BuiltTree;
using testing::FakeFileDialogs;
using testing::open_tree;
using testing::UiTest;

// a/a1/x.txt, a/y.bin, b/, f.txt and a link "l".
BuiltTree sample() {
  return build_tree({{"a/a1/x.txt", 10}, {"a/y.bin", 20}, {"b/"}, {"f.txt", 5}, {"l", 0, 0, UINT64_MAX, 0, 0, kFolder | kLink}});
}

// Relaunches and file-manager calls, recorded.
struct FakeOps {
  // Static so that they are shared by every ExecTest in the run; the fixture's constructor clears
  // them, and the admin-restart table also clears them before each of its cases.
  static inline std::vector<std::vector<std::string>> relaunched;
  static inline std::vector<std::string> shown, opened;
  static inline bool relaunch_ok = true;
  // When set, show and open both fail with this text, but only after recording the path. The
  // recorded lists therefore include refused hand-overs too.
  static inline std::optional<std::string> desktop_refuses;  // the hand-overs fail with this text
  static void reset() {
    relaunched.clear();
    shown.clear();
    opened.clear();
    relaunch_ok = true;
    desktop_refuses.reset();
  }
  // Records the path first, so a test can check which items reached the desktop even when the call
  // then fails.
  static Result<Ok, std::string> show(std::string_view p) {
    shown.emplace_back(p);
    if (desktop_refuses) return Failure{*desktop_refuses};
    return Ok{};
  }
  static Result<Ok, std::string> open(std::string_view p) {
    opened.emplace_back(p);
    if (desktop_refuses) return Failure{*desktop_refuses};
    return Ok{};
  }
  // The arguments are recorded whether or not the relaunch succeeds. The failure text is the one
  // RestartAsAdminPassesTheRootBytes expects to see in the notice.
  static Result<Ok, std::string> relaunch(const std::vector<std::string>& args) {
    relaunched.push_back(args);
    if (relaunch_ok) return Ok{};
    return Failure{std::string("A permissão de administrador não foi concedida.")};
  }
};
// Built from static members, so the table holds no object. It lives for the whole program, so any
// AppState made by fresh() can point at it.
const CommandOps kFakeOps{FakeOps::show, FakeOps::open, FakeOps::relaunch};

class ExecTest : public UiTest {
 protected:
  // Clears the recordings left by an earlier test. It then points the state at the fake desktop
  // calls and the toolkit at the fake file chooser.
  ExecTest() {
    FakeOps::reset();
    st->command_ops = &kFakeOps;
    toolkit.file_dialogs = &dialogs;
  }
  // Opens the sample as a finished analysis of one root.
  void open_sample(bool done = true) {
    // The ids map is copied out before the tree is moved into the analysis. After that, id() is
    // the only way to name nodes by path.
    BuiltTree built = sample();
    ids = built.ids;
    st->analysis = open_tree(std::move(built.tree), done);
    // One root, matching the "/r" prefix the builder gives every path; the trash and restart cases
    // override it.
    st->roots = {"/r"};
  }
  template <class... C>
  void run(C&&... commands) {
    // The fold pushes the commands in argument order into one queue, so they run in a single
    // execute_commands call, the way commands raised in one frame do.
    CommandQueue queue;
    (queue.push_back(Command(std::forward<C>(commands))), ...);
    execute_commands(*st, toolkit, queue);
    // Items handed to the desktop are handed on threads of their own: their
    // answers are taken by the job step, as a frame takes them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Steps the jobs until no hand-off remains, or until 20 s pass. This way, a notice from a
    // refused show or open is in the state when run returns.
    while (st->jobs.find<DesktopHandOff>() && std::chrono::steady_clock::now() < until) {
      st->jobs.step(*st, toolkit);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Inside a void helper, the ASSERT ends only this call; the test itself goes on and reports
    // the failure.
    ASSERT_TRUE(!st->jobs.find<DesktopHandOff>()) << "a hand-off still runs after 20 s";
  }
  // A state of its own for each case of a table.
  void fresh() {
    // The old AppState is destroyed here. command_ops must be set again, but toolkit.file_dialogs
    // and the fake dialog's call log survive, because they belong to the fixture.
    holder = std::make_unique<AppState>();
    st = holder.get();
    st->command_ops = &kFakeOps;
  }
  // Removes under the tree's write lock, leaving the id unused so that later commands meet a
  // removed node.
  void remove(NodeId id) { remove_node(*st->analysis->tree->write(), id); }
  // ids.at throws on a name the sample lacks. The empty name is the root, so "nav:" navigates to
  // the root.
  NodeId id(const std::string& path) const { return ids.at(path); }
  bool can(const Command& c) {
    // The read lock is held until can_run returns. With no analysis, the tree passed is null.
    const auto locked = st->analysis ? std::optional(st->analysis->tree->read()) : std::nullopt;
    return can_run(*st, locked ? &**locked : nullptr, c);
  }

  // holder is declared before st, so st is initialised from the object holder already owns.
  std::unique_ptr<AppState> holder = std::make_unique<AppState>();
  AppState* st = holder.get();
  FakeFileDialogs dialogs;
  std::map<std::string, NodeId> ids;
};

// [SECTION] Navigation

TEST_F(ExecTest, NavigationSequences) {
  struct Case {
    const char* what;
    // "nav1:" navigates in mode 1, the file-group row; "dead" names a removed file, and "beyond"
    // names an id past the tree's end.
    std::vector<std::string> steps;  // "nav:a", "nav1:a", "back", "fwd", "up", "nav:<dead>"
    std::string current;
    uint8_t mode;
    std::vector<std::string> back, forward, selection;
  };
  // Each row gives the final current folder, mode, back and forward stacks, and selection, all as
  // sample paths where "" is the root.
  const std::vector<Case> cases{
      {"navigate", {"nav:a"}, "a", 0, {""}, {}, {"a"}},
      {"the current folder only re-selects", {"nav:a", "nav:a"}, "a", 0, {""}, {}, {"a"}},
      {"the root is never selected", {"nav:"}, "", 0, {}, {}, {}},
      {"the file-group row selects nothing", {"nav1:a"}, "a", 1, {""}, {}, {}},
      {"back twice, forward once", {"nav:a", "nav:a/a1", "back", "back", "fwd"}, "a", 0, {""}, {"a/a1"}, {}},
      {"navigate after back empties forward", {"nav:a", "back", "nav:b"}, "b", 0, {""}, {}, {"b"}},
      {"up at the root", {"up"}, "", 0, {}, {}, {}},
      {"up to the root selects nothing", {"nav:a", "up"}, "", 0, {"", "a"}, {}, {}},
      {"up from a sub-folder", {"nav:a/a1", "up"}, "a", 0, {"", "a/a1"}, {}, {"a"}},
      {"a removed node", {"nav:b", "nav:dead"}, "b", 0, {""}, {}, {"b"}},
      {"an id beyond the tree", {"nav:b", "nav:beyond"}, "b", 0, {""}, {}, {"b"}},
  };
  for (const Case& c : cases) {
    // Each case starts from a new state and a new sample with a/y.bin removed, so history from one
    // row cannot leak into the next.
    fresh();
    open_sample();
    remove(id("a/y.bin"));
    ids["dead"] = id("a/y.bin");
    // 9999 is far beyond the few nodes the sample builds, so it names no node at all.
    ids["beyond"] = 9999;
    for (const std::string& step : c.steps) {
      if (step == "back") run(Back{});
      else if (step == "fwd") run(Forward{});
      else if (step == "up") run(Up{});
      else if (step.starts_with("nav1:")) run(Navigate{id(step.substr(5)), 1});
      else run(Navigate{id(step.substr(4)), 0});
    }
    auto to_ids = [&](const std::vector<std::string>& names) {
      std::vector<NodeId> out;
      for (const auto& n : names) out.push_back(id(n));
      return out;
    };
    EXPECT_EQ(st->current, id(c.current)) << c.what;
    EXPECT_EQ(st->current_mode, c.mode) << c.what;
    EXPECT_EQ(st->back_stack, to_ids(c.back)) << c.what;
    EXPECT_EQ(st->forward_stack, to_ids(c.forward)) << c.what;
    const auto sel = to_ids(c.selection);
    EXPECT_EQ(st->selection, std::unordered_set<NodeId>(sel.begin(), sel.end())) << c.what;
    // Every step that moved pointed the folder tree at the new folder.
    const std::optional<NodeId> reveal = c.steps == std::vector<std::string>{"up"} ? std::nullopt
                                                                                 : std::optional(st->current);
    EXPECT_EQ(st->tree_view.reveal, reveal) << c.what;
  }
}

TEST_F(ExecTest, NodeIdsOfAReplacedAnalysisAreDroppedForTheRestOfTheFrame) {
  disk.file("um/dois/tres.txt", "abc");
  disk.file("quatro.txt", "x");
  make_app();
  app->command_ops = &kFakeOps;
  CommandQueue queue;
  // Analyze replaces the analysis in the middle of this queue. The numeric ids after it were taken
  // for the old tree, so the executor must drop them rather than apply them to the new one.
  queue.push_back(Analyze{disk.root()});
  queue.push_back(Navigate{3, 0});
  queue.push_back(RefreshFolder{1});
  queue.push_back(ShowInExplorer{2});
  // A command that names no node is unaffected and still raises its notice in the same frame.
  queue.push_back(ShowMessage{"Título", "ainda chega"});
  execute_commands(*app, toolkit, queue);
  EXPECT_TRUE(queue.empty());
  ASSERT_TRUE(app->analysis);
  // The new scan must finish before the checks, because the ids and the tree are read from it.
  wait_for_scan();
  EXPECT_EQ(app->current, 0u);
  EXPECT_TRUE(app->back_stack.empty());
  EXPECT_TRUE(app->refresh_queue.empty());
  EXPECT_TRUE(FakeOps::shown.empty());
  EXPECT_EQ(app->notice, (Notice{"Título", "ainda chega"}));

  // In a later frame the ids name the new analysis's nodes again.
  queue.push_back(Navigate{1, 0});
  execute_commands(*app, toolkit, queue);
  EXPECT_EQ(app->current, 1u);
  frame();
  // An empty report from check_tree means the tree passed its consistency checks after the
  // navigation and a frame.
  EXPECT_EQ(check_tree(*app->analysis->tree->read()), "");
}

// [SECTION] Items

TEST_F(ExecTest, TrashRequestFilter) {
  struct Case {
    const char* what;
    std::vector<std::string> ids;
    std::optional<Notice> notice;
    // These are the ids expected in the confirmation, in order; an empty list means no
    // confirmation should open at all.
    std::vector<std::string> confirmation;  // empty: none opened
    // scanning opens the sample unfinished; loaded marks it as read from an index file; two_roots
    // gives it two roots; recycling_a marks folder a as already moving.
    bool scanning = false, loaded = false, two_roots = false, recycling_a = false;
  };
  const Notice waiting{"Aguarde", "Pare ou espere a varredura terminar antes de excluir."};
  const Notice loaded{"Análise carregada de arquivo",
                      "Ela mostra o passado. Use \"Atualizar análise\" (F5) antes de excluir qualquer item."};
  const auto protected_item = [](const std::string& path) {
    return Notice{"Item protegido",
                  "A pasta analisada, raízes de unidades, pastas do sistema, as pastas da Lixeira e a sua pasta "
                  "pessoal não podem ser excluídas por aqui:\n" +
                      path};
  };
  const Notice link{"Atalho ou junção",
                    "Atalhos simbólicos e junções não são excluídos por aqui. Use o gerenciador de arquivos."};
  const std::vector<Case> cases{
      {"a folder and one of its files: the folder only", {"a/y.bin", "a", "a"}, {}, {"a"}},
      {"sorted by id, duplicates gone", {"f.txt", "b", "f.txt"}, {}, {"b", "f.txt"}},
      {"removed ids are dropped", {"dead", "f.txt"}, {}, {"f.txt"}},
      {"being moved, or below one", {"a", "a/a1/x.txt", "b"}, {}, {"b"}, false, false, false, true},
      {"the analysed folder", {"f.txt", ""}, protected_item("/r"), {}},
      {"a root of several", {"b"}, protected_item("/r/b"), {}, false, false, true},
      {"a link", {"l", "f.txt"}, link, {}},
      {"nothing left", {"dead"}, {}, {}},
      {"during the scan, even an empty list", {}, waiting, {}, true},
      {"a loaded analysis", {"f.txt"}, loaded, {}, false, true},
  };
  for (const Case& c : cases) {
    fresh();
    open_sample(!c.scanning);
    remove(id("a/y.bin"));
    ids["dead"] = id("a/y.bin");
    // Setting a source index marks the analysis as loaded from a file, which triggers the "Análise
    // carregada" notice.
    if (c.loaded) st->source_index = "/x/analise.trwk";
    if (c.two_roots) st->roots = {"/r", "/s"};
    if (c.recycling_a) st->recycling_ids = {id("a")};
    std::vector<NodeId> list;
    for (const auto& n : c.ids) list.push_back(id(n));
    run(MoveToRecycleBin{list});
    EXPECT_EQ(st->notice, c.notice) << c.what;
    std::vector<NodeId> expected;
    for (const auto& n : c.confirmation) expected.push_back(id(n));
    // No confirmation is expected here, so there is no memo to check and the loop moves to the
    // next case.
    if (expected.empty()) {
      EXPECT_FALSE(st->recycle_confirmation) << c.what;
      continue;
    }
    EXPECT_EQ(st->recycle_confirmation, expected) << c.what;
    // The confirmation's list comes made with the request, as the dialog
    // would make it, and keyed so that the dialog takes it as it is.
    ASSERT_TRUE(st->recycle_confirmation_memo) << c.what;
    const RecycleConfirmationMemo& memo = *st->recycle_confirmation_memo;
    const auto locked = st->analysis->tree->read();
    // The view is rebuilt from scratch under the read lock so that it can be compared with the
    // memo stored by the request.
    const RecycleConfirmationView fresh = recycle_confirmation_view(&*locked, expected, st->recycling_ids);
    EXPECT_EQ(memo.view.ids, fresh.ids) << c.what;
    EXPECT_EQ(memo.view.total, fresh.total) << c.what;
    // The memo's key must be this tree, its current generation, the same ids and the same moving
    // set. When all match, the dialog reuses the view instead of rebuilding it.
    EXPECT_TRUE(memo.tree == &*locked && memo.generation == locked->generation() && memo.ids == expected &&
                memo.moving == st->recycling_ids)
        << c.what;
  }
}

// The trash takes any name the system allows, names that are not UTF-8
// too; what it cannot take (a name too long for its record) is refused
// before the confirmation, naming the item and the reason.
TEST_F(ExecTest, TheTrashRequestTakesWhatTheTrashTakes) {
  // The name is 246 bytes long, one more than the 245 the notice states the trash accepts.
  const std::string too_long(246, 'n');
  BuiltTree built =
      build_tree({{"bom.txt", 1}, {"nome-\xff.txt", 2}, {"a*b.txt", 3}, {"ponto.", 4}, {"espaço ", 5}, {too_long, 6}});
  st->analysis = open_tree(std::move(built.tree), true);
  st->roots = {"/r"};
  std::vector<NodeId> ids;
  // Items are looked up by their display names. For the non-UTF-8 name, that display form differs
  // from the raw bytes the node was built with.
  for (const char* name : {"bom.txt", "nome-\xEF\xBF\xBD.txt", "a*b.txt", "ponto.", "espaço "})  // display names
    ids.push_back(built.id(name));
  run(MoveToRecycleBin{ids});
  EXPECT_FALSE(st->notice);
  // The confirmation lists ids sorted ascending, so the expected list is sorted to match.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(st->recycle_confirmation, ids);

  st->recycle_confirmation.reset();
  // One unacceptable name refuses the whole request, including the five names just accepted, so no
  // confirmation opens.
  ids.push_back(built.id(too_long));
  run(MoveToRecycleBin{ids});
  EXPECT_EQ(st->notice,
            (Notice{"Exclusão não permitida",
                    "O nome deste item tem 246 bytes, mais que os 245 que a Lixeira aceita.\n/r/" + too_long}));
  EXPECT_FALSE(st->recycle_confirmation);
}

// An item whose path passes through a link, above the analysed folder or
// below it, is refused before the confirmation, named with the reason; the
// same items reached without a link are offered.
TEST_F(ExecTest, AnItemReachedThroughALinkIsRefusedBeforeTheConfirmation) {
  disk.file("real/pasta/a.txt", "a");
  disk.file("real/b.txt", "b");
  // "acima" is a link to the real folder above the analysed one, and "real/abaixo" is a link to a
  // folder inside it.
  disk.symlink("acima", disk.path("real"));
  disk.symlink("real/abaixo", disk.path("real/pasta"));
  struct Case {
    std::string root;
    std::string item;  // below the root
    bool refused;
  };
  // The first row reaches a.txt without any link. The others pass through a link either at the
  // root or below it, and each of those must be refused.
  const Case cases[] = {{disk.path("real"), "pasta/a.txt", false},
                        {disk.path("acima"), "pasta/a.txt", true},
                        {disk.path("acima"), "b.txt", true},
                        {disk.path("real"), "abaixo/a.txt", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " " + c.item);
    st->notice.reset();
    st->recycle_confirmation.reset();
    // The tree is built under the case's root so that node paths match the files on disk, which
    // the request checks for links.
    BuiltTree built = build_tree({{c.item, 1}}, c.root);
    const NodeId item = built.id(c.item);
    st->analysis = open_tree(std::move(built.tree), true);
    st->roots = {c.root};
    run(MoveToRecycleBin{{item}});
    if (c.refused) {
      EXPECT_EQ(st->notice,
                (Notice{"Exclusão não permitida", std::string(kThroughLinkText) + "\n" + c.root + "/" + c.item}));
      EXPECT_FALSE(st->recycle_confirmation);
    } else {
      EXPECT_FALSE(st->notice);
      EXPECT_EQ(st->recycle_confirmation, std::vector<NodeId>{item});
    }
  }
}

TEST_F(ExecTest, CopyShowAndOpenUseOnlyLiveNodes) {
  open_sample();
  remove(id("a/y.bin"));
  ImGui::SetClipboardText("antes");
  // The removed y.bin is skipped. The others are joined by newlines, in the order given.
  run(CopyPaths{{id("f.txt"), id("a/y.bin"), id("a/a1/x.txt")}});
  EXPECT_STREQ(ImGui::GetClipboardText(), "/r/f.txt\n/r/a/a1/x.txt");
  run(CopyPaths{{id("a/y.bin")}});
  // With only a removed id, the clipboard is still written, now with an empty text that replaces
  // "antes".
  EXPECT_STREQ(ImGui::GetClipboardText(), "");

  // A removed node and an id beyond the tree are both skipped. Only b is shown and only f.txt is
  // opened.
  run(ShowInExplorer{id("a/y.bin")}, ShowInExplorer{id("b")}, OpenItem{id("f.txt")}, OpenItem{12345});
  EXPECT_EQ(FakeOps::shown, (std::vector<std::string>{"/r/b"}));
  EXPECT_EQ(FakeOps::opened, (std::vector<std::string>{"/r/f.txt"}));
}

// An item whose path no desktop program can take gets a notice instead.
TEST_F(ExecTest, ShowAndOpenTellWhyTheDesktopDidNotTakeTheItem) {
  open_sample();
  FakeOps::desktop_refuses = "Nenhum programa da área de trabalho abriu o item. Ele está em:\n/r/f.txt";
  run(OpenItem{id("f.txt")});
  // Each kind of hand-over gets its own title, but both carry the desktop's text unchanged.
  EXPECT_EQ(st->notice, (Notice{"Não foi possível abrir", *FakeOps::desktop_refuses}));
  st->notice.reset();
  run(ShowInExplorer{id("f.txt")});
  EXPECT_EQ(st->notice, (Notice{"Não foi possível mostrar", *FakeOps::desktop_refuses}));
  EXPECT_EQ(FakeOps::opened, std::vector<std::string>{"/r/f.txt"});
  EXPECT_EQ(FakeOps::shown, std::vector<std::string>{"/r/f.txt"});
}

TEST_F(ExecTest, RefreshFolderQueuesOnceWithBothFlags) {
  open_sample();
  // A request already queued for b is merged with the new one, so it keeps its place at the front
  // and gains both flags.
  st->refresh_queue.push_back({id("b"), false, false});
  // The second request for a is merged into the first, and a file is not refreshed at all.
  run(RefreshFolder{id("a")}, RefreshFolder{id("b")}, RefreshFolder{id("a")}, RefreshFolder{id("f.txt")});
  EXPECT_EQ(st->refresh_queue, (std::deque<RefreshRequest>{{id("b"), true, true}, {id("a"), true, true}}));

  st->refresh_queue.clear();
  // A loaded analysis refuses a refresh, and so does one whose scan is still running (done is
  // false). Neither call adds to the queue.
  st->source_index = "/x/analise.trwk";
  run(RefreshFolder{id("a")});
  st->source_index.reset();
  st->analysis->control->done.store(false);
  run(RefreshFolder{id("a")});
  EXPECT_TRUE(st->refresh_queue.empty());
}

// [SECTION] Analysis control

TEST_F(ExecTest, StopLeavesMovesAndFinishedOwnersAlone) {
  open_sample(/*done=*/false);
  auto [move_sender, move_receiver] = make_channel<RecycleProgress>();
  st->jobs.add(testing::fed_move(std::move(move_receiver)));
  // A second move is queued behind the running one, so Stop has both a running move and a queued
  // one to leave alone.
  st->recycle_queue.push_back(RecycleRequest{{RecycleItem{"/r/b", id("b"), true}}, {}});
  auto refresh_control = std::make_shared<ScanControl>();
  auto [refresh_sender, refresh_receiver] = make_channel<RefreshResult>();
  st->jobs.add(testing::fed_refresh(std::move(refresh_receiver), RefreshRequest{1, true, true}, refresh_control));
  st->refresh_queue.push_back({2, true, false});
  // Holds an owners total that has already finished, which Stop must keep.
  st->users.owners.result = std::vector<OwnerTotal>{{"ana", 1, 1, 1}};
  EXPECT_TRUE(can(Stop{}));

  // Stop cancels the scan and the running refresh, drops that refresh job, and empties the refresh
  // queue. It leaves moves and the finished owners result as they are.
  run(Stop{});
  EXPECT_TRUE(st->analysis->control->cancel.load());
  EXPECT_TRUE(refresh_control->cancel.load());
  EXPECT_FALSE(st->jobs.find<RefreshJob>());
  EXPECT_TRUE(st->refresh_queue.empty());
  EXPECT_TRUE(st->jobs.find<RecycleJob>());
  EXPECT_EQ(st->recycle_queue.size(), 1u);
  EXPECT_TRUE(st->users.owners.result);

  // A running owners job, unlike a finished result, is cancelled and dropped by Stop.
  auto owners_cancel = std::make_shared<std::atomic<bool>>(false);
  auto [owners_sender, owners_receiver] = make_channel<std::vector<OwnerTotal>>();
  st->jobs.add(std::make_unique<OwnersJob>(testing::fed_job(std::move(owners_receiver), owners_cancel),
                                           std::make_shared<std::atomic<uint64_t>>(0), 1, 0));
  run(Stop{});
  EXPECT_TRUE(owners_cancel->load());
  EXPECT_FALSE(st->jobs.find<OwnersJob>());
}

TEST_F(ExecTest, PauseFlipsAndCloseIsRefusedDuringAMove) {
  open_sample(/*done=*/false);
  // Each TogglePause flips the scan's paused flag, so two calls bring it back.
  run(TogglePause{});
  EXPECT_TRUE(st->analysis->control->paused.load());
  run(TogglePause{});
  EXPECT_FALSE(st->analysis->control->paused.load());

  auto [sender, receiver] = make_channel<RecycleProgress>();
  st->jobs.add(testing::fed_move(std::move(receiver), {}));
  // Closing is refused while a move job exists: the analysis stays open and a notice says to wait.
  run(CloseAnalysis{});
  EXPECT_TRUE(st->analysis);
  EXPECT_EQ(st->notice, (Notice{"Aguarde", "Espere a movimentação para a Lixeira terminar."}));

  // With the move gone, closing cancels the scan, clears the target text, and bumps the view
  // generation by one. The roots are kept.
  st->jobs.drop<RecycleJob>();
  st->target_text = "/r";
  const auto control = st->analysis->control;
  const uint64_t generation = st->view_generation;
  run(CloseAnalysis{});
  EXPECT_FALSE(st->analysis);
  EXPECT_TRUE(control->cancel.load());
  EXPECT_EQ(st->target_text, "");
  EXPECT_EQ(st->view_generation, generation + 1);
  EXPECT_EQ(st->roots, (std::vector<std::string>{"/r"}));
}

TEST_F(ExecTest, RestartAsAdminPassesTheRootBytes) {
  struct Case {
    const char* what;
    std::vector<std::string> roots;
    bool loaded;
    std::vector<std::string> args;
  };
  // The byte 0xF3 is not valid UTF-8 on its own. The root must reach the relaunch byte for byte.
  const std::string odd = "/dados/rel\xf3rio";  // a Latin-1 name, not UTF-8
  // The root is passed only when there is exactly one root and the analysis was not loaded from a
  // file. Otherwise the relaunch gets the flag alone.
  const std::vector<Case> cases{
      {"one root, not UTF-8", {odd}, false, {"--elevado", odd}},
      {"two roots", {"/a", "/b"}, false, {"--elevado"}},
      {"loaded from a file", {"/a"}, true, {"--elevado"}},
  };
  for (const Case& c : cases) {
    FakeOps::reset();
    fresh();
    open_sample();
    st->roots = c.roots;
    if (c.loaded) st->source_index = "/x.trwk";
    // Window requests are cleared before each case, so the close flag checked afterwards comes
    // from this run only.
    toolkit.window = WindowRequests{};
    run(RestartAsAdmin{});
    EXPECT_EQ(FakeOps::relaunched, (std::vector<std::vector<std::string>>{c.args})) << c.what;
    EXPECT_TRUE(toolkit.window.close) << c.what;
  }
  // When the relaunch fails, the window is not closed and the failure text is shown under the
  // command's title.
  FakeOps::relaunch_ok = false;
  toolkit.window = WindowRequests{};
  run(RestartAsAdmin{});
  EXPECT_FALSE(toolkit.window.close);
  EXPECT_EQ(st->notice, (Notice{"Iniciar como administrador", "A permissão de administrador não foi concedida."}));
}

// [SECTION] The enabled test

TEST_F(ExecTest, CanRunAnswersForEveryVariant) {
  struct Case {
    const char* what;
    Command command;
    bool closed, scanning, finished;  // no analysis / scan running / scan done
  };
  // The ids come from a separate build of the same sample, so they are known before any state
  // exists. The table relies on open_sample producing the same ids.
  const BuiltTree probe = sample();
  const NodeId a = probe.id("a"), removed = probe.id("a/y.bin"), file = probe.id("f.txt");
  std::vector<Case> cases;
  auto add = [&](const char* what, Command c, bool closed, bool scanning, bool finished) {
    cases.push_back({what, std::move(c), closed, scanning, finished});
  };
  add("choose a folder", ChooseFolder{}, true, true, true);
  add("analyse a path", Analyze{"/x"}, true, true, true);
  add("analyse nothing (the start says why)", Analyze{""}, true, true, true);
  add("analyse again", AnalyzeAgain{}, false, true, true);
  add("stop", Stop{}, false, true, false);
  add("pause", TogglePause{}, false, true, false);
  add("close", CloseAnalysis{}, false, true, true);
  add("navigate", Navigate{a, 0}, false, true, true);
  add("navigate to a removed node", Navigate{removed, 0}, false, false, false);
  add("back with no history", Back{}, false, false, false);
  add("forward with no history", Forward{}, false, false, false);
  add("up at the root", Up{}, false, false, false);
  add("show", ShowInExplorer{a}, false, true, true);
  add("open beyond the tree", OpenItem{999}, false, false, false);
  add("copy", CopyPaths{{removed, a}}, false, true, true);
  add("copy removed only", CopyPaths{{removed}}, false, false, false);
  add("trash", MoveToRecycleBin{{a}}, false, true, true);
  add("refresh", RefreshFolder{a}, false, false, true);
  add("refresh a file", RefreshFolder{file}, false, false, false);
  add("export", ExportReport{ReportFormat::Pdf}, false, false, true);
  add("print", PrintReport{}, false, false, true);
  add("e-mail", EmailDraft{}, false, false, true);
  add("save index", SaveIndex{}, false, false, true);
  add("load index", LoadIndex{}, true, true, true);
  add("path list", ImportPathList{}, true, true, true);
  add("compare", CompareWithSaved{}, false, false, true);
  add("options", OpenOptions{18}, true, true, true);
  // The preceding row shows that page 18 is accepted in every situation, while page 19 is refused
  // in every situation.
  add("options page out of range", OpenOptions{19}, false, false, false);
  add("apply options", ApplyOptions{std::make_unique<Preferences>()}, true, true, true);
  add("apply nothing", ApplyOptions{}, false, false, false);
  add("export options", ExportOptionsFile{}, true, true, true);
  add("import options", ImportOptionsFile{}, true, true, true);
  add("defaults", RestoreDefaults{}, true, true, true);
  add("help", ShowHelp{}, true, true, true);
  add("exit", Exit{}, true, true, true);
  add("restart", RestartAsAdmin{}, true, true, true);
  add("CSV list", ExportListCsv{{a}}, false, false, true);
  add("quick search", QuickSearch{"x"}, true, true, true);
  add("expand", ExpandToLevel{2}, false, true, true);
  add("view", SelectView{ViewTab::Buscar}, true, true, true);
  add("task 7", RunTask{7}, true, true, true);
  // Task 7 is accepted everywhere, while task 8 is refused everywhere.
  add("task 8", RunTask{8}, false, false, false);
  add("message", ShowMessage{"a", "b"}, true, true, true);
  for (const Case& c : cases) {
    // Situation 0 has no analysis, 1 has a scan still running, and 2 has a finished scan. Both
    // open situations remove a/y.bin, so the "removed" rows meet a removed node.
    for (int situation = 0; situation < 3; ++situation) {
      fresh();
      if (situation > 0) {
        open_sample(situation == 2);
        remove(id("a/y.bin"));
      }
      // The expected answer is taken from the row's column for this situation.
      const bool expected = situation == 0 ? c.closed : situation == 1 ? c.scanning : c.finished;
      EXPECT_EQ(can(c.command), expected) << c.what << " in situation " << situation;
    }
  }

  open_sample();
  // After one navigation there is history to go back through and a parent to go up to.
  run(Navigate{id("a"), 0});
  EXPECT_TRUE(can(Back{}));
  EXPECT_TRUE(can(Up{}));
  // An already elevated session cannot ask to be restarted as administrator.
  st->elevated = true;
  EXPECT_FALSE(can(RestartAsAdmin{}));
}

// [SECTION] Tasks and quick search

TEST_F(ExecTest, TasksSetTheViewOrTheFind) {
  struct Case {
    uint8_t task;
    ViewTab view;
    std::string text;
    double min_mb;
    uint64_t days;
  };
  // Tasks 0 to 4 only switch the view. Task 5 searches files unchanged for 1095 days, task 6
  // searches files of at least 100 MB, and task 7 searches the given name patterns.
  const std::vector<Case> cases{
      {0, ViewTab::Detalhes, "", 0, 0},   {1, ViewTab::Maiores, "", 0, 0},
      {2, ViewTab::Extensoes, "", 0, 0},  {3, ViewTab::Usuarios, "", 0, 0},
      {4, ViewTab::Duplicados, "", 0, 0}, {5, ViewTab::Buscar, "", 0, 1095},
      {6, ViewTab::Buscar, "", 100, 0},   {7, ViewTab::Buscar, "*.tmp;*.temp;~$*;*.bak;*.dmp", 0, 0},
  };
  for (const Case& c : cases) {
    fresh();
    open_sample();
    st->view = ViewTab::Grafico;
    st->selection = {1};
    // A non-default query, size floor and result are set up, so the checks can tell what each task
    // resets and what it keeps.
    st->find.query = FindQuery{"velho", 7, 3, true, FindKind::Pastas};
    st->find.min_mb = 3;
    st->find.result = FindResult{{1}, 1, 10};
    run(RunTask{c.task});
    EXPECT_EQ(st->view, c.view) << int(c.task);
    EXPECT_TRUE(st->selection.empty()) << int(c.task);
    EXPECT_TRUE(dialogs.calls.empty());
    // Tasks that only switch the view leave the search query and its result untouched and do not
    // ask for a rerun.
    if (c.view != ViewTab::Buscar) {
      EXPECT_EQ(st->find.query.text, "velho");
      EXPECT_TRUE(st->find.result);
      EXPECT_FALSE(st->find.rerun);
      continue;
    }
    EXPECT_EQ(st->find.query.text, c.text) << int(c.task);
    EXPECT_EQ(st->find.query.min_size, 0u);
    EXPECT_EQ(st->find.query.unchanged_days, c.days) << int(c.task);
    EXPECT_FALSE(st->find.query.is_regex);
    EXPECT_EQ(st->find.query.kind, FindKind::Arquivos);
    EXPECT_EQ(st->find.min_mb, c.min_mb) << int(c.task);
    EXPECT_TRUE(st->find.rerun);
    // A search task drops the old result and sets rerun, so the find view searches again with the
    // new query.
    EXPECT_FALSE(st->find.result) << int(c.task);
  }

  // The quick search keeps the result shown until its own search has run.
  st->find.result = FindResult{{1}, 1, 10};
  st->find.rerun = false;
  st->find.query.unchanged_days = 5;
  st->find.min_mb = 2;
  // The quick search clears the day and size filters and asks for a rerun, but keeps the old
  // result until its own search replaces it.
  run(QuickSearch{""});
  EXPECT_EQ(st->find.query.text, "");
  EXPECT_EQ(st->find.query.unchanged_days, 0u);
  EXPECT_EQ(st->find.min_mb, 0);
  EXPECT_TRUE(st->find.rerun);
  EXPECT_TRUE(st->find.result);
  EXPECT_EQ(st->view, ViewTab::Buscar);

  st->view = ViewTab::Grafico;
  // An out-of-range task does nothing, and the view stays as it was.
  run(RunTask{8});
  EXPECT_EQ(st->view, ViewTab::Grafico);
}

TEST_F(ExecTest, TasksFromTheFirstStepsWindowAskForAFolder) {
  const std::string title = "Escolha a pasta ou unidade para analisar";
  open_sample();
  st->show_first_steps = true;
  st->view = ViewTab::Grafico;
  st->selection = {1};
  const auto before = st->analysis->tree;
  // When the folder chooser is cancelled, the task is abandoned: the first steps stay open, and
  // the view, the analysis and the selection are all unchanged.
  dialogs.cancel();
  run(RunTask{1});
  EXPECT_EQ(dialogs.calls, (std::vector<FakeFileDialogs::Call>{{"folder", title, {}, {}}}));
  EXPECT_TRUE(st->show_first_steps);
  EXPECT_EQ(st->view, ViewTab::Grafico);
  EXPECT_EQ(st->analysis->tree, before);
  EXPECT_EQ(st->selection.size(), 1u);

  disk.file("docs/a.txt", "abc");
  // A chosen folder starts a new analysis of it, closes the first steps, and then applies task 6's
  // search.
  dialogs.choose(disk.root());
  run(RunTask{6});
  EXPECT_EQ(dialogs.calls.size(), 2u);
  EXPECT_FALSE(st->show_first_steps);
  ASSERT_TRUE(st->analysis);
  EXPECT_NE(st->analysis->tree, before);
  EXPECT_EQ(st->roots, (std::vector<std::string>{disk.root()}));
  EXPECT_EQ(st->view, ViewTab::Buscar);
  EXPECT_EQ(st->find.min_mb, 100);

  // Waits, up to 20 s, for the scan started by the task to finish.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!is_scan_done(*st->analysis) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(is_scan_done(*st->analysis)) << "the scan did not end within 20 s";

  // Without an analysis the picker comes up too; with no chooser at all
  // (null dialogs) everything counts as cancelled.
  fresh();
  run(RunTask{0});
  EXPECT_EQ(dialogs.calls.size(), 3u);
  EXPECT_FALSE(st->analysis);
  // With no chooser at all, the task and the plain ChooseFolder both behave as if the user had
  // cancelled, and no analysis starts.
  toolkit.file_dialogs = nullptr;
  run(RunTask{0}, ChooseFolder{});
  EXPECT_FALSE(st->analysis);
  EXPECT_EQ(st->view, ViewTab::Detalhes);
}

// [SECTION] Notices

TEST_F(ExecTest, TwoNoticesOfOneFrameAreShownInTurn) {
  make_app();
  CommandQueue queue;
  queue.push_back(ShowMessage{"Primeiro", "um"});
  queue.push_back(ShowMessage{"Segundo", "dois"});
  // Both messages are raised in the same call. The second one waits in the queue until the first
  // is closed.
  execute_commands(*app, toolkit, queue);
  frame();
  EXPECT_EQ(app->notice, (Notice{"Primeiro", "um"}));
  frame();
  // A later frame still shows the first notice, because the second replaces it only once the first
  // is gone.
  EXPECT_EQ(app->notice, (Notice{"Primeiro", "um"}));
  app->notice.reset();  // the user closes the message box
  frame();
  EXPECT_EQ(app->notice, (Notice{"Segundo", "dois"}));
  app->notice.reset();
  frame();
  EXPECT_FALSE(app->notice);
}

}  // namespace
}  // namespace tarnwick
