// The main window's state: notices, job handles, the view reset, applying
// options and starting an analysis.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "desktop/app_paths.h"
#include "desktop/atomic_file.h"
#include "desktop/fs.h"
#include "ui/commands/commands.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/owners_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/panels/tree_view.h"
#include "ui/shell/fonts.h"
#include "ui/state/analysis.h"
#include "ui/state/display_prefs.h"
#include "ui/ui_support.h"
#include "ui/views/duplicate_rows.h"

namespace tarnwick {
namespace {

using testing::open_tree;
using testing::UiTest;
using testing::entry;

// A root with folders "a" (holding "a1" and a file) and "b", a file and a link.
Tree small_tree(std::string root = "/dados") {
  // The root node takes the given path and is id 0, the id every call below uses for it.
  Tree t(std::move(root));
  std::vector<ScanEntry> top;
  top.push_back(entry("a", 0, kFolder));
  top.push_back(entry("b", 0, kFolder));
  top.push_back(entry("f.txt", 100));
  top.push_back(entry("ligacao", 0, kFolder | kLink));
  // The link entry carries kFolder as well as kLink, so later tests find it among the expanded
  // folders while refreshing refuses it; folders[0] is taken as the id of "a", the first folder
  // pushed.
  const auto folders = add_scanned_children(t, 0, std::move(top));
  std::vector<ScanEntry> below;
  below.push_back(entry("a1", 0, kFolder));
  below.push_back(entry("g.bin", 50));
  // The finished tree: root 0 holds a, b, f.txt and ligacao, and a holds a1 and g.bin, so a1 sits
  // at depth two.
  add_scanned_children(t, folders[0], std::move(below));
  return t;
}

// Searches only the direct children of parent and returns the first match, so a grandchild such as
// a1 must be looked up through its parent; kNoNode means no child of that name.
NodeId named(const Tree& t, NodeId parent, std::string_view name) {
  for (NodeId c : t.children(parent))
    if (t.name(c) == name) return c;
  return kNoNode;
}

// Only the receiver goes into the job. The tests rely on the job's presence in state.jobs, which
// makes refuse_while_recycling answer true until it is dropped.
std::unique_ptr<RecycleJob> running_move() {
  auto [sender, receiver] = make_channel<RecycleProgress>();
  return testing::fed_move(std::move(receiver));
}

// Reads at most 1 << 20 = 1,048,576 bytes. A missing file gives "<ausente>", so an expectation of
// "" proves the file exists and is empty.
std::string read_text(const std::string& path) {
  auto text = read_whole_file(path, 1 << 20);
  return text ? *text : std::string("<ausente>");
}

// [SECTION] Notices and job handles

TEST(NoticeTest, LaterNoticesWaitInOrderAndTrashGuardOnlyActsDuringAMove) {
  // A default state has no notice shown and an empty queue, so the first message is shown at once
  // and later ones wait.
  AppState state;
  show_message(state, "Um", "primeiro");
  show_message_owned_text(state, "Dois", std::string("segundo"));
  show_message(state, "Um", "primeiro");  // equal to the one shown: not added
  show_message(state, "Dois", "segundo");  // equal to one waiting: not added
  EXPECT_EQ(state.notice, (Notice{"Um", "primeiro"}));
  EXPECT_EQ(state.notice_queue, (std::deque<Notice>{{"Dois", "segundo"}}));

  // With no move running, the guard refuses nothing and queues no notice: the queue still holds
  // only "Dois".
  EXPECT_FALSE(refuse_while_recycling(state));
  EXPECT_EQ(state.notice_queue.size(), 1u);

  state.jobs.add(running_move());
  // Here a notice is already shown, so the refusal's "Aguarde" notice must wait behind "Dois", as
  // the last promotion shows.
  EXPECT_TRUE(refuse_while_recycling(state));
  promote_next_notice(state);  // one is still shown: nothing moves up
  EXPECT_EQ(state.notice, (Notice{"Um", "primeiro"}));
  state.notice.reset();  // the user closes it
  // Promotion acts only once state.notice is empty and takes the front of the queue, so notices
  // come up in the order they were added.
  promote_next_notice(state);
  EXPECT_EQ(state.notice, (Notice{"Dois", "segundo"}));
  state.notice.reset();
  promote_next_notice(state);
  EXPECT_EQ(state.notice, (Notice{"Aguarde", "Espere a movimentação para a Lixeira terminar."}));
  EXPECT_TRUE(state.notice_queue.empty());
}

// Channels and job handles on their own, from real threads: ui_jobs_test.cpp.

TEST(JobHandleTest, DestroyingTheStateRaisesEveryCancelFlag) {
  // Held through a unique_ptr so that it can be destroyed mid-test while the test keeps its own
  // shared pointers to each cancel flag.
  auto state = std::make_unique<AppState>();
  // done=false leaves the scan unfinished, so its control flag is live and destroying the state
  // must still raise it.
  state->analysis = open_tree(small_tree(), /*done=*/false);
  // A copy of the shared pointer, so the flag outlives the state checked after the reset.
  const auto scan = state->analysis->control;

  auto refresh_control = std::make_shared<ScanControl>();
  auto [refresh_sender, refresh_receiver] = make_channel<RefreshResult>();
  // The sender stays alive in this scope, so the job cannot see its channel end before the state
  // is destroyed.
  state->jobs.add(testing::fed_refresh(std::move(refresh_receiver), RefreshRequest{1, true, true}, refresh_control));

  auto progress = std::make_shared<DuplicateProgress>();
  auto [dup_sender, dup_receiver] = make_channel<DuplicatesFound>();
  // The aliasing shared_ptr shares ownership of progress but points at its cancel member, so the
  // job's flag and progress->cancel are one object.
  state->jobs.add(std::make_unique<DuplicatesJob>(
      testing::fed_job(std::move(dup_receiver), std::shared_ptr<std::atomic<bool>>(progress, &progress->cancel)),
      progress, 0));

  // The owners job gets its own flag, so each of the four job kinds is checked on a separate
  // atomic.
  auto owners_cancel = std::make_shared<std::atomic<bool>>(false);
  auto [owner_sender, owner_receiver] = make_channel<std::vector<OwnerTotal>>();
  state->jobs.add(std::make_unique<OwnersJob>(testing::fed_job(std::move(owner_receiver), owners_cancel),
                                              std::make_shared<std::atomic<uint64_t>>(0), 1, 0));

  // Destroying the state is the only action; each flag below must have been raised by it.
  state.reset();
  EXPECT_TRUE(scan->cancel.load());
  EXPECT_TRUE(refresh_control->cancel.load());
  EXPECT_TRUE(progress->cancel.load());
  EXPECT_TRUE(owners_cancel->load());
}

// What --aba names each view by (the file manager's "Buscar arquivos" entry
// opens "buscar"): every identifier, compared byte for byte.
TEST(ViewTabTest, EachViewHasItsIdentifierAndTitle) {
  // Each row pairs the --aba identifier, the enum value and the title shown.
  const struct {
    const char* id;
    ViewTab view;
    const char* title;
  } cases[] = {
      {"grafico", ViewTab::Grafico, "Gráfico"},          {"detalhes", ViewTab::Detalhes, "Detalhes"},
      {"extensoes", ViewTab::Extensoes, "Extensões"},    {"proprietarios", ViewTab::Usuarios, "Usuários"},
      {"idade", ViewTab::Idade, "Idade dos arquivos"},   {"maiores", ViewTab::Maiores, "Arquivos principais"},
      {"historico", ViewTab::Historico, "Histórico"},    {"buscar", ViewTab::Buscar, "Buscar"},
      {"duplicados", ViewTab::Duplicados, "Duplicados"}, {"comparacao", ViewTab::Comparacao, "Comparação"},
  };
  // A ViewTab added without a row here stops the build, so every view stays covered.
  static_assert(std::size(cases) == kViewTabCount);
  // Checks both directions: identifier to view, and view back to the same identifier and title.
  for (const auto& c : cases) {
    EXPECT_EQ(view_tab_by_id(c.id), c.view) << c.id;
    EXPECT_STREQ(view_tab_info(c.view).id, c.id);
    EXPECT_STREQ(view_tab_info(c.view).title, c.title) << c.id;
  }
  // Titles, other letter case, a trailing space, "usuarios" (a title word, not the identifier) and
  // the empty string are all refused, so the lookup is an exact match.
  for (const char* other : {"Detalhes", "BUSCAR", "buscar ", "usuarios", "opcoes", ""})
    EXPECT_EQ(view_tab_by_id(other), std::nullopt) << other;
}

// [SECTION] Resetting the analysis view

TEST(ViewResetTest, ClearsWhatBelongsToTheAnalysisAndKeepsTheRest) {
  // Every field below gets a non-default value, so each expectation after the reset shows whether
  // that field was cleared or kept.
  AppState state;
  state.analysis = open_tree(small_tree());
  const SharedTree tree = state.analysis->tree;
  state.roots = {"/dados"};
  state.source_index = "/x/analise.trwk";
  state.comparison = Comparison{"/x/antes.trwk", "Comparação com /x/antes.trwk", {}};
  // A row under folder "a", itself under an unnamed top folder, so the comparison is not empty
  // before the reset.
  state.comparison->rows.add_row(ComparisonRow{
      state.comparison->rows.add_folder(state.comparison->rows.add_folder(ComparisonRows::kNoFolder, ""), "a"), 1, 2, 1,
      1});
  state.free_space = std::pair<uint64_t, uint64_t>{100, 50};
  state.cluster_size = 4096;
  state.scan_end_handled = true;
  // Set to 7 so that the expected 8 shows the reset adds exactly one.
  state.view_generation = 7;
  state.current = 2;
  state.current_mode = 1;
  state.back_stack = {0, 1};
  state.forward_stack = {3};
  state.selection = {2, 3};
  state.anchor = 3;
  state.listed_rows = {1, 2, 3};
  state.tree_view.expanded_folders = {0, 1, 2};
  state.tree_view.rows_dirty = false;
  state.target_text = "/dados";
  state.address_edit = AddressEdit{"/da", 7, 2, false};
  state.quick_search_text = "*.iso";
  state.view = ViewTab::Comparacao;
  state.metric = SizeMetric::Arquivos;
  state.find.query.text = "*.iso";
  state.find.query.min_size = 1 << 20;
  state.find.result = FindResult{{2}, 1, 100};
  state.find.min_mb = 5;
  state.duplicates.result = std::vector<DuplicateGroup>(1);
  state.duplicates.marks = {{4, 5}, 3, 1};
  state.users.owners.result = std::vector<OwnerTotal>{{"ana", {1, 1, 1}}};
  state.users.owners.folder = 1;
  state.users.names = {{1, "ana"}};
  // A running move with a queued request and the ids it is moving: all three must survive the
  // reset.
  state.jobs.add(running_move());
  state.recycle_queue.push_back(RecycleRequest{{RecycleItem{"/dados/b", 2, true}}, {}});
  state.recycling_ids = {2};
  state.refresh_queue = {{1, true, true}};
  auto refresh_control = std::make_shared<ScanControl>();
  auto [refresh_sender, refresh_receiver] = make_channel<RefreshResult>();
  // A refresh job with its own control, so the test can see it dropped and cancelled, not just
  // forgotten.
  state.jobs.add(testing::fed_refresh(std::move(refresh_receiver), RefreshRequest{1, false, false}, refresh_control));
  auto progress = std::make_shared<DuplicateProgress>();
  auto [dup_sender, dup_receiver] = make_channel<DuplicatesFound>();
  state.jobs.add(std::make_unique<DuplicatesJob>(
      testing::fed_job(std::move(dup_receiver), std::shared_ptr<std::atomic<bool>>(progress, &progress->cancel)),
      progress, 0));
  state.recycle_confirmation = std::vector<NodeId>{2};
  state.notice = Notice{"Aviso", "texto"};
  // Opened on page 3, so the kept dialog can be told apart from a newly opened one.
  state.options_dialog = open_options_dialog(state.prefs, 3);
  state.show_help = true;
  // Taken just before the reset, so reset_at can be checked to be no earlier than this.
  const auto before_reset = std::chrono::steady_clock::now();

  // The analysis itself stays; only the state built on it is cleared.
  reset_analysis_view(state);

  // Cleared.
  EXPECT_EQ(state.view_generation, 8u);
  EXPECT_FALSE(state.scan_end_handled);
  EXPECT_EQ(state.current, 0u);
  EXPECT_EQ(state.current_mode, 0);
  EXPECT_TRUE(state.back_stack.empty());
  EXPECT_TRUE(state.forward_stack.empty());
  EXPECT_FALSE(state.address_edit);
  EXPECT_FALSE(state.jobs.find<RefreshJob>());
  EXPECT_TRUE(refresh_control->cancel.load());
  EXPECT_TRUE(state.refresh_queue.empty());
  EXPECT_TRUE(state.selection.empty());
  EXPECT_FALSE(state.anchor);
  EXPECT_FALSE(state.recycle_confirmation);
  // Back to the root alone, the same set a fresh tree-view state starts with.
  EXPECT_EQ(state.tree_view.expanded_folders, std::unordered_set<NodeId>{0});
  EXPECT_TRUE(state.tree_view.rows_dirty);
  EXPECT_FALSE(state.users.owners.result);
  EXPECT_FALSE(state.users.owners.folder);
  // Not cleared but stamped with the time of the reset.
  EXPECT_GE(state.users.owners.reset_at, before_reset);
  EXPECT_FALSE(state.jobs.find<DuplicatesJob>());
  EXPECT_TRUE(progress->cancel.load());
  EXPECT_FALSE(state.duplicates.result);
  EXPECT_TRUE(state.duplicates.marks.marked.empty());
  EXPECT_EQ(state.duplicates.marks.unreadable, 0u);
  EXPECT_TRUE(state.listed_rows.empty());
  EXPECT_TRUE(state.users.names.empty());
  EXPECT_FALSE(state.source_index);
  EXPECT_FALSE(state.comparison);
  EXPECT_FALSE(state.find.result);
  // Comparacao falls back to Detalhes; the next test shows every other view is kept.
  EXPECT_EQ(state.view, ViewTab::Detalhes);

  // Kept.
  ASSERT_TRUE(state.analysis);
  // The same shared tree, not a rescan: the reset leaves the analysis untouched.
  EXPECT_EQ(state.analysis->tree, tree);
  EXPECT_EQ(state.roots, std::vector<std::string>{"/dados"});
  EXPECT_EQ(state.free_space, (std::pair<uint64_t, uint64_t>{100, 50}));
  EXPECT_EQ(state.cluster_size, 4096u);
  EXPECT_EQ(state.target_text, "/dados");
  EXPECT_EQ(state.quick_search_text, "*.iso");
  EXPECT_EQ(state.metric, SizeMetric::Arquivos);
  EXPECT_EQ(state.find.query.text, "*.iso");
  EXPECT_EQ(state.find.query.min_size, 1u << 20);
  EXPECT_EQ(state.find.min_mb, 5);
  EXPECT_EQ(state.duplicates.marks.folder, 1u);
  // The move, its queue and its ids are kept, so a reset never stops a move to the trash.
  EXPECT_TRUE(state.jobs.find<RecycleJob>());
  EXPECT_EQ(state.recycle_queue.size(), 1u);
  EXPECT_EQ(state.recycling_ids, std::unordered_set<NodeId>{2});
  EXPECT_EQ(state.notice, (Notice{"Aviso", "texto"}));
  ASSERT_TRUE(state.options_dialog);
  // The same page 3, so the dialog was neither closed nor reopened.
  EXPECT_EQ(state.options_dialog->page, 3);
  EXPECT_TRUE(state.show_help);
}

// A fresh state for each view, so only the starting view differs between runs.
TEST(ViewResetTest, KeepsEveryViewButComparison) {
  for (const ViewTabInfo& tab : view_tabs()) {
    AppState state;
    state.view = tab.value;
    reset_analysis_view(state);
    // Only Comparacao changes, to Detalhes.
    EXPECT_EQ(state.view, tab.value == ViewTab::Comparacao ? ViewTab::Detalhes : tab.value) << tab.id;
  }
}

// [SECTION] Applying options

class ApplyOptionsTest : public UiTest {};

TEST_F(ApplyOptionsTest, NoticeOnlyWhenScanOptionsOfAScannedOpenAnalysisChange) {
  struct Case {
    const char* what;
    bool open;
    bool loaded;
    void (*change)(Preferences&);
    bool notice;
  };
  // Theme and date format never ask for a rescan. The four scan options do, but only with an open
  // analysis that is not loaded from a file (source_index set).
  const Case cases[] = {
      {"tema", true, false, [](Preferences& p) { p.tema = Theme::Claro; }, false},
      {"formato_data", true, false, [](Preferences& p) { p.formato_data = DateFormat::Segundos; }, false},
      {"máscara de exclusão", true, false, [](Preferences& p) { p.filtro_excluir.push_back("*.tmp"); }, true},
      {"máscara de inclusão", true, false, [](Preferences& p) { p.filtro_incluir.push_back("*.doc"); }, true},
      {"ocultos", true, false, [](Preferences& p) { p.incluir_ocultos = !p.incluir_ocultos; }, true},
      {"hardlinks", true, false, [](Preferences& p) { p.hardlinks = !p.hardlinks; }, true},
      {"máscara sem análise", false, false, [](Preferences& p) { p.filtro_excluir.push_back("*.tmp"); }, false},
      {"máscara em análise carregada", true, true, [](Preferences& p) { p.filtro_excluir.push_back("*.tmp"); },
       false},
  };
  for (const Case& c : cases) {
    AppState& state = make_app();
    // Without an open analysis the state has none, which is what the "máscara sem análise" case
    // checks.
    if (c.open) state.analysis = open_tree(small_tree());
    if (c.loaded) state.source_index = "/x/analise.trwk";
    // A separate copy, so the change reaches state.prefs only through apply_options.
    Preferences next = clone_preferences(state.prefs);
    c.change(next);
    apply_options(state, toolkit, std::move(next));
    if (c.notice) {
      EXPECT_EQ(state.notice,
                (Notice{"Opções de análise alteradas",
                        "Use \"Atualizar análise\" (F5) para a análise atual considerar as mudanças."}))
          << c.what;
    } else {
      EXPECT_FALSE(state.notice) << c.what;
    }
  }
}

TEST_F(ApplyOptionsTest, RewritesThePreferencesFileKeepingUnknownKeys) {
  // The profile holds a key the preferences do not know (chave_antiga), a known one and the theme
  // being changed.
  write_profile_file("preferencias.txt", "chave_antiga=valor\nmodo=arquivos\ntema=escuro");
  AppState& state = make_app();
  Preferences next = clone_preferences(state.prefs);
  next.tema = Theme::Claro;
  next.formato_data = DateFormat::Minutos;
  apply_options(state, toolkit, std::move(next));

  const std::string text = read_text(profile() + "/preferencias.txt");
  // The new value is written and both the unknown key and the untouched known key stay in the
  // file.
  EXPECT_NE(text.find("tema=claro"), std::string::npos) << text;
  EXPECT_NE(text.find("chave_antiga=valor"), std::string::npos);
  EXPECT_NE(text.find("modo=arquivos"), std::string::npos);
  // Parsing the written file gives back exactly the applied preferences, so nothing is lost or
  // added in the round trip.
  EXPECT_EQ(preferences_from_map(parse_key_value_lines(text)), state.prefs);
  // tema=claro gives a light window, both in the state and in the frame.
  EXPECT_FALSE(state.dark);
  EXPECT_EQ(toolkit.window.dark_frame, false);
  // The date format is global, read through current_date_format, not from the state.
  EXPECT_EQ(current_date_format(), DateFormat::Minutos);
}

TEST_F(ApplyOptionsTest, LoweringTheRecentLimitCutsTheListForGood) {
  std::string recent;
  // Eight paths joined by "\n" with no newline after the last, the format the file is expected in
  // below.
  for (int i = 1; i <= 8; ++i) recent += "/pasta" + std::to_string(i) + (i < 8 ? "\n" : "");
  write_profile_file("recentes.txt", recent);
  AppState& state = make_app();
  ASSERT_EQ(state.store.recent.size(), 8u);

  Preferences three = clone_preferences(state.prefs);
  three.recentes = 3;
  // A limit of 3 keeps the first three both in memory and in recentes.txt.
  apply_options(state, toolkit, clone_preferences(three));
  EXPECT_EQ(state.store.recent, (RecentList{"/pasta1", "/pasta2", "/pasta3"}));
  EXPECT_EQ(read_text(profile() + "/recentes.txt"), "/pasta1\n/pasta2\n/pasta3");

  three.recentes = 10;
  // Raising the limit again cannot bring back the entries already cut.
  apply_options(state, toolkit, clone_preferences(three));
  EXPECT_EQ(state.store.recent.size(), 3u);

  three.recentes = 0;
  // Limit 0 empties the list and leaves recentes.txt present but empty, not missing.
  apply_options(state, toolkit, std::move(three));
  EXPECT_TRUE(state.store.recent.empty());
  EXPECT_EQ(read_text(profile() + "/recentes.txt"), "");
}

TEST_F(ApplyOptionsTest, DisplayPreferences) {
  struct Case {
    Theme theme;
    std::optional<bool> desktop_dark;
    bool dark;
  };
  // Escuro and Claro ignore the desktop; Auto follows it, and with no desktop answer (nullopt)
  // Auto chooses dark.
  const Case cases[] = {
      {Theme::Escuro, false, true}, {Theme::Claro, true, false}, {Theme::Auto, true, true},
      {Theme::Auto, false, false},  {Theme::Auto, std::nullopt, true},
  };
  // Static so the captureless lambda below can read it; each case sets it before applying.
  static std::optional<bool> desktop;
  toolkit.system_prefers_dark = [] { return desktop; };
  for (const Case& c : cases) {
    AppState& state = make_app();
    desktop = c.desktop_dark;
    state.prefs.tema = c.theme;
    apply_display_preferences(state, toolkit);
    EXPECT_EQ(state.dark, c.dark);
    EXPECT_EQ(toolkit.window.dark_frame, c.dark);
    // The choice is fixed until the preferences are applied again.
    desktop = !c.dark;
    EXPECT_EQ(state.dark, c.dark);
  }

  AppState& state = make_app();
  state.view = ViewTab::Historico;
  state.users.owners.result = std::vector<OwnerTotal>{};
  state.users.names = {{3, "ana"}};
  state.tree_view.rows_dirty = false;
  // In Simples mode Historico is not offered, so it falls back to Detalhes, the owners' totals and
  // user names are cleared and the tree rows are marked for rebuilding.
  state.prefs.modo_aplicacao = AppMode::Simples;
  apply_display_preferences(state, toolkit);
  EXPECT_EQ(state.view, ViewTab::Detalhes);
  EXPECT_FALSE(state.users.owners.result);
  EXPECT_TRUE(state.users.names.empty());
  EXPECT_TRUE(state.tree_view.rows_dirty);
  state.view = ViewTab::Buscar;
  // Buscar stays even in Simples mode.
  apply_display_preferences(state, toolkit);
  EXPECT_EQ(state.view, ViewTab::Buscar);
}

TEST_F(ApplyOptionsTest, CommandsCarryOptionsAndMessages) {
  AppState& state = make_app();
  auto next = std::make_unique<Preferences>(clone_preferences(state.prefs));
  next->grafico_itens = 77;
  // The preferences travel in a unique_ptr inside the command; applying them also rewrites
  // preferencias.txt.
  execute_command(state, toolkit, ApplyOptions{std::move(next)});
  EXPECT_EQ(state.prefs.grafico_itens, 77u);
  EXPECT_NE(read_text(profile() + "/preferencias.txt").find("grafico_itens=77"), std::string::npos);

  // No notice is shown, so the message appears at once instead of waiting in the queue.
  execute_command(state, toolkit, ShowMessage{"Título", "Texto"});
  EXPECT_EQ(state.notice, (Notice{"Título", "Texto"}));
}

// [SECTION] Starting an analysis

class StartAnalysisTest : public UiTest {};

TEST_F(StartAnalysisTest, OneRootGoesToTheFrontOfTheRecentListAndIsScanned) {
  write_profile_file("recentes.txt", "/antes1\n/antes2");
  const std::string folder = disk.dir("fotos");
  disk.file("fotos/a.jpg", std::string(3000, 'x'));
  AppState& state = make_app();
  // A selection is set only to show that starting the analysis resets the view.
  state.selection = {5};

  // The trailing "/./" is dropped: roots, target text and recent list all hold the plain folder
  // path.
  start_analysis_of_path(state, toolkit.repaint, folder + "/./");
  ASSERT_TRUE(state.analysis);
  EXPECT_EQ(state.roots, std::vector<std::string>{folder});
  EXPECT_EQ(state.target_text, folder);
  // The new root goes to the front and earlier entries follow, in memory and in the file, joined
  // by "\n" with no newline after the last.
  EXPECT_EQ(state.store.recent, (RecentList{folder, "/antes1", "/antes2"}));
  EXPECT_EQ(read_text(profile() + "/recentes.txt"), folder + "\n/antes1\n/antes2");
  EXPECT_TRUE(state.cluster_size);
  EXPECT_TRUE(state.free_space);
  EXPECT_TRUE(state.selection.empty());  // the view was reset
  // From the fresh state's 0 to 1: one reset, done when the analysis starts.
  EXPECT_EQ(state.view_generation, 1u);
  wait_for_scan();
  // The scanned root's size is the 3000 bytes of its only file.
  EXPECT_EQ(state.analysis->tree->read()->size(0), 3000u);
}

TEST_F(StartAnalysisTest, RecentLimitDecidesWhatTheListKeeps) {
  write_profile_file("recentes.txt", "/r1\n/r2\n/r3\n/r4\n/r5");
  const std::string folder = disk.dir("x");
  struct Case {
    uint32_t limit;
    RecentList expected;
  };
  // Unlike applying options with a limit of 0, which empties the list, starting an analysis with a
  // limit of 0 leaves the list as it was. With 3, the new folder goes first and the list is cut to
  // three.
  const Case cases[] = {{0, {"/r1", "/r2", "/r3", "/r4", "/r5"}}, {3, {folder, "/r1", "/r2"}}};
  for (const Case& c : cases) {
    // Rewritten for each case, since the previous case changed the file.
    write_profile_file("recentes.txt", "/r1\n/r2\n/r3\n/r4\n/r5");
    AppState& state = make_app();
    state.prefs.recentes = c.limit;
    start_analysis_of_path(state, toolkit.repaint, folder);
    wait_for_scan();
    EXPECT_EQ(state.store.recent, c.expected) << c.limit;
    // Read back from the profile on disk, so the list was saved as well as kept in memory.
    EXPECT_EQ(open_app_data(profile()).recent, c.expected) << c.limit;
  }
}

TEST_F(StartAnalysisTest, SeveralRootsMakeOneAnalysisUnderASyntheticRoot) {
  const std::string a = disk.dir("a"), b = disk.dir("b");
  disk.file("a/1", "12345");
  disk.file("b/2", "123");
  AppState& state = make_app();
  // Set beforehand to show that several roots clear the free space instead of keeping an old
  // value.
  state.free_space = std::pair<uint64_t, uint64_t>{1, 1};
  start_analysis(state, toolkit.repaint, {a, b});
  ASSERT_TRUE(state.analysis);
  // Several roots add nothing to the recent list and show a count instead of a path.
  EXPECT_EQ(state.target_text, "2 caminhos selecionados");
  EXPECT_TRUE(state.store.recent.empty());
  EXPECT_FALSE(state.free_space);
  EXPECT_FALSE(state.cluster_size);
  wait_for_scan();
  const auto tree = state.analysis->tree->read();
  EXPECT_EQ(tree->name(0), "Caminhos selecionados");
  EXPECT_EQ(tree->root_path(), "");
  // The synthetic root has an empty path and sums both roots: 5 + 3 = 8 bytes.
  EXPECT_EQ(tree->size(0), 8u);
}

TEST_F(StartAnalysisTest, AFolderWhoseNameIsNotUtf8OpensAgainFromTheRecentList) {
  // The byte 0xff makes the name invalid UTF-8; the test checks that the raw bytes survive, not
  // what is shown.
  const std::string folder = disk.dir("fotos-\xff");
  disk.file("fotos-\xff/a.jpg", std::string(3000, 'x'));
  AppState& state = make_app();
  start_analysis_of_path(state, toolkit.repaint, folder);
  ASSERT_TRUE(state.analysis);
  EXPECT_EQ(state.target_text, display_text(folder));  // shown with U+FFFD
  wait_for_scan();
  frame();  // the scan-end step appends the history line

  // The recent list and the history keep the system's bytes.
  EXPECT_EQ(state.store.recent.front(), folder);
  EXPECT_EQ(open_app_data(profile()).recent.front(), folder);
  // The history is looked up by the original bytes and holds one record with the file's 3000
  // bytes.
  const auto records = read_history_for_path(state.store, folder);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].size, 3000u);

  // Reopened from the recent list, as a fresh start would read it.
  state.notice.reset();
  // The path comes from the file on disk, as a new start would read it; no notice means it still
  // opens.
  start_analysis_of_path(state, toolkit.repaint, open_app_data(profile()).recent.front());
  EXPECT_FALSE(state.notice);
  EXPECT_EQ(state.roots, std::vector<std::string>{folder});
  wait_for_scan();
  EXPECT_EQ(state.analysis->tree->read()->size(0), 3000u);
}

TEST_F(StartAnalysisTest, RefusalsChangeNothingButTheNotice) {
  const std::string folder = disk.dir("ok");
  const std::string file = disk.file("arquivo.txt", "x");
  const std::string link = disk.symlink("atalho", folder);
  AppState& state = make_app();
  start_analysis_of_path(state, toolkit.repaint, folder);
  wait_for_scan();
  // What a refusal must leave unchanged: the open tree, the recent list and the view generation.
  const SharedTree open = state.analysis->tree;
  const RecentList recent = state.store.recent;
  const uint64_t generation = state.view_generation;

  struct Case {
    std::vector<std::string> roots;
    std::string bad;  // the root the message names
  };
  // A missing folder, a file, a link to a real folder, and a valid root followed by a missing one:
  // the message names the failing root, and the valid first root does not start anything.
  const Case cases[] = {
      {{disk.path("nao-existe")}, disk.path("nao-existe")},
      {{file}, file},
      {{link}, link},
      {{folder, disk.path("falta")}, disk.path("falta")},
  };
  for (const Case& c : cases) {
    state.notice.reset();
    start_analysis(state, toolkit.repaint, c.roots);
    EXPECT_EQ(state.notice, (Notice{"Não foi possível analisar", "A pasta não existe ou não está acessível:\n" + c.bad}));
    EXPECT_EQ(state.analysis->tree, open);
    // A refused start does not cancel the scan already open.
    EXPECT_FALSE(state.analysis->control->cancel.load());
    EXPECT_EQ(state.store.recent, recent);
    EXPECT_EQ(state.target_text, folder);
    EXPECT_EQ(state.view_generation, generation);
  }

  // During a move to the trash only the "Aguarde" box appears.
  state.notice.reset();
  // A running move refuses before the path is checked, even though the folder exists.
  state.jobs.add(running_move());
  start_analysis_of_path(state, toolkit.repaint, disk.dir("outra"));
  EXPECT_EQ(state.notice, (Notice{"Aguarde", "Espere a movimentação para a Lixeira terminar."}));
  EXPECT_EQ(state.analysis->tree, open);
  EXPECT_EQ(state.store.recent, recent);

  // An empty list does nothing at all.
  state.jobs.drop<RecycleJob>();
  state.notice.reset();
  // An empty root list gives no notice and keeps the open analysis.
  start_analysis(state, toolkit.repaint, {});
  EXPECT_FALSE(state.notice);
  EXPECT_EQ(state.analysis->tree, open);
}

TEST_F(StartAnalysisTest, ThePreviousAnalysisIsStoppedOnlyOnceTheNewOneRuns) {
  const std::string first = disk.dir("primeira"), second = disk.dir("segunda");
  AppState& state = make_app();
  start_analysis_of_path(state, toolkit.repaint, first);
  ASSERT_TRUE(state.analysis);
  // A copy keeps the old tree and control alive after state.analysis is replaced.
  const OpenAnalysis old = *state.analysis;
  // Paused, the old scan cannot end by itself while the new one starts.
  old.control->paused.store(true);

  start_analysis_of_path(state, toolkit.repaint, second);
  ASSERT_TRUE(state.analysis);
  EXPECT_NE(state.analysis->tree, old.tree);
  // The old scan is cancelled, the new one is not.
  EXPECT_TRUE(old.control->cancel.load());
  EXPECT_FALSE(state.analysis->control->cancel.load());
  // The old scan thread still holds its tree and ends by itself.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 2 ms, up to 20 s, for the old scan thread to mark itself done.
  while (!old.control->done.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(old.control->done.load());
  wait_for_scan();
  // The analysis left open is the second folder's.
  EXPECT_EQ(state.analysis->tree->read()->root_path(), second);
}

TEST_F(StartAnalysisTest, ScanOptionsComeFromThePreferences) {
  const std::string folder = disk.dir("filtro");
  disk.file("filtro/manter.txt", "12");
  disk.file("filtro/fora.tmp", "123456");
  disk.file("filtro/.oculto", "1234");
  AppState& state = make_app();
  // Excluding *.tmp and leaving out hidden files leaves only manter.txt to count.
  state.prefs.filtro_excluir = {"*.tmp"};
  state.prefs.incluir_ocultos = false;
  // Goes through the Analyze command rather than the start function itself, so the command also
  // takes its options from the preferences.
  execute_command(state, toolkit, Analyze{folder});
  wait_for_scan();
  const auto tree = state.analysis->tree->read();
  EXPECT_EQ(tree->files(0), 1u);
  EXPECT_NE(named(*tree, 0, "manter.txt"), kNoNode);
}

// [SECTION] Folder-tree state and the options dialog's texts

TEST(TreeViewStateTest, ExpandingToALevel) {
  const Tree tree = small_tree();
  const NodeId a = named(tree, 0, "a"), b = named(tree, 0, "b"), a1 = named(tree, a, "a1");
  const NodeId link = named(tree, 0, "ligacao");
  struct Case {
    uint64_t levels;
    bool groups;
    std::unordered_set<NodeId> folders;
  };
  // Level 0 expands nothing, 1 the root, 2 also its folders a, b and the link, 3 also a1; files
  // are never expanded. With groups set, expanded_groups becomes the same set.
  const Case cases[] = {
      {0, false, {}},
      {1, true, {0}},
      {2, false, {0, a, b, link}},
      {3, true, {0, a, b, link, a1}},
  };
  for (const Case& c : cases) {
    TreeViewState state = new_tree_view_state();
    // An unrelated group id, to show that expanding replaces the group set rather than adding to
    // it.
    state.expanded_groups = {42};
    state.rows_dirty = false;
    expand_all_folders(state, tree, c.levels, c.groups);
    EXPECT_EQ(state.expanded_folders, c.folders) << c.levels;
    EXPECT_EQ(state.expanded_groups, c.groups ? c.folders : std::unordered_set<NodeId>{}) << c.levels;
    EXPECT_TRUE(state.rows_dirty);
    for (NodeId id : c.folders) EXPECT_TRUE(tree_state_contains(state, id, false));
  }
  const TreeViewState fresh = new_tree_view_state();
  // A fresh state has the root expanded as a folder but not as a group, with no rows built yet.
  EXPECT_TRUE(tree_state_contains(fresh, 0, false));
  EXPECT_FALSE(tree_state_contains(fresh, 0, true));
  EXPECT_TRUE(fresh.rows.empty());
  EXPECT_TRUE(fresh.rows_dirty);
  EXPECT_FALSE(fresh.reveal);
}

TEST(TreeViewStateTest, WhenAFolderMayBeRefreshed) {
  AppState state;
  Tree t = small_tree();
  const NodeId a = named(t, 0, "a"), b = named(t, 0, "b"), file = named(t, 0, "f.txt");
  const NodeId link = named(t, 0, "ligacao"), a1 = named(t, a, "a1");
  // b is removed before the tree is opened, but its id is still asked about below.
  remove_node(t, b);
  state.analysis = open_tree(std::move(t));
  const auto tree = state.analysis->tree->read();

  EXPECT_TRUE(can_refresh_folder(state, *tree, a));
  EXPECT_TRUE(can_refresh_folder(state, *tree, 0));
  EXPECT_FALSE(can_refresh_folder(state, *tree, b));       // removed
  EXPECT_FALSE(can_refresh_folder(state, *tree, file));    // a file
  EXPECT_FALSE(can_refresh_folder(state, *tree, link));    // a link
  // 999 is beyond every node id of this small tree.
  EXPECT_FALSE(can_refresh_folder(state, *tree, 999));     // no such node

  state.refresh_queue = {{a, false, true}};
  EXPECT_TRUE(can_refresh_folder(state, *tree, a));  // the command upgrades a shallow entry
  state.refresh_queue = {{a, true, false}};
  // This queued entry refuses a itself but still allows its child a1.
  EXPECT_FALSE(can_refresh_folder(state, *tree, a));
  EXPECT_TRUE(can_refresh_folder(state, *tree, a1));
  state.refresh_queue.clear();
  auto [sender, receiver] = make_channel<RefreshResult>();
  // A running refresh of a1 refuses another refresh of a1 while it lasts.
  state.jobs.add(
      testing::fed_refresh(std::move(receiver), RefreshRequest{a1, true, true}, std::make_shared<ScanControl>()));
  EXPECT_FALSE(can_refresh_folder(state, *tree, a1));
  state.jobs.drop<RefreshJob>();

  // An analysis loaded from a file cannot be refreshed.
  state.source_index = "/x/analise.trwk";
  EXPECT_FALSE(can_refresh_folder(state, *tree, a));
  state.source_index.reset();
  // While the scan is not done, no folder may be refreshed.
  state.analysis->control->done.store(false);
  EXPECT_FALSE(can_refresh_folder(state, *tree, a));
}

TEST(TreeViewStateTest, TheSyntheticRootOfSeveralRootsHasNoPath) {
  AppState state;
  // An empty root path, as with several roots; the single child added below is id 1.
  Tree t("");
  std::vector<ScanEntry> roots;
  roots.push_back(entry("/um", 0, kFolder));
  add_scanned_children(t, 0, std::move(roots));
  state.analysis = open_tree(std::move(t));
  const auto tree = state.analysis->tree->read();
  EXPECT_FALSE(can_refresh_folder(state, *tree, 0));
  EXPECT_TRUE(can_refresh_folder(state, *tree, 1));
}

TEST(OptionsTextTest, ParseTextLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // Per the cases: "|" is dropped, CRLF splits lines, blank lines go, spaces around a line are
  // trimmed but kept inside quotes, a line of only "" gives nothing, doubled quotes are stripped,
  // and duplicates stay.
  const Case cases[] = {
      {"a|b", {"ab"}},
      {"\"\"", {}},
      {"um\r\ndois\r\n", {"um", "dois"}},
      {" \"C:\\Dados \" ", {"C:\\Dados "}},
      {"\n  \n*.tmp\n\t*.bak \n*.tmp", {"*.tmp", "*.bak", "*.tmp"}},
      {"\"\"aspas\"\"", {"aspas"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_text_lines(c.text), c.lines) << c.text;
}

TEST_F(UiTest, OptionsDialogOpensOnACopyWithItsListsAsText) {
  AppState& state = make_app();
  state.prefs.filtro_excluir = {"*.tmp", "*.bak"};
  state.prefs.caminhos_iniciais = {"/a", "/b"};
  // Opens on a copy of the preferences at page 18, the page named "menu-contexto".
  OptionsDialogState dialog = open_options_dialog(state.prefs, 18);
  EXPECT_EQ(dialog.page, 18);
  // Lists are joined by "\n" with no newline after the last; an empty list gives "".
  EXPECT_EQ(dialog.exclude_text, "*.tmp\n*.bak");
  EXPECT_EQ(dialog.include_text, "");
  EXPECT_EQ(dialog.start_paths_text, "/a\n/b");
  EXPECT_EQ(dialog.prefs, state.prefs);
  EXPECT_EQ(dialog.verbs_now, (std::array<bool, 2>{false, false}));
  EXPECT_EQ(dialog.verbs_at_open, dialog.verbs_now);
  EXPECT_FALSE(dialog.editor_group);
  EXPECT_EQ(options_page_by_id("menu-contexto"), 18);
  EXPECT_EQ(options_page_by_id("exibir"), 0);
  // Page identifiers are matched with case, so "Exibir" is refused.
  EXPECT_EQ(options_page_by_id("Exibir"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
