// Start-up: the command line, the elevated relaunch and building the state.
#include <gtest/gtest.h>

#include "desktop/atomic_file.h"
#include "desktop/elevation.h"
#include "ui/frame/app.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using testing::UiTest;
using Args = std::vector<std::string>;

// [SECTION] Command line

TEST(CommandLineTest, Table) {
  // Each case pairs a raw argument list with the CommandLine fields the parser must fill; every
  // field a case leaves out must keep its default.
  struct Case {
    Args args;
    CommandLine expected;
  };
  // Builds an expected CommandLine by letting a lambda change a default one, so each case spells
  // out only the fields it differs in.
  const auto line = [](auto fill) {
    CommandLine l;
    fill(l);
    return l;
  };
  // Reading the table: a value-taking option takes the next argument even when it looks like a
  // switch, so {"--aba", "--claro"} gives tab "--claro". Left last with nothing after it, such an
  // option sets nothing. Unknown options, including a differently cased "--ABA", count as plain
  // arguments, and the last plain argument becomes path, so {"/a", "/b"} gives path "/b".
  const Case cases[] = {
      {{}, {}},
      {{"/a", "/b"}, line([](CommandLine& l) { l.path = "/b"; })},
      {{"--aba"}, {}},
      {{"--aba", "--claro"}, line([](CommandLine& l) { l.tab = "--claro"; })},
      {{"--screenshot"}, {}},
      {{"--screenshot", "--escuro", "/x"},
       line([](CommandLine& l) {
         l.screenshot_path = "--escuro";
         l.path = "/x";
       })},
      {{"--ABA", "detalhes"}, line([](CommandLine& l) { l.path = "detalhes"; })},
      {{"--outra"}, line([](CommandLine& l) { l.path = "--outra"; })},
      {{"--escuro", "--claro"},
       line([](CommandLine& l) {
         l.dark_switch = true;
         l.light_switch = true;
       })},
      {{"--elevado"}, line([](CommandLine& l) { l.no_elevation = true; })},
      {{"--sem-elevar"}, line([](CommandLine& l) { l.no_elevation = true; })},
      {{"--aba", "buscar", "--pagina", "pdf", "--aba", "maiores"},
       line([](CommandLine& l) {
         l.tab = "maiores";
         l.page = "pdf";
       })},
      {{"--aba", "x", "--aba", "\xff"}, line([](CommandLine& l) { l.tab = "x"; })},
      {{"\xff\xfe", "--pagina"}, line([](CommandLine& l) { l.path = "\xff\xfe"; })},
      {{"/p", "--screenshot", "a.png"},
       line([](CommandLine& l) {
         l.path = "/p";
         l.screenshot_path = "a.png";
       })},
  };
  // Every case goes through parse_command_line and is compared field by field, so a failure names
  // the exact field that differs.
  for (const Case& c : cases) {
    const CommandLine got = parse_command_line(c.args);
    // Lists the arguments in brackets, e.g. "[--aba][x]", to tell the failing case apart.
    std::string where;
    for (const std::string& a : c.args) where += "[" + a + "]";
    EXPECT_EQ(got.path, c.expected.path) << where;
    EXPECT_EQ(got.tab, c.expected.tab) << where;
    EXPECT_EQ(got.page, c.expected.page) << where;
    EXPECT_EQ(got.screenshot_path, c.expected.screenshot_path) << where;
    EXPECT_EQ(got.dark_switch, c.expected.dark_switch) << where;
    EXPECT_EQ(got.light_switch, c.expected.light_switch) << where;
    EXPECT_EQ(got.no_elevation, c.expected.no_elevation) << where;
  }
}

// [SECTION] Elevated relaunch

struct FakeSystem {
  // The knobs are static so the plain function pointers handed to StartupOps can reach them; each
  // case sets them again before its call.
  static inline bool elevated = false;
  static inline bool always_admin = false;
  static inline bool accepted = true;
  // Counts calls to load, so the test can show that a screenshot run never reads the profile.
  static inline int loads = 0;
  static inline std::vector<Args> relaunches;

  static bool is_elevated() { return elevated; }
  // Returns the default preferences with only sempre_admin taken from always_admin.
  static Preferences load() {
    ++loads;
    Preferences p = default_preferences();
    p.sempre_admin = always_admin;
    return p;
  }
  // Records the arguments, then succeeds or fails with a message depending on accepted, standing
  // in for the user accepting or refusing the elevation prompt.
  static Result<Ok, std::string> relaunch(const Args& args) {
    relaunches.push_back(args);
    if (accepted) return Ok{};
    return Failure{std::string("recusado")};
  }
};

// By the table, a relaunch is tried only when the process is not elevated, sempre_admin is on, and
// neither --sem-elevar, --elevado nor --screenshot was given. The function returns true, meaning
// this instance should end, only when that relaunch succeeded.
TEST(RelaunchTest, OnlyWhenAskedAndAllowed) {
  const StartupOps ops{FakeSystem::is_elevated, FakeSystem::load, FakeSystem::relaunch};
  struct Case {
    const char* what;
    Args args;
    bool elevated, always_admin, accepted;
    // ends is the expected return value; relaunch_tried says whether the fake must have been
    // called exactly once.
    bool ends;
    bool relaunch_tried;
  };
  const Case cases[] = {
      {"pedido", {"/dados", "--aba", "idade"}, false, true, true, true, true},
      {"recusado", {"/dados"}, false, true, false, false, true},
      {"preferência desligada", {"/dados"}, false, false, true, false, false},
      {"--sem-elevar", {"--sem-elevar"}, false, true, true, false, false},
      {"--elevado", {"--elevado", "/dados"}, false, true, true, false, false},
      {"já elevado", {"/dados"}, true, true, true, false, false},
      {"captura", {"--screenshot", "a.png"}, false, true, true, false, false},
      // An option that takes a value, last: it has none, and the new
      // instance must not find one either.
      {"--screenshot por último", {"/dados", "--screenshot"}, false, true, true, true, true},
      {"--aba por último", {"/dados", "--aba"}, false, true, true, true, true},
      {"--pagina por último", {"--pagina"}, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    FakeSystem::elevated = c.elevated;
    FakeSystem::always_admin = c.always_admin;
    FakeSystem::accepted = c.accepted;
    // Cleared so the size check below counts only this case's attempt.
    FakeSystem::relaunches.clear();
    EXPECT_EQ(relaunch_elevated_if_asked(parse_command_line(c.args), c.args, ops), c.ends) << c.what;
    if (c.relaunch_tried) {
      ASSERT_EQ(FakeSystem::relaunches.size(), 1u) << c.what;
      // The new instance reads the same command line, and does not ask again.
      CommandLine same = parse_command_line(c.args);
      // Only no_elevation may differ, because the relaunch prepends "--elevado". Prepending must
      // not shift any other value, even when a value-taking option stands last and has no value.
      same.no_elevation = true;
      EXPECT_TRUE(parse_command_line(FakeSystem::relaunches[0]) == same) << c.what;
      Args expected{"--elevado"};
      // The new arguments are "--elevado" followed by the originals unchanged, e.g. {"/dados"}
      // becomes {"--elevado", "/dados"}.
      expected.insert(expected.end(), c.args.begin(), c.args.end());
      EXPECT_EQ(FakeSystem::relaunches[0], expected) << c.what;
    } else {
      EXPECT_TRUE(FakeSystem::relaunches.empty()) << c.what;
    }
  }
  // A screenshot run does not even read the profile.
  FakeSystem::loads = 0;
  relaunch_elevated_if_asked(parse_command_line({"--screenshot", "a.png"}), {"--screenshot", "a.png"}, ops);
  // Reset just before, so any load during the screenshot call would show here.
  EXPECT_EQ(FakeSystem::loads, 0);
}

// [SECTION] Construction

class CreateAppTest : public UiTest {
 protected:
  // Parses through the same function the application uses, so these tests see exactly what
  // start-up would.
  CommandLine args(const Args& a) { return parse_command_line(a); }
};

// Per the table, --aba picks a view only for known lowercase names; "Maiores" and "opcoes" stay on
// Detalhes. In simple mode, proprietarios and historico fall back to Detalhes, while idade is
// kept.
TEST_F(CreateAppTest, FirstView) {
  struct Case {
    Args args;
    bool simple;
    ViewTab view;
  };
  const Case cases[] = {
      {{}, false, ViewTab::Detalhes},
      {{"--aba", "proprietarios"}, false, ViewTab::Usuarios},
      {{"--aba", "historico"}, false, ViewTab::Historico},
      // The simple mode hides their tabs: the window opens on Detalhes.
      {{"--aba", "proprietarios"}, true, ViewTab::Detalhes},
      {{"--aba", "historico"}, true, ViewTab::Detalhes},
      {{"--aba", "idade"}, true, ViewTab::Idade},
      {{"--aba", "Maiores"}, false, ViewTab::Detalhes},
      {{"--aba", "idade"}, false, ViewTab::Idade},
      {{"--aba", "opcoes"}, false, ViewTab::Detalhes},
  };
  for (const Case& c : cases) {
    // Rewrites the profile before each make_app, so every case starts from just this text; the
    // empty text leaves the defaults.
    write_profile_file("preferencias.txt", c.simple ? "modo_aplicacao=simples" : "");
    AppState& state = make_app(args(c.args));
    // c.args[1] is the tab name, printed to identify the case.
    EXPECT_EQ(state.view, c.view) << (c.args.empty() ? "" : c.args[1]);
  }
}

// Per the table, modo values match only in lowercase, so "Alocado" falls back to Alocado's default
// anyway. unidade matches only in uppercase, so "gb" falls back to Auto while "GB" gives GB. A
// switch overrides the stored theme, and with both switches given, --escuro wins.
TEST_F(CreateAppTest, MetricUnitAndThemeFromTheProfileAndSwitches) {
  struct Case {
    std::string stored;
    Args args;
    SizeMetric metric;
    SizeUnit unit;
    Theme theme;
    bool dark;
  };
  const Case cases[] = {
      {"", {}, SizeMetric::Alocado, SizeUnit::Auto, Theme::Escuro, true},
      {"modo=alocado\nunidade=gb", {}, SizeMetric::Alocado, SizeUnit::Auto, Theme::Escuro, true},
      {"modo=Alocado\nunidade=GB", {}, SizeMetric::Alocado, SizeUnit::GB, Theme::Escuro, true},
      {"modo=tamanho\nunidade=KB\ntema=claro", {}, SizeMetric::Tamanho, SizeUnit::KB, Theme::Claro, false},
      {"modo=porcentagem\ntema=claro", {"--escuro"}, SizeMetric::Porcentagem, SizeUnit::Auto, Theme::Escuro, true},
      {"modo=arquivos", {"--claro"}, SizeMetric::Arquivos, SizeUnit::Auto, Theme::Claro, false},
      {"tema=claro", {"--claro", "--escuro"}, SizeMetric::Alocado, SizeUnit::Auto, Theme::Escuro, true},
  };
  for (const Case& c : cases) {
    write_profile_file("preferencias.txt", c.stored);
    AppState& state = make_app(args(c.args));
    EXPECT_EQ(state.metric, c.metric) << c.stored;
    EXPECT_EQ(state.unit, c.unit) << c.stored;
    EXPECT_EQ(state.prefs.tema, c.theme) << c.stored;
    EXPECT_EQ(state.dark, c.dark) << c.stored;
    // The switch stays in memory only.
    EXPECT_EQ(open_app_data(profile()).preferences.count("tema"), c.stored.find("tema") != std::string::npos ? 1u : 0u);
  }
}

TEST_F(CreateAppTest, StartUpAnalysis) {
  // inner lies inside one, and link is a symbolic link to one; both are used to check how
  // duplicate roots are judged.
  const std::string one = disk.dir("um"), two = disk.dir("dois"), inner = disk.dir("um/dentro");
  const std::string link = disk.symlink("atalho", one);
  // The prefix of an "ao_iniciar=caminhos" profile; each case appends its own "|"-separated list.
  const std::string paths = "ao_iniciar=caminhos\ncaminhos_iniciais=";
  struct Case {
    const char* what;
    std::string prefs;
    std::string recent;
    Args args;
    std::vector<std::string> roots;  // empty: nothing analysed
    bool first_steps;
  };
  // Worked case: one|/nao/existe|link gives roots {one}, with the missing path and the link both
  // left out. "ultima" analyses the first line of recentes.txt, and a path argument beats it.
  // First steps show only when nothing is analysed, inicio=sim and no --aba opcoes or arquivo was
  // given.
  const Case cases[] = {
      {"nada", "ao_iniciar=nada\ninicio=sim", "", {}, {}, true},
      {"nada, sem primeiros passos", "ao_iniciar=nada\ninicio=nao", "", {}, {}, false},
      {"caminhos: um existe", paths + one + "|/nao/existe|" + link, "", {}, {one}, false},
      {"caminhos: dois existem", paths + one + "|" + two, "", {}, {one, two}, false},
      // Judged as the analysis reads them: the link written with "/" is
      // dropped, and a folder inside another is read once.
      {"caminhos: um atalho com /", paths + one + "|" + link + "/|" + two, "", {}, {one, two}, false},
      {"caminhos: um dentro do outro", paths + inner + "|" + one + "|" + two + "/", "", {}, {one, two}, false},
      {"ultima sem recentes", "ao_iniciar=ultima\ninicio=sim", "", {}, {}, true},
      {"ultima", "ao_iniciar=ultima\ninicio=sim", two + "\n" + one, {}, {two}, false},
      {"caminho dado vence", "ao_iniciar=ultima\ninicio=sim", two, {one}, {one}, false},
      {"--aba opcoes fecha os primeiros passos", "ao_iniciar=nada\ninicio=sim", "", {"--aba", "opcoes"}, {}, false},
      {"--aba arquivo fecha os primeiros passos", "ao_iniciar=nada\ninicio=sim", "", {"--aba", "arquivo"}, {}, false},
  };
  for (const Case& c : cases) {
    write_profile_file("preferencias.txt", c.prefs);
    write_profile_file("recentes.txt", c.recent);
    AppState& state = make_app(args(c.args));
    EXPECT_EQ(state.analysis.has_value(), !c.roots.empty()) << c.what;
    EXPECT_EQ(state.roots, c.roots) << c.what;
    EXPECT_EQ(state.show_first_steps, c.first_steps) << c.what;
    // No start-up path in this table leaves a notice behind.
    EXPECT_FALSE(state.notice) << c.what;
    // Lets this case's scan finish before the next make_app replaces the state.
    if (state.analysis) wait_for_scan();
  }
}

// A path argument that does not exist gives no analysis and a notice, and it hides first steps
// even though the profile has inicio=sim.
TEST_F(CreateAppTest, AMissingPathArgumentLeavesItsMessageAndNoFirstSteps) {
  write_profile_file("preferencias.txt", "inicio=sim");
  AppState& state = make_app(args({disk.path("sumiu")}));
  EXPECT_FALSE(state.analysis);
  EXPECT_FALSE(state.show_first_steps);
  ASSERT_TRUE(state.notice);
  EXPECT_EQ(state.notice->title, "Não foi possível analisar");
}

// options_page is the page the options dialog opened on, or nullopt when no dialog opened. Page
// names match case-sensitively: "Menu-contexto" opens page 0, the same as giving no --pagina.
// --pagina without --aba opcoes opens nothing.
TEST_F(CreateAppTest, StartUpDialogs) {
  struct Case {
    Args args;
    std::optional<uint8_t> options_page;
    uint8_t file_menu;
  };
  const Case cases[] = {
      {{"--aba", "opcoes", "--pagina", "menu-contexto"}, 18, 255},
      {{"--aba", "opcoes", "--pagina", "Menu-contexto"}, 0, 255},
      {{"--aba", "opcoes"}, 0, 255},
      {{"--aba", "opcoes", "--pagina", "pdf"}, 9, 255},
      {{"--pagina", "pdf"}, std::nullopt, 255},
      {{"--aba", "arquivo"}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    AppState& state = make_app(args(c.args));
    EXPECT_EQ(state.options_dialog ? std::optional<uint8_t>(state.options_dialog->page) : std::nullopt,
              c.options_page);
    // file_menu is 255 in every case but --aba arquivo, which gives 0.
    EXPECT_EQ(state.file_menu, c.file_menu);
  }
}

// The normal profile written first must be ignored: a screenshot run takes its profile from the
// folder named by TRWK_PERFIL_TESTE.
TEST_F(CreateAppTest, ScreenshotRunUsesTheTestProfileAndNoStartAction) {
  write_profile_file("preferencias.txt", "ao_iniciar=ultima\ninicio=nao");
  write_profile_file("recentes.txt", disk.dir("recente"));
  const std::string test_profile = home.dir("perfil-teste");
  std::string prefs = "ao_iniciar=ultima\ninicio=sim\ntema=claro";
  ASSERT_TRUE(write_file_atomically(test_profile + "/preferencias.txt", prefs).ok());
  ASSERT_TRUE(write_file_atomically(test_profile + "/recentes.txt", disk.dir("outra")).ok());
  env.set("TRWK_PERFIL_TESTE", test_profile);

  AppState& state = make_app(args({"--screenshot", home.path("a.png")}));
  EXPECT_EQ(state.store.folder, test_profile);
  EXPECT_EQ(state.prefs.tema, Theme::Claro);
  // No start action runs, even though the test profile says ao_iniciar=ultima and has a recent
  // folder; first steps still follow its inicio=sim.
  EXPECT_FALSE(state.analysis);
  EXPECT_TRUE(state.show_first_steps);
  EXPECT_EQ(state.screenshot_path, home.path("a.png"));

  // Without the variable, a screenshot run has no profile folder and uses the default preferences.
  env.set("TRWK_PERFIL_TESTE", std::nullopt);
  AppState& bare = make_app(args({"--screenshot", home.path("a.png")}));
  EXPECT_FALSE(bare.store.folder);
  EXPECT_EQ(bare.prefs, default_preferences());
}

TEST_F(CreateAppTest, DrivesElevationAndTheFreshState) {
  AppState& state = make_app();
  // Compared with the same system calls rather than fixed values, so the check holds whether or
  // not the tests run elevated.
  EXPECT_EQ(state.elevated, is_process_elevated());
  EXPECT_EQ(state.drives.size(), list_drives().size());
  // A fresh state has the file menu at 255, as every case in the start-up dialogs table that does
  // not open it shows.
  EXPECT_EQ(state.file_menu, 255);
  EXPECT_EQ(state.ribbon_tab, 0);
  EXPECT_TRUE(state.tree_view.rows_dirty);
  EXPECT_FALSE(state.splash);
  EXPECT_EQ(state.store.folder, profile());
}

}  // namespace
}  // namespace tarnwick
