// Where the keyboard goes when the control that holds it goes, driven frame
// by frame without a display: a window of plain controls in the main
// window's bands, and a window over it.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "support/tree_builder.h"
#include "ui/access/outcomes.h"
#include "ui/frame/shortcuts.h"
#include "ui/ui_support.h"
#include "ui/widgets/focus.h"

namespace tarnwick {
namespace {

struct Control {
  std::string label;
  TabOrder order = TabOrder::Page;
  StopKind kind = StopKind::Button;
  bool enabled = true;
  bool items = false;  // a list whose rows are files and folders
};

class FocusTest : public testing::UiTest {
 protected:
  void SetUp() override { make_app(); }  // the fonts
  // One frame of the main window drawing `controls`, with the presses
  // `keys`; `over` puts a window with one button over it. `first` runs
  // before the focus frame begins, as the frame's own state step does.
  void frame_of(const std::vector<Control>& controls, KeyList keys = {}, bool over = false,
                const std::function<void()>& first = {}) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    if (first) first();
    begin_focus_frame(keys, over ? 1 : 0);
    if (after_begin) after_begin();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    // Flagged as the program's main window is.
    ImGui::Begin("##principal", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus);
    for (const Control& c : controls) {
      set_tab_order(c.order);
      ImGui::BeginDisabled(!c.enabled);
      ImGui::Button(c.label.c_str());
      tab_stop(c.kind, {.role = AccessibleRole::PushButton, .name = c.label});
      if (c.items) list_of_items();
      ImGui::EndDisabled();
    }
    ImGui::End();
    if (over) {
      ImGui::SetNextWindowPos(ImVec2(300, 300));
      ImGui::Begin("##sobre", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      {
        const FocusScope scope(1);
        ImGui::Button("OK");
        tab_stop({.role = AccessibleRole::PushButton, .name = "OK"});
        default_stop();
      }
      ImGui::End();
    }
    end_focus_frame(over);
    ImGui::Render();
  }
  static KeyList press(int key) { return {KeyPress{key, 0, false}}; }
  // Nothing holds the keyboard, and a frame of no control: the next case
  // starts afresh.
  void start_afresh() {
    frame_of({});
    GImGui->NavId = 0;
    GImGui->NavDisableHighlight = true;
  }
  static ImGuiID id_of(const char* label) { return ImGui::FindWindowByName("##principal")->GetID(label); }
  // The control that holds the keyboard, by label; "" for none of these.
  static std::string holder(const std::vector<std::string>& labels) {
    for (const std::string& l : labels)
      if (GImGui->NavId == id_of(l.c_str())) return l;
    return "";
  }
  static bool shown() { return !GImGui->NavDisableHighlight; }
  // Runs in each frame right after the focus frame begins, as the shortcuts do.
  std::function<void()> after_begin;
};

const Control kRibbon{"fita", TabOrder::Ribbon};
const Control kTree{"arvore", TabOrder::Tree, StopKind::Tree};
const Control kBar{"barra", TabOrder::StatusBar};
const std::vector<std::string> kLabels{"fita", "arvore", "a", "b", "c", "d", "nova", "lista", "barra"};

// Tab to "b" among a, b, c and d of the page, then the page changes: the
// keyboard goes to the control after b in its band, else the one before,
// else the band's first (a page replaced), else the tree, shown as b was,
// never to a field; Tab goes on from there.
TEST_F(FocusTest, AControlThatGoesHandsTheKeyboardToItsNeighbour) {
  const std::vector<Control> buttons{kRibbon, kTree, {"a"}, {"b"}, {"c"}, {"d"}, kBar};
  const Control field_a{"a", TabOrder::Page, StopKind::Field}, field_c{"c", TabOrder::Page, StopKind::Field};
  const std::vector<Control> fields{kRibbon, kTree, field_a, {"b"}, field_c, {"d"}, kBar};
  struct Case {
    const char* what;
    const std::vector<Control>& before;
    std::vector<Control> after;
    const char* holder;
    const char* tab;  // where Tab goes from there
  };
  const Case cases[] = {
      {"b gone", buttons, {kRibbon, kTree, {"a"}, {"c"}, {"d"}, kBar}, "c", "d"},
      {"b and c gone", buttons, {kRibbon, kTree, {"a"}, {"d"}, kBar}, "a", "d"},
      {"b gone, c a field", fields, {kRibbon, kTree, field_a, field_c, {"d"}, kBar}, "d", "barra"},
      {"b and d gone, a and c fields", fields, {kRibbon, kTree, field_a, field_c, kBar}, "arvore", "a"},
      {"the page replaced", buttons, {kRibbon, kTree, {"nova"}, kBar}, "nova", "barra"},
      {"the page emptied", buttons, {kRibbon, kTree, kBar}, "arvore", "barra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Control>& before = c.before;
    start_afresh();
    frame_of(before);
    for (int i = 0; i < 4; ++i) frame_of(before, press(GLFW_KEY_TAB));
    ASSERT_EQ(holder(kLabels), "b");
    ASSERT_TRUE(shown());
    frame_of(c.after);
    EXPECT_EQ(holder(kLabels), c.holder);
    EXPECT_TRUE(shown()) << "shown as it was";
    frame_of(c.after, press(GLFW_KEY_TAB));
    EXPECT_EQ(holder(kLabels), c.tab);
  }
}

// A button disabled while it holds the keyboard (its work runs) keeps it,
// shown, beside a field: Tab goes on from it. The page's list takes it when
// it comes with the work's end; without one, the button keeps it.
TEST_F(FocusTest, ADisabledControlKeepsTheKeyboardUntilItsPageListComes) {
  const Control field{"a", TabOrder::Page, StopKind::Field}, list{"lista", TabOrder::Page, StopKind::List};
  const Control disabled_b{"b", TabOrder::Page, StopKind::Button, false};
  const std::vector<Control> before{kRibbon, kTree, field, {"b"}, kBar};
  const std::vector<Control> running{kRibbon, kTree, field, disabled_b, kBar};
  struct Case {
    const char* what;
    std::vector<Control> later;
    const char* holder;
  };
  const Case cases[] = {
      {"the list comes", {kRibbon, kTree, field, {"b"}, list, kBar}, "lista"},
      {"no list comes", before, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_afresh();
    frame_of(before);
    for (int i = 0; i < 4; ++i) frame_of(before, press(GLFW_KEY_TAB));
    ASSERT_EQ(holder(kLabels), "b");
    for (int i = 0; i < 3; ++i) frame_of(running);
    EXPECT_EQ(holder(kLabels), "b");
    EXPECT_TRUE(shown());
    frame_of(c.later);
    EXPECT_EQ(holder(kLabels), c.holder);
    EXPECT_TRUE(shown());
    frame_of(c.later);
    EXPECT_EQ(holder(kLabels), c.holder) << "and there it stays";
  }
  start_afresh();
  frame_of(before);
  for (int i = 0; i < 4; ++i) frame_of(before, press(GLFW_KEY_TAB));
  frame_of(running);
  frame_of(running, press(GLFW_KEY_TAB));
  EXPECT_EQ(holder(kLabels), "barra") << "Tab goes on from the disabled button";
}

// A control held unseen (after a click) hands the keyboard on unseen; one
// that was never held hands nothing on.
TEST_F(FocusTest, AKeyboardHeldUnseenStaysUnseenAndNoneStaysNone) {
  const std::vector<Control> before{kRibbon, {"a"}, {"b"}, {"c"}};
  start_afresh();  // the toolkit gives a new window's first item its navigation
  frame_of(before);
  EXPECT_EQ(holder(kLabels), "");
  frame_of({kRibbon, {"a"}, {"c"}});
  EXPECT_EQ(GImGui->NavId, 0u) << "no control had the keyboard: none is given it";
  frame_of(before);
  ImGui::SetFocusID(id_of("b"), ImGui::FindWindowByName("##principal"));
  GImGui->NavDisableHighlight = true;
  frame_of(before);
  frame_of({kRibbon, {"a"}, {"c"}});
  EXPECT_EQ(holder(kLabels), "c");
  EXPECT_FALSE(shown());
}

// A view that an action on the page opened has its result list come later
// (a search's hits): meanwhile the page's first control holds the keyboard,
// then the list takes it. A key pressed meanwhile keeps it where it is. A
// page back with the control that had the keyboard gives it back to it.
TEST_F(FocusTest, APageReplacedGivesTheKeyboardToItsListWhenItComes) {
  const Control list{"lista", TabOrder::Page, StopKind::List};
  struct Case {
    const char* what;
    bool key_meanwhile;
    std::vector<Control> later;
    const char* holder;
  };
  const Case cases[] = {
      {"the list comes", false, {kRibbon, kTree, {"nova"}, list}, "lista"},
      {"a key meanwhile", true, {kRibbon, kTree, {"nova"}, list}, "nova"},
      {"the control comes back", false, {kRibbon, kTree, {"a"}, {"b"}, list}, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_afresh();
    const std::vector<Control> before{kRibbon, kTree, {"a"}, {"b"}};
    frame_of(before);
    for (int i = 0; i < 4; ++i) frame_of(before, press(GLFW_KEY_TAB));
    ASSERT_EQ(holder(kLabels), "b");
    frame_of({kRibbon, kTree, {"nova"}});
    EXPECT_EQ(holder(kLabels), "nova");
    frame_of({kRibbon, kTree, {"nova"}}, c.key_meanwhile ? press(GLFW_KEY_A) : KeyList{});
    frame_of(c.later);
    EXPECT_EQ(holder(kLabels), c.holder);
    EXPECT_TRUE(shown());
  }
}

// A window over the main one hands the keyboard back to the control that
// held it when it came up, or, if that went meanwhile, to its neighbour.
TEST_F(FocusTest, AWindowOverTheMainOneHandsTheKeyboardBackToItsOpener) {
  for (const bool opener_goes : {false, true}) {
    SCOPED_TRACE(opener_goes ? "the opener went" : "the opener stays");
    const std::vector<Control> before{kRibbon, {"a"}, {"b"}, {"c"}};
    const std::vector<Control> after = opener_goes ? std::vector<Control>{kRibbon, {"a"}, {"c"}} : before;
    start_afresh();
    frame_of(before);
    for (int i = 0; i < 3; ++i) frame_of(before, press(GLFW_KEY_TAB));
    ASSERT_EQ(holder(kLabels), "b");
    for (int i = 0; i < 3; ++i) frame_of(before, {}, /*over=*/true);
    EXPECT_EQ(holder(kLabels), "") << "the window over it has the keyboard";
    frame_of(after, press(GLFW_KEY_ESCAPE), true);  // it goes with a key
    frame_of(after);
    EXPECT_EQ(holder(kLabels), opener_goes ? "c" : "b");
    EXPECT_TRUE(shown());
  }
}

// The tree takes a keyboard that no control holds (an analysis ended that
// no control asked for): at once when it is drawn, when it comes, or once a
// window over the main one is gone; never from a control that holds it.
TEST_F(FocusTest, TheTreeTakesAKeyboardThatNoControlHolds) {
  const std::vector<Control> with_tree{kRibbon, kTree, {"a"}};
  const auto ask = [] { focus_tree_if_free(); };

  start_afresh();
  frame_of(with_tree);
  frame_of(with_tree, {}, false, ask);
  EXPECT_EQ(holder(kLabels), "arvore");
  EXPECT_FALSE(shown()) << "no key was pressed yet: held unseen";

  start_afresh();
  frame_of({kRibbon, {"a"}}, {}, false, ask);
  EXPECT_EQ(holder(kLabels), "");
  frame_of(with_tree);
  EXPECT_EQ(holder(kLabels), "arvore") << "taken when the tree came";

  start_afresh();
  frame_of(with_tree, {}, true, ask);
  frame_of(with_tree, press(GLFW_KEY_ESCAPE), true);
  EXPECT_EQ(holder(kLabels), "");
  frame_of(with_tree);
  EXPECT_EQ(holder(kLabels), "arvore") << "taken when the window over it went";
  EXPECT_TRUE(shown()) << "a key was the last input";

  start_afresh();
  frame_of(with_tree);
  frame_of(with_tree, press(GLFW_KEY_TAB));
  ASSERT_EQ(holder(kLabels), "fita");
  frame_of(with_tree, {}, false, ask);
  EXPECT_EQ(holder(kLabels), "fita") << "a control held the keyboard";
  GImGui->NavId = 0;
  frame_of(with_tree);
  EXPECT_EQ(holder(kLabels), "") << "the request went with the control that held the keyboard";
}

// A folder named on the command line: once its analysis has ended, the
// folder tree holds the keyboard, unseen (no key was pressed), whatever
// item the toolkit gives a window as it comes up.
TEST_F(FocusTest, AnAnalysisNamedOnTheCommandLineEndsWithTheKeyboardOnTheTree) {
  disk.file_of_size("amostra/a.bin", 100);
  CommandLine line;
  line.path = disk.path("amostra");
  make_app(line);
  wait_for_scan();
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(held_stop(), StopKind::Tree);
  EXPECT_FALSE(focused_stop());
}

// Delete acts on the selection where the keyboard is on no control, or on
// the tree or a list of files and folders with the row it acts on
// selected; there, with nothing selected on it, it says so. A button, a
// drop-down, a field, a page or a list of other rows (a statistics table)
// holding the keyboard leaves the press alone.
TEST_F(FocusTest, DeleteActsOnlyWhereTheKeyboardIsOnTheRowItActsOn) {
  testing::BuiltTree built = testing::build_tree({{"a/", 0}, {"b", 10}});
  const NodeId a = built.ids.at("a"), b = built.ids.at("b");
  app->analysis = testing::open_tree(std::move(built.tree));
  app->show_first_steps = false;
  TreeRow root_row, a_row;
  a_row.node = a;
  app->tree_view.rows = {root_row, a_row};
  const std::vector<Control> controls{{"botao"},
                                      {"menu"},  // a drop-down is a button to the keys
                                      {"campo", TabOrder::Page, StopKind::Field},
                                      {"pagina", TabOrder::Page, StopKind::Page},
                                      {"tabela", TabOrder::Page, StopKind::List},
                                      {"lista", TabOrder::Page, StopKind::List, true, true},
                                      kTree};
  const std::vector<std::string> labels{"botao", "menu", "campo", "pagina", "tabela", "lista", "arvore"};
  enum Effect { Moves, Said, Nothing };
  struct Case {
    const char* holder;  // "": no control
    std::vector<NodeId> selection;
    std::optional<NodeId> anchor, current;
    Effect effect;
  };
  const Case cases[] = {
      {"", {b}, {}, {}, Moves},          {"", {}, {}, {}, Said},
      {"botao", {b}, {b}, {}, Nothing},  {"menu", {b}, {b}, {}, Nothing},
      {"campo", {b}, {b}, {}, Nothing},  {"pagina", {b}, {b}, {}, Nothing},
      {"tabela", {b}, {b}, {}, Nothing}, {"lista", {b}, {b}, {}, Moves},
      {"lista", {b}, {a}, {}, Said},  // its row is not the selected one
      {"lista", {}, {b}, {}, Said},      {"arvore", {a}, {}, {a}, Moves},
      {"arvore", {}, {}, {0}, Said},   // the root's row selects nothing
      {"arvore", {b}, {}, {a}, Said},  // the selection is not its row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.holder) + " " + std::to_string(c.selection.size()));
    start_afresh();
    frame_of(controls);
    GImGui->NavId = *c.holder ? id_of(c.holder) : 0;
    GImGui->NavWindow = ImGui::FindWindowByName("##principal");
    app->selection.clear();
    for (NodeId id : c.selection) app->selection.insert(id);
    app->anchor = c.anchor;
    app->current = c.current.value_or(0);
    app->current_mode = 0;
    OutcomeMemory told;
    outcomes_to_tell(told, *app);
    CommandQueue queue;
    after_begin = [&] {
      toolkit.keys = {KeyPress{GLFW_KEY_DELETE, 0, false}};
      handle_shortcuts(*app, toolkit, queue);
    };
    frame_of(controls);
    after_begin = {};
    ASSERT_EQ(holder(labels), c.holder);
    CommandQueue moves;
    if (c.effect == Moves) moves.emplace_back(MoveToRecycleBin{c.selection});
    EXPECT_EQ(queue, moves);
    EXPECT_EQ(outcomes_to_tell(told, *app),
              c.effect == Said ? std::vector<std::string>{"Nenhum item selecionado."} : std::vector<std::string>{});
    EXPECT_EQ(toolkit.keys.empty(), c.effect != Nothing) << "the press is the control's";
  }
}

}  // namespace
}  // namespace tarnwick
