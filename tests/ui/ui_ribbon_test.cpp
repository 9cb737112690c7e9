// The ribbon driven headlessly: the tab row and the body are drawn in two
// fixed windows with their own command queue, so a click lands where the
// body's layout put the control and the queued commands can be read.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/tree_builder.h"
#include "ui/frame/frame.h"
#include "ui/panels/ribbon.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using testing::build_tree;

constexpr float kRowHeight = 30;
constexpr float kBodyTop = 40;

class RibbonTest : public testing::UiTest {
 protected:
  void SetUp() override {
    make_app();
    app->show_first_steps = false;
  }

  // One frame of the two bands, with the mouse at `mouse`; the frame's
  // commands. The frame's key presses are gone afterwards, as in the window.
  CommandQueue draw(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display;
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    toolkit.window = WindowRequests{};
    CommandQueue queue;
    std::optional<LockedTree::Read> locked;
    if (app->analysis) locked.emplace(app->analysis->tree->read());
    const Tree* tree = locked ? &**locked : nullptr;
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(display.x, kRowHeight));
    ImGui::Begin("abas", nullptr, flags);
    ribbon_tab_strip(*app, toolkit, tree, queue);
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(0, kBodyTop));
    ImGui::SetNextWindowSize(ImVec2(display.x, 100 * ui_zoom()));
    ImGui::Begin("faixa", nullptr, flags | ImGuiWindowFlags_HorizontalScrollbar);
    ribbon_body_panel(*app, toolkit, tree, queue);
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::Render();
    toolkit.keys.clear();
    return queue;
  }
  // A press and a release at `at`; the commands of both frames.
  CommandQueue click(ImVec2 at) {
    CommandQueue queue = draw(at, true);
    for (Command& c : draw(at, false)) queue.push_back(std::move(c));
    return queue;
  }

  // The centre of the `nth` control of the active tab captioned `caption`.
  ImVec2 control(std::string_view caption) {
    std::optional<LockedTree::Read> locked;
    if (app->analysis) locked.emplace(app->analysis->tree->read());
    const RibbonBodyPlan plan = plan_ribbon_body(*app, toolkit, locked ? &**locked : nullptr);
    for (size_t i = 0; i < plan.controls.size(); ++i)
      if (plan.controls[i].caption == caption) {
        const RibbonBox& b = plan.layout.controls[i];
        return ImVec2(b.x + b.w / 2, kBodyTop + b.y + b.h / 2);
      }
    ADD_FAILURE() << "no control " << caption;
    return ImVec2(-1, -1);
  }
  CommandQueue click(std::string_view caption) { return click(control(caption)); }

  // The centre of a tab of the row: "  Arquivo  " and the tabs are buttons
  // two points apart.
  ImVec2 tab(uint8_t value) {
    const float pad = ImGui::GetStyle().FramePadding.x;
    float x = ImGui::CalcTextSize("  Arquivo  ").x + 2 * pad + 2 * ui_zoom();
    for (const RibbonTabEntry& t : ribbon_tab_list(app->analysis.has_value(), app->view)) {
      const float w = ImGui::CalcTextSize(("  " + t.caption + "  ").c_str()).x + 2 * pad;
      if (t.tab == value) return ImVec2(x + w / 2, 10);
      x += w + 2 * ui_zoom();
    }
    ADD_FAILURE() << "no tab " << int(value);
    return ImVec2(-1, -1);
  }
  // A point inside the quick-search box, left of " ? " at the right end.
  ImVec2 search_box() {
    const float help = ImGui::CalcTextSize(" ? ").x + 2 * ImGui::GetStyle().FramePadding.x;
    return ImVec2(display.x - help - 2 - 20, 10);
  }
  void type(const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    draw();
  }
  void press(int key) { toolkit.keys.push_back(KeyPress{key, 0, false}); }

  std::string preferences_file() {
    std::ifstream in(profile() + "/preferencias.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool tooltip_shown() {
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string_view(w->Name).starts_with("##Tooltip") && w->Active) return true;
    return false;
  }
  static bool popup_open() { return !GImGui->OpenPopupStack.empty(); }
  // The centre of the `index`th entry of the open menu (entries are buttons
  // one frame height apart; a separator adds its own spacing).
  static ImVec2 menu_entry(size_t index) {
    ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
    const float row = ImGui::GetFrameHeightWithSpacing();
    return ImVec2(menu->DC.CursorStartPos.x + 40, menu->DC.CursorStartPos.y + row * index + row / 2 - 2);
  }

  void open_finished_analysis() {
    app->analysis = testing::open_tree(build_tree({{"a/b.txt", 5}, {"c.txt", 7}}).tree);
    app->roots = {"/r"};
    app->scan_end_handled = true;
  }

  // The whole window, through the per-frame update.
  void whole_frame() {
    ImGui::GetIO().DisplaySize = display;
    ImGui::NewFrame();
    toolkit.window = WindowRequests{};
    update_frame(*app, toolkit);
    ImGui::Render();
  }

  ImVec2 display{testing::kWindowWidth, testing::kWindowHeight};
};

// [SECTION] Tab row

TEST_F(RibbonTest, ArquivoOpensTheFileMenuAtItsFirstPageAndClosesItFromAnyPage) {
  draw();
  EXPECT_EQ(app->file_button_rect.left, 0);
  EXPECT_EQ(app->file_button_rect.top, 0);
  EXPECT_GT(app->file_button_rect.right, 40);
  const ImVec2 button(app->file_button_rect.right / 2, app->file_button_rect.bottom / 2);
  click(button);
  EXPECT_EQ(app->file_menu, 0);
  app->file_menu = 3;
  click(button);
  EXPECT_EQ(app->file_menu, 255);
}

TEST_F(RibbonTest, ATabClickShowsItsGroupsAndTheContextualTabFallsBackWhenItsViewGoes) {
  draw();
  click(tab(1));
  EXPECT_EQ(app->ribbon_tab, 1);
  // Without an analysis the body of tab 1 holds only disabled controls.
  EXPECT_EQ(click("Pausar"), CommandQueue{});

  open_finished_analysis();
  app->view = ViewTab::Buscar;
  draw();
  click(tab(kContextualTab));
  EXPECT_EQ(app->ribbon_tab, kContextualTab);
  // The whole window: another view takes the contextual tab away.
  app->view = ViewTab::Extensoes;
  frame();
  EXPECT_EQ(app->ribbon_tab, 0);
}

TEST_F(RibbonTest, QuickSearchSubmitsTheTrimmedTextOnEnterAndKeepsWhatWasTyped) {
  open_finished_analysis();
  draw();
  click(search_box());
  type("  *.tmp  ");
  // Tab leaves the box without an Enter: nothing is asked.
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[GLFW_KEY_TAB] = true;
  EXPECT_EQ(draw(), CommandQueue{});
  io.KeysDown[GLFW_KEY_TAB] = false;
  draw();

  // Enter pressed and released between two frames: the toolkit never saw it.
  click(search_box());
  press(GLFW_KEY_KP_ENTER);
  EXPECT_EQ(draw(), (CommandQueue{QuickSearch{"*.tmp"}}));
  EXPECT_EQ(app->quick_search_text, "  *.tmp  ");
  EXPECT_EQ(GImGui->ActiveId, 0u);  // the box let go, as after a seen Enter

  // Enter seen by the toolkit too: the box leaves in that frame.
  click(search_box());
  io.KeysDown[GLFW_KEY_ENTER] = true;
  press(GLFW_KEY_ENTER);
  EXPECT_EQ(draw(), (CommandQueue{QuickSearch{"*.tmp"}}));
  io.KeysDown[GLFW_KEY_ENTER] = false;
  draw();

  // An Enter meant for something else is left alone.
  press(GLFW_KEY_ENTER);
  EXPECT_EQ(draw(), CommandQueue{});
}

TEST_F(RibbonTest, QuickSearchOfBlanksQueuesNothing) {
  open_finished_analysis();
  draw();
  for (const char* blanks : {"   ", "\u00a0\u00a0", "\u3000", " \t"}) {
    app->quick_search_text = blanks;
    click(search_box());
    press(GLFW_KEY_ENTER);
    EXPECT_EQ(draw(), CommandQueue{}) << blanks;
  }
}

TEST_F(RibbonTest, QuickSearchIsDisabledWithoutAnAnalysis) {
  draw();
  app->quick_search_text = "x";
  click(search_box());
  type("abc");
  press(GLFW_KEY_ENTER);
  EXPECT_EQ(draw(), CommandQueue{});
  EXPECT_EQ(app->quick_search_text, "x");
}

// A row too narrow for the box beside tabs with two blanks round their
// captions takes blanks off the captions first; one that leaves less than
// 150 points even with none drops the box and keeps the help button.
TEST_F(RibbonTest, ANarrowRowDropsTheSearchBoxButKeepsHelp) {
  open_finished_analysis();
  app->view = ViewTab::Grafico;
  draw();
  const float pad = ImGui::GetStyle().FramePadding.x, gap = 2 * ui_zoom();  // the row's spacing
  const float help = ImGui::CalcTextSize(" ? ").x + 2 * pad;
  // Where the tabs end with bare captions.
  float bare = ImGui::CalcTextSize("  Arquivo  ").x + 2 * pad;
  for (const RibbonTabEntry& t : ribbon_tab_list(true, app->view))
    bare += gap + ImGui::CalcTextSize(t.caption.c_str()).x + 2 * pad;
  const auto searches = [&](float room) {
    display = ImVec2(bare + gap + room + gap + help, 400);
    draw();
    app->quick_search_text = "x";
    click(ImVec2(display.x - help - gap - 20, 10));
    press(GLFW_KEY_ENTER);
    return draw() == CommandQueue{QuickSearch{"x"}};
  };
  // Less than 150 points beside two blanks each side (about 40 lost), more
  // with fewer: the box stays.
  EXPECT_TRUE(searches(170 * ui_zoom()));
  EXPECT_FALSE(searches(140 * ui_zoom()));
  click(ImVec2(display.x - help / 2, 10));
  EXPECT_TRUE(app->show_help);
}

// [SECTION] Body

TEST_F(RibbonTest, MetricAndUnitActAtOnceAndAreSaved) {
  draw();
  EXPECT_EQ(click("Porcentagem"), CommandQueue{});
  EXPECT_EQ(app->metric, SizeMetric::Porcentagem);
  EXPECT_NE(preferences_file().find("modo=porcentagem"), std::string::npos);

  EXPECT_EQ(click("GB"), CommandQueue{});
  EXPECT_EQ(app->unit, SizeUnit::GB);
  EXPECT_NE(preferences_file().find("unidade=GB"), std::string::npos);
  click("Auto");
  EXPECT_NE(preferences_file().find("unidade=Auto"), std::string::npos);
}

TEST_F(RibbonTest, AProfileThatCannotBeWrittenStillChangesTheMetricSilently) {
  app->store.folder = home.path("arquivo-comum") + "/perfil";
  std::ofstream(home.path("arquivo-comum")) << "not a folder";
  draw();
  click("Número de\narquivos");
  EXPECT_EQ(app->metric, SizeMetric::Arquivos);
  EXPECT_FALSE(app->notice);
}

TEST_F(RibbonTest, ThemeButtonsApplyACopyOfThePreferences) {
  app->ribbon_tab = 3;
  draw();
  click("Tema\nclaro");
  EXPECT_EQ(app->prefs.tema, Theme::Claro);
  EXPECT_FALSE(app->dark);
  EXPECT_EQ(toolkit.window.dark_frame, std::optional<bool>(false));  // the window frame follows
  EXPECT_NE(preferences_file().find("tema=claro"), std::string::npos);
  click("Tema\nescuro");
  EXPECT_EQ(app->prefs.tema, Theme::Escuro);
  EXPECT_TRUE(app->dark);
  // Only the theme changed.
  Preferences expected = clone_preferences(app->prefs);
  expected.tema = Theme::Escuro;
  EXPECT_EQ(app->prefs, expected);
}

TEST_F(RibbonTest, ZoomButtonsStepWithinTheLimits) {
  app->ribbon_tab = 3;
  draw();
  std::vector<float> seen;
  for (int i = 0; i < 6; ++i) {
    click("Diminuir");
    seen.push_back(zoom_of_steps(toolkit.zoom_steps));
  }
  EXPECT_NEAR(seen[4], 0.6209f, 0.0001f);
  EXPECT_EQ(seen[5], kMinZoom);
  // At the limit nothing changes and no frame is asked for.
  draw(control("Diminuir"), true);
  draw(control("Diminuir"), false);
  EXPECT_EQ(toolkit.window.repaint_after, std::nullopt);
  for (int i = 0; i < 16; ++i) click("Aumentar");
  EXPECT_EQ(zoom_of_steps(toolkit.zoom_steps), kMaxZoom);
}

TEST_F(RibbonTest, ExpandMenuQueuesTheLevelAndCloses) {
  open_finished_analysis();
  draw();
  click("Expandir");
  draw();  // a menu shows from its second frame on
  ASSERT_TRUE(popup_open());
  EXPECT_GE(GImGui->OpenPopupStack.back().Window->Size.x, 260);
  EXPECT_EQ(click(menu_entry(2)), (CommandQueue{ExpandToLevel{3}}));
  EXPECT_FALSE(popup_open());
  // Tab 3 has a menu of its own.
  app->ribbon_tab = 3;
  draw();
  click("Expandir");
  draw();
  ASSERT_TRUE(popup_open());
  EXPECT_EQ(click(menu_entry(4)), (CommandQueue{ExpandToLevel{0}}));
}

TEST_F(RibbonTest, ExportMenuQueuesTheFormatOrItsOptionsPage) {
  open_finished_analysis();
  draw();
  click("Exportar");
  draw();  // a menu shows from its second frame on
  ASSERT_TRUE(popup_open());
  EXPECT_EQ(click(menu_entry(0)), (CommandQueue{ExportReport{ReportFormat::Pdf}}));
  click("Exportar");
  draw();
  EXPECT_EQ(click(menu_entry(6)), (CommandQueue{ExportReport{ReportFormat::Xml}}));
  click("Exportar");
  draw();
  ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
  const ImVec2 last(menu->DC.CursorStartPos.x + 40, menu->DC.CursorMaxPos.y - ImGui::GetFrameHeight() / 2);
  EXPECT_EQ(click(last), (CommandQueue{OpenOptions{12}}));
}

TEST_F(RibbonTest, ADisabledButtonShowsItsHoverTextAndQueuesNothing) {
  draw();
  draw(control("Parar"));
  EXPECT_TRUE(tooltip_shown());
  EXPECT_EQ(click("Parar"), CommandQueue{});
  // A disabled menu button does not open its menu.
  EXPECT_EQ(click("Exportar"), CommandQueue{});
  EXPECT_FALSE(popup_open());
  // An enabled one queues.
  EXPECT_EQ(click("Selecionar\npasta ou unidade"), (CommandQueue{ChooseFolder{}}));
  draw(ImVec2(-1, -1));
  EXPECT_FALSE(tooltip_shown());
}

TEST_F(RibbonTest, WindowButtonsSetTheirFlags) {
  open_finished_analysis();
  app->ribbon_tab = 1;
  draw();
  click("Locais\nnão lidos");
  EXPECT_TRUE(app->show_unreadable);
  app->ribbon_tab = 4;
  draw();
  click("Atalhos e\nsobre");
  click("Primeiros\npassos");
  EXPECT_TRUE(app->show_help);
  EXPECT_TRUE(app->show_first_steps);
}

TEST_F(RibbonTest, ContextualTabActsOnTheRowsListedInThePreviousFrame) {
  auto built = build_tree({{"a.txt", 1}, {"b.txt", 2}, {"c.txt", 3}, {"d.txt", 4}});
  const NodeId a = built.id("a.txt"), b = built.id("b.txt"), c = built.id("c.txt"), d = built.id("d.txt");
  app->analysis = testing::open_tree(std::move(built.tree));
  app->view = ViewTab::Detalhes;
  app->ribbon_tab = kContextualTab;
  app->listed_rows = {d, c, b, a};
  app->selection = {a, c, d};
  draw();
  EXPECT_EQ(click("Copiar\ncaminho"), (CommandQueue{CopyPaths{{d, c, a}}}));
  EXPECT_EQ(click("Mostrar no\ngerenciador"), CommandQueue{});
  app->selection.clear();
  EXPECT_EQ(click("Exportar\nlista"), (CommandQueue{ExportListCsv{{d, c, b, a}}}));
}

TEST_F(RibbonTest, LargeButtonsAreTheirLongerLinePlusTenAtLeastFortyEight) {
  draw();
  ImFont* font = font_of_size(12);
  auto width = [&](std::string_view caption) {
    const RibbonBodyPlan plan = plan_ribbon_body(*app, toolkit, nullptr);
    for (size_t i = 0; i < plan.controls.size(); ++i)
      if (plan.controls[i].caption == caption) return plan.layout.controls[i].w;
    return -1.0f;
  };
  EXPECT_EQ(width("Auto"), 48);
  app->ribbon_tab = 2;
  const float first_line = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, "Reiniciar como").x;
  EXPECT_FLOAT_EQ(width("Reiniciar como\nadministrador"), first_line + 10);
}

// The smallest window at both zoom limits, every tab and both menus open:
// no negative size reaches the toolkit (its assertions are live).
TEST_F(RibbonTest, EveryTabDrawsAtBothZoomLimitsInTheSmallestWindow) {
  open_finished_analysis();
  app->view = ViewTab::Detalhes;
  app->selection = {1};
  display = ImVec2(820, 520);
  for (float zoom : {kMinZoom, kMaxZoom}) {
    build_font_atlas(zoom);
    ImGui::GetStyle() = make_style(app->dark, zoom);
    for (uint8_t t = 0; t < kRibbonTabCount; ++t) {
      app->ribbon_tab = t;
      draw();
      whole_frame();
    }
    // Tab 3's menu stays inside the window at both limits.
    app->ribbon_tab = 3;
    draw();
    click("Expandir");
    draw();
    EXPECT_TRUE(popup_open());
    whole_frame();
  }
  build_font_atlas(1.0f);
}

}  // namespace
}  // namespace tarnwick
