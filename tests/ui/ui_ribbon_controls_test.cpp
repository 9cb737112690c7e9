// The ribbon's control table resolved against real states and the
// executor's `can_run`: which controls react, which show selected, what a
// click queues, the selection list of the contextual tab, the menus, and
// where the body puts its groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/tree_builder.h"
#include "ui/panels/ribbon.h"
#include "ui/panels/ribbon_controls.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using testing::build_tree;

// Large-button captions split their text with a line break, as in "Número de\narquivos"; turning
// each break into a space lets a whole tab's captions be compared with plain strings such as
// "Número de arquivos".
std::string one_line(std::string_view caption) {
  std::string s(caption);
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// The controls of `tab` with that tab open.
std::vector<ResolvedControl> resolve(AppState& state, uint8_t tab) {
  // The tab goes into the state before ribbon_facts reads it: only the contextual tab's facts
  // carry the selection and the listed rows (checked in
  // OnlyTheContextualTabsFactsCarryTheSelection).
  state.ribbon_tab = tab;
  const RibbonFacts f = ribbon_facts(state);
  // The read handle stays in `locked` until the function returns, so the tree pointer handed to
  // can_run stays usable for the whole of resolve_ribbon_tab; with no analysis open, can_run gets
  // a null tree.
  std::optional<LockedTree::Read> locked;
  if (state.analysis) locked.emplace(state.analysis->tree->read());
  const Tree* tree = locked ? &**locked : nullptr;
  return resolve_ribbon_tab(tab, f, [&](const Command& c) { return can_run(state, tree, c); });
}

// The captions of the controls of `tab` that react (or show selected).
std::vector<std::string> enabled(AppState& state, uint8_t tab) {
  // Captions are kept in table order, so one tab's enabled controls can be compared with a single
  // expected vector.
  std::vector<std::string> out;
  for (const ResolvedControl& c : resolve(state, tab))
    if (c.enabled) out.push_back(one_line(c.caption));
  return out;
}
// Same walk as `enabled`, keeping the controls that show as selected, such as the metric, unit and
// theme toggles in force.
std::vector<std::string> selected(AppState& state, uint8_t tab) {
  std::vector<std::string> out;
  for (const ResolvedControl& c : resolve(state, tab))
    if (c.selected) out.push_back(one_line(c.caption));
  return out;
}

// Situations the table tests put a state in; Elevated sets only the elevated flag and opens no
// analysis.
enum class Situation { None, Scanning, Paused, Finished, Elevated };

void put_in(AppState& state, Situation s) {
  // The flag is true for Elevated alone, so every other situation clears it.
  state.elevated = s == Situation::Elevated;
  // None and Elevated leave `analysis` empty, so the ribbon sees no open analysis.
  if (s == Situation::None || s == Situation::Elevated) return;
  // Every analysis case gets the same tree of two files, seven bytes across two folders;
  // open_tree's second argument is true only for Finished.
  state.analysis = testing::open_tree(build_tree({{"a/b.txt", 5}, {"c.txt", 7}}).tree, s == Situation::Finished);
  // Scanning and Paused differ only in this flag; Finished stores false.
  state.analysis->control->paused.store(s == Situation::Paused);
  state.roots = {"/r"};
}

TEST(RibbonTable, EveryControlOfEveryFixedTabReactsOnlyWhenItsConditionHolds) {
  const std::vector<std::string> tab0_all{"Selecionar pasta ou unidade", "Parar", "Atualizar análise",
                                          "Remover análise", "Tamanho", "Espaço alocado", "Número de arquivos",
                                          "Porcentagem", "Auto", "GB", "MB", "KB", "Expandir", "Exportar",
                                          "Buscar arquivos", "Arquivos duplicados", "Opções"};
  // tab0_done is tab0_all less the entry at index 1, "Parar".
  std::vector<std::string> tab0_done = tab0_all;
  tab0_done.erase(tab0_done.begin() + 1);  // "Parar" only while the scan runs
  // With no analysis, only the chooser, the metric and unit toggles and "Opções" react on tab 0.
  const std::vector<std::string> tab0_none{"Selecionar pasta ou unidade", "Tamanho", "Espaço alocado",
                                           "Número de arquivos", "Porcentagem", "Auto", "GB", "MB", "KB", "Opções"};
  const std::vector<std::string> tab2_all{"Arquivos duplicados", "Arquivos muito antigos", "Arquivos muito grandes",
                                          "Arquivos temporários", "Busca personalizada", "Opções", "Menu de contexto",
                                          "Reiniciar como administrador"};
  const std::vector<std::string> tab2_none{"Arquivos duplicados", "Arquivos muito antigos", "Arquivos muito grandes",
                                           "Arquivos temporários", "Opções", "Menu de contexto",
                                           "Reiniciar como administrador"};
  // pop_back removes the last entry, "Reiniciar como administrador", so that control stays
  // inactive in an elevated state.
  std::vector<std::string> tab2_elevated = tab2_none;
  tab2_elevated.pop_back();
  const std::vector<std::string> tab3_none{"Tema escuro", "Tema claro", "Aumentar", "Diminuir"};
  // An open analysis adds "Expandir" to tab 3.
  const std::vector<std::string> tab3_open{"Tema escuro", "Tema claro", "Aumentar", "Diminuir", "Expandir"};
  const std::vector<std::string> help{"Atalhos e sobre", "Primeiros passos"};

  // `tabs` is indexed by tab number, 0 to 4; an empty vector means no control of that tab reacts,
  // as on tab 1 when no analysis is open.
  struct Case {
    Situation situation;
    std::vector<std::string> tabs[5];
  };
  const Case cases[] = {
      {Situation::None, {tab0_none, {}, tab2_none, tab3_none, help}},
      {Situation::Elevated, {tab0_none, {}, tab2_elevated, tab3_none, help}},
      {Situation::Scanning,
       {tab0_all, {"Pausar", "Parar", "Atualizar", "Remover análise", "Locais não lidos"}, tab2_all, tab3_open, help}},
      {Situation::Paused,
       {tab0_all, {"Retomar", "Parar", "Atualizar", "Remover análise", "Locais não lidos"}, tab2_all, tab3_open, help}},
      {Situation::Finished,
       {tab0_done, {"Atualizar", "Remover análise", "Locais não lidos"}, tab2_all, tab3_open, help}},
  };
  // A fresh AppState for each case, so one case's analysis or flags never reach the next.
  for (const Case& c : cases) {
    AppState state;
    put_in(state, c.situation);
    // Only the five fixed tabs; the contextual tab has its own tests below.
    for (uint8_t tab = 0; tab < 5; ++tab)
      EXPECT_EQ(enabled(state, tab), c.tabs[tab]) << "situation " << static_cast<int>(c.situation) << ", tab "
                                                  << int(tab);
  }
}

// front() is tab 1's first control; its caption and icon follow the paused flag, and its command
// is checked once the flag is back to false.
TEST(RibbonTable, PauseShowsResumeWithItsIconWhilePaused) {
  AppState state;
  put_in(state, Situation::Paused);
  ResolvedControl pause = resolve(state, 1).front();
  EXPECT_STREQ(pause.caption, "Retomar");
  EXPECT_EQ(pause.icon, 3);
  state.analysis->control->paused.store(false);
  pause = resolve(state, 1).front();
  EXPECT_STREQ(pause.caption, "Pausar");
  EXPECT_EQ(pause.icon, 2);
  EXPECT_EQ(pause.command, Command{TogglePause{}});
}

TEST(RibbonTable, TogglesShowTheMetricUnitAndThemeInForce) {
  AppState state;
  // A default AppState selects the allocated-space metric, the automatic unit and the dark theme.
  EXPECT_EQ(selected(state, 0), (std::vector<std::string>{"Espaço alocado", "Auto"}));
  EXPECT_EQ(selected(state, 3), std::vector<std::string>{"Tema escuro"});
  state.metric = SizeMetric::Porcentagem;
  state.unit = SizeUnit::GB;
  // With the theme "auto" the dark flag holds the desktop's answer.
  state.prefs.tema = Theme::Auto;
  state.dark = false;
  EXPECT_EQ(selected(state, 0), (std::vector<std::string>{"Porcentagem", "GB"}));
  EXPECT_EQ(selected(state, 3), std::vector<std::string>{"Tema claro"});
}

TEST(RibbonTable, QueuedCommandsCarryTheirPayloads) {
  AppState state;
  put_in(state, Situation::Finished);
  // Keys are the tab number followed by the one-line caption, e.g. "2Menu de contexto", because
  // captions such as "Arquivos duplicados" and "Opções" appear on more than one tab; emplace keeps
  // the first control if a key repeats.
  std::map<std::string, Command> commands;
  for (uint8_t tab = 0; tab < 5; ++tab)
    for (const ResolvedControl& c : resolve(state, tab))
      if (c.command) commands.emplace(std::to_string(tab) + one_line(c.caption), *c.command);
  EXPECT_EQ(commands.at("0Selecionar pasta ou unidade"), Command{ChooseFolder{}});
  EXPECT_EQ(commands.at("0Buscar arquivos"), Command{SelectView{ViewTab::Buscar}});
  EXPECT_EQ(commands.at("0Arquivos duplicados"), Command{SelectView{ViewTab::Duplicados}});
  EXPECT_EQ(commands.at("0Opções"), Command{OpenOptions{0}});
  EXPECT_EQ(commands.at("1Remover análise"), Command{CloseAnalysis{}});
  // RunTask and OpenOptions carry numeric payloads; the test pins the exact values 4, 7 and 18.
  EXPECT_EQ(commands.at("2Arquivos duplicados"), Command{RunTask{4}});
  EXPECT_EQ(commands.at("2Arquivos temporários"), Command{RunTask{7}});
  EXPECT_EQ(commands.at("2Menu de contexto"), Command{OpenOptions{18}});
  EXPECT_EQ(commands.at("2Reiniciar como administrador"), Command{RestartAsAdmin{}});
  // Metric, unit, theme, zoom, the window flags and the menus act at once.
  EXPECT_FALSE(commands.contains("0Porcentagem"));
  EXPECT_FALSE(commands.contains("3Aumentar"));
  EXPECT_FALSE(commands.contains("4Atalhos e sobre"));
  EXPECT_FALSE(commands.contains("0Expandir"));
}

// [SECTION] The contextual tab

TEST(RibbonSelectionList, ListedSelectedRowsInListingOrderElseTheSelectionByAscendingId) {
  // One listing, one selection and the list the ribbon should act on.
  struct Case {
    std::vector<NodeId> listed;
    NodeSet selection;
    std::vector<NodeId> expected;
  };
  // Rule traced on the first case: 9, 2 and 5 are selected and listed, so they come in listing
  // order, 9, 2, 5. In the last case 4101 and 8197 share their low 12 bits with 5, and 4096 shares
  // them with 0; only 5 itself is listed, so the list is {5} and the unlisted 0 is dropped.
  const Case cases[] = {
      {{9, 4, 7, 2, 5}, {2, 9, 5}, {9, 2, 5}},       // listing order
      {{9, 4, 7}, {30, 3, 12}, {3, 12, 30}},         // none listed: ascending ids
      {{}, {30, 3, 12}, {3, 12, 30}},                // nothing listed
      {{9, 4, 7}, {}, {}},                           // nothing selected
      {{4, 7, 4, 9, 7}, {7, 4}, {4, 7}},             // two lists showing an id: its first place
      {{4101, 5, 8197, 4096}, {5, 0}, {5}},          // ids alike in their low 12 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ribbon_selection_list(c.listed, c.selection), c.expected);
    // The questions a frame asks answer as the whole list would.
    const RibbonSelection lazy(c.listed, c.selection);
    EXPECT_EQ(lazy.empty(), c.expected.empty());
    EXPECT_EQ(lazy.single(), c.expected.size() == 1 ? std::optional<NodeId>(c.expected[0]) : std::nullopt);
    // The probe ids include ids that no case expects, so a wrong `true` from any_of is caught.
    for (NodeId id : {0u, 2u, 3u, 4u, 5u, 9u, 30u, 4096u})
      EXPECT_EQ(lazy.any_of([&](NodeId x) { return x == id; }), std::ranges::count(c.expected, id) > 0) << id;
  }
}

// Every id from 1 to 1,000,000 is both listed and selected, so any built list would hold a million
// entries.
TEST(RibbonSelectionList, AMillionSelectedRowsAreAskedAboutWithoutMakingTheList) {
  std::vector<NodeId> listed;
  NodeSet selection;
  for (NodeId id = 1; id <= 1'000'000; ++id) {
    listed.push_back(id);
    selection.insert(id);
  }
  const RibbonSelection lazy(listed, selection);
  EXPECT_FALSE(lazy.single());
  size_t asked = 0;
  // The predicate counts its calls and passes on the third, so any_of has to stop at the first id
  // that passes.
  EXPECT_TRUE(lazy.any_of([&](NodeId) { return ++asked == 3; }));
  EXPECT_EQ(asked, 3u) << "stops at the first id that passes";
  // Many selected, one of them listed: that one is the list.
  const std::vector<NodeId> one_listed{7'000'000, 500'000, 8'000'000};
  EXPECT_EQ(RibbonSelection(one_listed, selection).single(), std::optional<NodeId>(500'000));
  EXPECT_EQ(RibbonSelection(one_listed, selection).list(), std::vector<NodeId>{500'000});
}

// Five files whose ids are kept in name order; the Detalhes view gives the row of tabs a
// contextual tab, which is opened at once.
class ContextualTab : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_tree({{"a.txt", 1}, {"b.txt", 2}, {"c.txt", 3}, {"d.txt", 4}, {"e.txt", 5}});
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) ids.push_back(built.id(name));
    // open_tree is called with one argument; the export test below expects "Exportar lista" to be
    // enabled before it stores false in `done`.
    state.analysis = testing::open_tree(std::move(built.tree));
    state.roots = {"/r"};
    state.view = ViewTab::Detalhes;
    state.ribbon_tab = kContextualTab;
  }
  // Controls are keyed by one-line caption, so lookups use "Copiar caminho" rather than the
  // two-line form.
  std::map<std::string, ResolvedControl> controls() {
    std::map<std::string, ResolvedControl> out;
    for (ResolvedControl& c : resolve(state, kContextualTab)) out.emplace(one_line(c.caption), std::move(c));
    return out;
  }
  // What a click on the control queues.
  std::optional<Command> click(const std::string& caption) {
    // Controls and facts are resolved again on each call, so a click sees the selection as it is
    // at that moment.
    return ribbon_click_command(controls().at(caption), ribbon_facts(state));
  }
  AppState state;
  std::vector<NodeId> ids;
};

TEST_F(ContextualTab, ThreeSelectedRowsCopyInListingOrderAndCannotBeShownInTheFileManager) {
  // Listing order 4, 0, 3, 1, 2 with 0, 1 and 4 selected: every list command gets ids 4, 0, 1.
  state.listed_rows = {ids[4], ids[0], ids[3], ids[1], ids[2]};
  state.selection = {ids[0], ids[1], ids[4]};
  auto c = controls();
  EXPECT_FALSE(c.at("Mostrar no gerenciador").enabled);
  EXPECT_TRUE(c.at("Copiar caminho").enabled);
  EXPECT_EQ(click("Copiar caminho"), (Command{CopyPaths{{ids[4], ids[0], ids[1]}}}));
  EXPECT_EQ(click("Mover para a Lixeira"), (Command{MoveToRecycleBin{{ids[4], ids[0], ids[1]}}}));
  EXPECT_EQ(click("Exportar lista"), (Command{ExportListCsv{{ids[4], ids[0], ids[1]}}}));

  // With a single selected row, "Mostrar no gerenciador" reacts and carries that one id.
  state.selection = {ids[3]};
  c = controls();
  EXPECT_TRUE(c.at("Mostrar no gerenciador").enabled);
  EXPECT_EQ(click("Mostrar no gerenciador"), (Command{ShowInExplorer{ids[3]}}));
}

TEST_F(ContextualTab, NothingSelectedExportsEveryListedRowOnceTheScanHasEnded) {
  // Nothing selected: copy and trash stay off, and the export takes every listed row in listing
  // order.
  state.listed_rows = {ids[2], ids[0]};
  auto c = controls();
  EXPECT_FALSE(c.at("Copiar caminho").enabled);
  EXPECT_FALSE(c.at("Mover para a Lixeira").enabled);
  EXPECT_TRUE(c.at("Exportar lista").enabled);
  EXPECT_EQ(click("Exportar lista"), (Command{ExportListCsv{{ids[2], ids[0]}}}));
  // The executor exports only a finished analysis: the button agrees, and
  // says so without trying the listed rows one by one, frame after frame.
  state.analysis->control->done.store(false);
  EXPECT_FALSE(controls().at("Exportar lista").enabled);
  size_t exports_asked = 0;
  // A can_run that always says yes and counts ExportListCsv questions; a count of zero means the
  // unfinished scan turns the button off before any export command is put to can_run.
  resolve_ribbon_tab(kContextualTab, ribbon_facts(state), [&](const Command& command) {
    exports_asked += std::holds_alternative<ExportListCsv>(command);
    return true;
  });
  EXPECT_EQ(exports_asked, 0u);
  state.analysis->control->done.store(true);
  // A finished scan with nothing listed and nothing selected leaves nothing to export.
  state.listed_rows.clear();
  EXPECT_FALSE(controls().at("Exportar lista").enabled);
}

TEST_F(ContextualTab, ASelectionOfRemovedItemsOffersNothing) {
  // The flag is set through the tree's write handle; the selection then holds only a removed item,
  // so none of the three commands reacts.
  state.analysis->tree->write()->set_flags(ids[1], kRemoved);
  state.selection = {ids[1]};
  state.listed_rows = {ids[0]};
  auto c = controls();
  EXPECT_FALSE(c.at("Mostrar no gerenciador").enabled);
  EXPECT_FALSE(c.at("Copiar caminho").enabled);
  EXPECT_FALSE(c.at("Mover para a Lixeira").enabled);
  // A live id beside it is enough to offer the list commands.
  state.selection.insert(ids[2]);
  c = controls();
  EXPECT_TRUE(c.at("Copiar caminho").enabled);
  // Neither id is listed, so the list falls back to the selection in ascending id order and still
  // includes the removed ids[1].
  EXPECT_EQ(click("Copiar caminho"), (Command{CopyPaths{{ids[1], ids[2]}}}));
}

// The selection and the rows listed are read on the contextual tab only;
// a fixed tab's facts carry neither, however much is selected.
TEST_F(ContextualTab, OnlyTheContextualTabsFactsCarryTheSelection) {
  // Listed 2, 0, 4 with 0 and 2 selected: on the contextual tab the list is ids[2], ids[0].
  state.listed_rows = {ids[2], ids[0], ids[4]};
  state.selection = {ids[0], ids[2]};
  // The loop runs through kContextualTab itself; analysis_open is true on every tab.
  for (uint8_t tab = 0; tab <= kContextualTab; ++tab) {
    SCOPED_TRACE(int(tab));
    state.ribbon_tab = tab;
    const RibbonFacts f = ribbon_facts(state);
    const bool contextual = tab == kContextualTab;
    EXPECT_EQ(f.selection.list(), contextual ? (std::vector<NodeId>{ids[2], ids[0]}) : std::vector<NodeId>{});
    EXPECT_EQ(f.listed_rows.size(), contextual ? 3u : 0u);
    EXPECT_TRUE(f.analysis_open);
  }
}

// [SECTION] Tabs, menus, sizes

TEST(RibbonTabs, TheContextualTabFollowsTheListViews) {
  auto captions = [](bool open, ViewTab view) {
    std::vector<std::string> out;
    for (const RibbonTabEntry& t : ribbon_tab_list(open, view)) out.push_back(t.caption);
    return out;
  };
  const std::vector<std::string> fixed{"Página inicial", "Varredura", "Ferramentas", "Visualizar", "Ajuda"};
  // With no analysis, or with the Grafico view, only the five fixed tabs appear; Detalhes, Maiores
  // and Buscar add a sixth tab whose value is kContextualTab.
  EXPECT_EQ(captions(false, ViewTab::Detalhes), fixed);
  EXPECT_EQ(captions(true, ViewTab::Grafico), fixed);
  EXPECT_EQ(captions(true, ViewTab::Detalhes).back(), "Ferramentas de Detalhes");
  EXPECT_EQ(captions(true, ViewTab::Maiores).back(), "Ferramentas de Arquivos principais");
  EXPECT_EQ(captions(true, ViewTab::Buscar).back(), "Ferramentas de Busca");
  EXPECT_EQ(ribbon_tab_list(true, ViewTab::Buscar).back().tab, kContextualTab);
}

TEST(RibbonMenus, ExpandOffersFourLevelsThenCollapseAndExportSevenFormatsThenItsOptions) {
  std::vector<std::string> captions;
  std::vector<Command> commands;
  for (const RibbonMenuEntry& e : expand_menu_entries()) {
    captions.push_back(e.caption);
    commands.push_back(e.command);
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Expandir até o nível 1", "Expandir até o nível 2",
                                                "Expandir até o nível 3", "Expandir até o nível 4", "Recolher tudo"}));
  EXPECT_EQ(commands[2], Command{ExpandToLevel{3}});
  // The fifth entry, "Recolher tudo", queues level 0.
  EXPECT_EQ(commands[4], Command{ExpandToLevel{0}});

  const auto exports = export_menu_entries();
  captions.clear();
  for (const RibbonMenuEntry& e : exports) captions.push_back(e.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"PDF (.pdf)…", "Excel (.xlsx)…", "HTML (.html)…", "CSV (.csv)…",
                                                "SQLite (.db)…", "Texto (.txt)…", "XML (.xml)…",
                                                "Opções de exportação…"}));
  // The seven format entries queue ReportFormat values 1 to 7 in menu order; only the eighth entry
  // has a separator before it, and it opens options page 12.
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(exports[i].command, Command{ExportReport{static_cast<ReportFormat>(i + 1)}});
    EXPECT_FALSE(exports[i].separator_before);
  }
  EXPECT_TRUE(exports[7].separator_before);
  EXPECT_EQ(exports[7].command, Command{OpenOptions{12}});
}

TEST(RibbonSizes, ALargeButtonIsItsLongerLinePlusTenAtLeastFortyEight) {
  const MeasureText measure = [](std::string_view s) { return 6.0f * static_cast<float>(s.size()); };
  EXPECT_EQ(large_button_width("Auto", measure, 1), 48);
  EXPECT_EQ(large_button_width("Reiniciar como\nadministrador", measure, 1), 6 * 14 + 10);  // the first line
  EXPECT_EQ(large_button_width("Porcentagem", measure, 1), 6 * 11 + 10);
  // At a zoom both terms scale (the measure is already at the zoomed size).
  EXPECT_EQ(large_button_width("Auto", measure, 2.5f), 120);
}

TEST(RibbonSizes, ZoomStepsStopAtTheirLimits) {
  // The expected values match 1.1 raised to the number of steps: 1.1^-5 ≈ 0.6209 and 1.1^9 ≈
  // 2.3579; both ends are clamped to kMinZoom and kMaxZoom.
  EXPECT_EQ(zoom_of_steps(0), 1.0f);
  // Six steps down from 1 stop at 0.6; the fifth gives about 0.62.
  EXPECT_NEAR(zoom_of_steps(-5), 0.6209f, 0.0001f);
  EXPECT_EQ(zoom_of_steps(kMinZoomSteps), kMinZoom);
  EXPECT_EQ(kMinZoomSteps, -6);
  EXPECT_NEAR(zoom_of_steps(9), 2.3579f, 0.0001f);
  EXPECT_EQ(zoom_of_steps(kMaxZoomSteps), kMaxZoom);
  EXPECT_EQ(kMaxZoomSteps, 10);
  // Steps are taken one by one: past a limit a press does nothing, and the
  // same number of steps back returns to exactly 100 %.
  Toolkit toolkit;
  // From 0, thirteen steps up stop at 10, and ten steps down land on 0 again, which is exactly
  // 1.0; nine steps down then stop at -6.
  step_zoom(toolkit, 13);
  EXPECT_EQ(toolkit.zoom_steps, kMaxZoomSteps);
  step_zoom(toolkit, -10);
  EXPECT_EQ(zoom_of_steps(toolkit.zoom_steps), 1.0f);
  step_zoom(toolkit, -9);
  EXPECT_EQ(toolkit.zoom_steps, kMinZoomSteps);
}

TEST(RibbonLayout, GroupsFollowTheTabTableWithASeparatorAfterEach) {
  AppState state;
  // Three measures at 6, 5 and 7 points per byte, at zoom 1; the first serves as m.caption and the
  // second as m.title.
  const RibbonMeasures m{[](std::string_view s) { return 6.0f * static_cast<float>(s.size()); },
                         [](std::string_view s) { return 5.0f * static_cast<float>(s.size()); },
                         [](std::string_view s) { return 7.0f * static_cast<float>(s.size()); }, 1.0f};
  // The expected group titles, indexed by tab; the sixth entry is for the contextual tab, and
  // "Árvore de pastas" appears on both tab 0 and tab 3.
  const std::vector<std::vector<std::string_view>> groups{
      {"Analisar", "Modo", "Unidade", "Árvore de pastas", "Resultado", "Ferramentas"},
      {"Varredura", "Problemas"},
      {"Busca", "Sistema"},
      {"Aparência", "Zoom", "Árvore de pastas"},
      {"Ajuda"},
      {"Itens selecionados", "Lista"}};
  // A default state with no analysis, for every tab including the contextual one.
  for (uint8_t tab = 0; tab < kRibbonTabCount; ++tab) {
    const auto controls = resolve(state, tab);
    const RibbonLayout layout = layout_ribbon(controls, m);
    std::vector<std::string_view> titles;
    for (const RibbonGroupPlace& g : layout.groups) titles.push_back(g.title);
    EXPECT_EQ(titles, groups[tab]);
    // 83 is the title strip's top, 67, plus its height, 16; the width ends 7 past the last
    // separator.
    EXPECT_EQ(layout.height, 83);
    EXPECT_EQ(layout.width, layout.groups.back().separator_x + 7);
    for (const RibbonGroupPlace& g : layout.groups) {
      EXPECT_EQ(g.title_strip.y, 67);
      EXPECT_EQ(g.title_strip.h, 16);
    }
  }

  const auto controls = resolve(state, 0);
  const RibbonLayout layout = layout_ribbon(controls, m);
  // "Analisar": the large button, then "Parar", "Atualizar análise" and
  // "Remover análise" in a column 21 high each, 1 apart, centred on the row.
  const RibbonBox& choose = layout.controls[0];
  // The caption "Selecionar\npasta ou unidade" is sized by "pasta ou unidade", 16 bytes: 6 × 16 +
  // 10 = 106 wide and 66 high.
  EXPECT_EQ(choose, (RibbonBox{0, 0, 6 * 16 + 10, 66}));
  const float column_x = choose.w + 2;
  const float refresh = m.caption("Atualizar análise") + 29;
  // Each small button is its caption's width plus 29, and 21 high. Three of them with 1 between
  // make 65 in a row 66 high, so they start at 0.5, 22.5 and 44.5.
  EXPECT_EQ(layout.controls[1], (RibbonBox{column_x, 0.5f, m.caption("Parar") + 29, 21}));
  EXPECT_EQ(layout.controls[2], (RibbonBox{column_x, 22.5f, refresh, 21}));
  EXPECT_EQ(layout.controls[3], (RibbonBox{column_x, 44.5f, m.caption("Remover análise") + 29, 21}));
  // The column is as wide as its widest button.
  EXPECT_EQ(layout.groups[0].separator_x, column_x + refresh + 2);
  // "Unidade": "Auto", then the toggles, at least 34 wide.
  EXPECT_EQ(layout.controls[9].w, 34);
  // Controls 8 and 9 are "Auto" and "GB"; "Auto" is a large button at its 48 minimum, and "GB"
  // starts 2 points after it.
  EXPECT_EQ(layout.controls[9].x, layout.controls[8].x + 48 + 2);
  // "Árvore de pastas" holds one button narrower than its title: the strip
  // takes the title's width and the separator follows the strip.
  const RibbonGroupPlace& tree = layout.groups[3];
  EXPECT_LT(layout.controls[12].w, m.title("Árvore de pastas"));
  EXPECT_EQ(tree.title_strip.w, 5 * std::string_view("Árvore de pastas").size());
  EXPECT_EQ(tree.separator_x, tree.title_strip.x + tree.title_strip.w + 2);
}

}  // namespace
}  // namespace tarnwick
