// The target bar, the navigation bar, the drives list, the file menu page and
// the first steps driven headlessly: each drawn alone in a fixed window, so
// clicks land on known places, and the file menu through whole frames for
// the host's closing rules.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "desktop/atomic_file.h"
#include "desktop/fs.h"
#include "support/tree_builder.h"
#include "ui/dialogs/dialog_windows.h"
#include "ui/panels/home.h"
#include "ui/panels/nav_bar.h"
#include "ui/panels/panels.h"
#include "ui/panels/target_bar.h"
#include "ui/shell/fonts.h"
#include "ui/ui_support.h"
#include "ui/widgets/focus.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::draw_alone;

float width_of(std::string_view text, float size = kBodySize, bool bold = false) {
  return font_of_size(size, bold)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

bool tooltip_shown() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active) return true;
  return false;
}

class NavTest : public testing::UiTest {
 protected:
  void SetUp() override { make_app(); }
  ImVec2 kSize{1200, 200};

  std::function<void(CommandQueue&)> body;
  CommandQueue draw(ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false) {
    return draw_alone(kSize, mouse, down, body);
  }
  // The pointer moved to `at`, then a press and a release there; the
  // commands of the three frames.
  CommandQueue click(ImVec2 at) {
    CommandQueue queue = draw(at);
    for (Command& c : draw(at, true)) queue.push_back(std::move(c));
    for (Command& c : draw(at, false)) queue.push_back(std::move(c));
    return queue;
  }
  void set_key(int key, bool down) { ImGui::GetIO().KeysDown[key] = down; }

  // The target bar with the frame's key list.
  void show_target_bar() {
    body = [this](CommandQueue& q) {
      const auto tree = app->analysis ? std::optional(app->analysis->tree->read()) : std::nullopt;
      target_bar(*app, q, tree ? &**tree : nullptr, &toolkit.keys);
    };
  }
  void show_nav_bar() {
    body = [this](CommandQueue& q) {
      begin_focus_frame(toolkit.keys, 0);  // Tab, as the frame takes it before the panels
      app->panel_keys = &toolkit.keys;     // as the frame does while the panels are drawn
      const auto tree = app->analysis ? std::optional(app->analysis->tree->read()) : std::nullopt;
      const Tree* t = tree ? &**tree : nullptr;
      std::optional<NodeId> parent;
      if (t && app->current != 0 && t->contains(app->current)) parent = t->parent(app->current);
      nav_bar(*app, parent, false, q, t);
    };
  }
  float field_left() const { return width_of("Alvo da análise:") + 4; }

  // Where item `id` of window `w` lies: the pointer moves over the window
  // until the toolkit reports the item hovered; the middle of the stretch of
  // that row which hovers it.
  ImVec2 locate(ImGuiWindow* w, ImGuiID id) {
    if (!w) {
      ADD_FAILURE() << "no window";
      return ImVec2(-1, -1);
    }
    draw();  // a window sized to its contents takes its size a frame after it appears
    const ImVec2 min = w->Pos, max(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
    for (float y = min.y + 2; y < max.y; y += 5) {
      for (float x = min.x + 4; x < max.x; x += 12) {
        if (!hovers(id, x, y)) continue;
        float left = x, right = x;
        while (left > min.x && hovers(id, left - 2, y)) left -= 2;
        while (right < max.x && hovers(id, right + 2, y)) right += 2;
        return ImVec2((left + right) * 0.5f, y + 2);
      }
    }
    ADD_FAILURE() << "item not found in " << w->Name;
    return ImVec2(-1, -1);
  }
  bool hovers(ImGuiID id, float x, float y) {
    draw(ImVec2(x, y));
    return ImGui::GetCurrentContext()->HoveredId == id;
  }
  // The id of `label` under the pushed ints `ids` in window `w`.
  static ImGuiID item_id(ImGuiWindow* w, std::initializer_list<int> ids, const char* label) {
    ImGuiID seed = w ? w->ID : 0;
    for (int i : ids) seed = ImHashData(&i, sizeof(int), seed);
    return ImHashStr(label, 0, seed);
  }
  static ImGuiWindow* open_popup() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.OpenPopupStack.Size ? g.OpenPopupStack.back().Window : nullptr;
  }
  // A double click at `at`, after any click before it has aged past the
  // toolkit's double-click time; the commands of the four frames.
  CommandQueue double_click(ImVec2 at) {
    for (float waited = 0; waited <= ImGui::GetIO().MouseDoubleClickTime + 0.05f; waited += 1.0f / 60.0f) draw(at);
    CommandQueue queue = click(at);
    for (Command& c : click(at)) queue.push_back(std::move(c));
    return queue;
  }
};

// [SECTION] Target bar

TEST_F(NavTest, EnterInTheFieldAndThePlayButtonQueueTheTarget) {
  show_target_bar();
  app->target_text = "  \"/srv/meus dados\"  ";
  draw();
  // Enter only counts while the field is being edited.
  toolkit.keys.push_back(KeyPress{GLFW_KEY_ENTER, 0, false});
  EXPECT_TRUE(draw().empty());
  toolkit.keys.clear();
  click(ImVec2(field_left() + 50, 10));
  ASSERT_NE(ImGui::GetActiveID(), 0u);
  toolkit.keys.push_back(KeyPress{GLFW_KEY_KP_ENTER, 0, false});
  EXPECT_EQ(draw(), (CommandQueue{Analyze{"/srv/meus dados"}}));
  EXPECT_TRUE(toolkit.keys.empty());
  // The field ended by the toolkit's own Enter still takes the key of that frame.
  click(ImVec2(field_left() + 50, 10));
  set_key(GLFW_KEY_ENTER, true);
  toolkit.keys.push_back(KeyPress{GLFW_KEY_ENTER, 0, false});
  EXPECT_EQ(draw(), (CommandQueue{Analyze{"/srv/meus dados"}}));
  set_key(GLFW_KEY_ENTER, false);
  EXPECT_EQ(ImGui::GetActiveID(), 0u);
  // A blank field: Enter does nothing, the play button asks for a folder.
  app->target_text = "   ";
  click(ImVec2(field_left() + 50, 10));
  toolkit.keys.push_back(KeyPress{GLFW_KEY_ENTER, 0, false});
  EXPECT_TRUE(draw().empty());
  toolkit.keys.clear();
  const float play = field_left() + 190 + 4 + 18 + 4 + 11;
  EXPECT_EQ(click(ImVec2(play, 11)), (CommandQueue{ChooseFolder{}}));
  app->target_text = "\"\"";
  EXPECT_EQ(click(ImVec2(play, 11)), (CommandQueue{Analyze{""}}));
}

TEST_F(NavTest, TabLeavesTheFieldWithoutQueueing) {
  show_target_bar();
  app->target_text = "/srv";
  draw();
  click(ImVec2(field_left() + 50, 10));
  ASSERT_NE(ImGui::GetActiveID(), 0u);
  set_key(GLFW_KEY_TAB, true);
  EXPECT_TRUE(draw().empty());
  set_key(GLFW_KEY_TAB, false);
  EXPECT_TRUE(draw().empty());
}

TEST_F(NavTest, DropDownListsDrivesAndRecentPathsAndQueuesTheRawPath) {
  show_target_bar();
  app->drives = {DriveInfo{"/", true, 1000, 500}, DriveInfo{"/mnt/a\nb%s##c", true, 0, 0}};
  app->store.recent = {"/srv/velho"};
  const float drop = field_left() + 190 + 4 + 9;
  draw();
  click(ImVec2(drop, 11));
  ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
  ImGuiWindow* menu = ImGui::GetCurrentContext()->OpenPopupStack[0].Window;
  ASSERT_NE(menu, nullptr);
  EXPECT_GE(menu->Size.x, 260.0f);
  EXPECT_GE(menu->Pos.y, 22.0f);  // below the button
  // A click on the button while the menu is open closes it.
  click(ImVec2(drop, 11));
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
  click(ImVec2(drop, 11));
  ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
  // Choosing an entry queues the raw path and closes the menu.
  const ImVec2 odd = locate(open_popup(), item_id(open_popup(), {1}, "##entrada"));
  EXPECT_EQ(click(odd), (CommandQueue{Analyze{"/mnt/a\nb%s##c"}}));
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
  click(ImVec2(drop, 11));
  const ImVec2 recent = locate(open_popup(), item_id(open_popup(), {2}, "##entrada"));
  EXPECT_GT(recent.y, odd.y);
  EXPECT_EQ(click(recent), (CommandQueue{Analyze{"/srv/velho"}}));
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
}

TEST_F(NavTest, TotalsOnlyWithAnAnalysis) {
  show_target_bar();
  draw();
  const float without = ImGui::FindWindowByName("alone")->DC.CursorMaxPos.x;
  app->analysis = testing::open_tree(build_tree({{"a", 5}}).tree);
  draw();
  EXPECT_GT(ImGui::FindWindowByName("alone")->DC.CursorMaxPos.x, without + 300);
}

// [SECTION] Navigation bar

TEST_F(NavTest, DisabledButtonsShowHoverTextAndQueueNothing) {
  show_nav_bar();
  draw();
  for (float x : {18.0f, 58.0f, 98.0f, 1182.0f}) {
    SCOPED_TRACE(x);
    draw(ImVec2(x, 15));
    draw(ImVec2(x, 15));
    EXPECT_TRUE(tooltip_shown());
    EXPECT_TRUE(click(ImVec2(x, 15)).empty());
  }
  app->back_stack = {3};
  EXPECT_EQ(click(ImVec2(18, 15)), (CommandQueue{Back{}}));
}

TEST_F(NavTest, BreadcrumbClickNavigatesAndLevelsAboveTheRootDoNot) {
  auto built = build_tree({{"fotos/a.jpg", 1}}, "/srv/dados");
  const NodeId fotos = built.id("fotos");
  app->analysis = testing::open_tree(std::move(built.tree));
  app->current = fotos;
  show_nav_bar();
  draw();
  const float content = 116 + 10 + 30;
  const float slash = width_of("/") + 12 + 16, srv = width_of("srv") + 12 + 16;
  EXPECT_TRUE(click(ImVec2(content + 4, 15)).empty());  // "/"
  EXPECT_TRUE(click(ImVec2(content + slash + 4, 15)).empty());  // "srv"
  EXPECT_EQ(click(ImVec2(content + slash + srv + 6, 15)), (CommandQueue{Navigate{0, 0}}));  // "dados", the root
  const float dados = width_of("dados") + 12 + 16;
  EXPECT_EQ(click(ImVec2(content + slash + srv + dados + 6, 15)), (CommandQueue{Navigate{fotos, 0}}));
  // "Subir um nível" is enabled below the root.
  EXPECT_EQ(click(ImVec2(98, 15)), (CommandQueue{Up{}}));
}

TEST_F(NavTest, EmptyAreaGivesTheSelectedPathAndLeavingBringsTheBreadcrumbsBack) {
  auto built = build_tree({{"fotos/2024/a.jpg", 1}}, "/srv/dados");
  const NodeId deep = built.id("fotos/2024");
  app->analysis = testing::open_tree(std::move(built.tree));
  app->current = deep;
  show_nav_bar();
  draw();
  EXPECT_TRUE(click(ImVec2(1100, 15)).empty());
  ASSERT_TRUE(app->address_edit);
  EXPECT_EQ(app->address_edit->text, "/srv/dados/fotos/2024/");
  // Focus is asked for in the next frame and taken one frame later, with
  // the whole text selected; the text stays meanwhile.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  auto field_is_active_and_selected = [&] {
    if (g.ActiveId == 0 || g.InputTextState.ID != g.ActiveId) return false;
    const auto& stb = g.InputTextState.Stb;
    return std::min(stb.select_start, stb.select_end) == 0 &&
           std::max(stb.select_start, stb.select_end) == g.InputTextState.CurLenW;
  };
  draw();
  ASSERT_TRUE(app->address_edit);
  draw();
  ASSERT_TRUE(app->address_edit);
  EXPECT_TRUE(field_is_active_and_selected());
  EXPECT_EQ(g.InputTextState.CurLenW, static_cast<int>(app->address_edit->text.size()));
  // Tab leaves the field: the breadcrumbs come back.
  toolkit.keys.push_back(KeyPress{GLFW_KEY_TAB, 0, false});
  set_key(GLFW_KEY_TAB, true);
  draw();
  set_key(GLFW_KEY_TAB, false);
  toolkit.keys.clear();
  draw();
  EXPECT_FALSE(app->address_edit);
  // So does a click elsewhere (here on "Voltar", disabled).
  click(ImVec2(1100, 15));
  draw();
  draw();
  ASSERT_TRUE(field_is_active_and_selected());
  click(ImVec2(18, 15));
  draw();
  EXPECT_FALSE(app->address_edit);
  // Navigating elsewhere brings the breadcrumbs back.
  click(ImVec2(1100, 15));
  ASSERT_TRUE(app->address_edit);
  app->current = 0;
  draw();
  EXPECT_FALSE(app->address_edit);
}

TEST_F(NavTest, HiddenLevelsPopupNavigatesToAChosenLevel) {
  std::string path = "nivel-00";
  for (int i = 1; i < 80; ++i) path += "/nivel-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
  auto built = build_tree({{path + "/a", 1}}, "/srv/fundo");
  const NodeId first = built.id("nivel-00");
  app->analysis = testing::open_tree(std::move(built.tree));
  app->current = built.id(path);
  show_nav_bar();
  draw();
  ImGuiWindow* alone = ImGui::FindWindowByName("alone");
  const ImVec2 dots = locate(alone, ImHashStr("##ocultos", 0, alone->ID));
  click(dots);
  ImGuiWindow* popup = open_popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_GE(popup->Size.x, 220.0f);
  EXPECT_NEAR(popup->Pos.x, dots.x - 14, 2.0f);  // below the "…" button
  EXPECT_GE(popup->Pos.y, 30.0f);
  // Levels 0 "/" and 1 "srv" lie above the root: nothing to choose.
  const ImVec2 slash = locate(popup, item_id(popup, {0}, "##nivel"));
  EXPECT_TRUE(click(slash).empty());
  ASSERT_EQ(open_popup(), popup);
  // Level 3 is "nivel-00".
  const ImVec2 level = locate(popup, item_id(popup, {3}, "##nivel"));
  EXPECT_EQ(click(level), (CommandQueue{Navigate{first, 0}}));
  EXPECT_EQ(open_popup(), nullptr);
  // The "…" button toggles its popup.
  click(dots);
  EXPECT_NE(open_popup(), nullptr);
  click(dots);
  EXPECT_EQ(open_popup(), nullptr);
}

TEST_F(NavTest, RemovedCurrentFolderShowsNothingOpenAndDropsTheAddress) {
  auto built = build_tree({{"a/b/c", 1}});
  const NodeId b = built.id("a/b");
  remove_node(built.tree, built.id("a"));
  app->analysis = testing::open_tree(std::move(built.tree));
  app->current = b;
  app->address_edit = AddressEdit{"/r/a/b/", app->view_generation, b, true};
  show_nav_bar();
  draw();
  EXPECT_FALSE(app->address_edit);
  EXPECT_TRUE(click(ImVec2(600, 15)).empty());
}

TEST_F(NavTest, DeepFolderHidesLeadingLevelsBehindTheOverflowButton) {
  Tree tree("/fundo");
  NodeId parent = 0;
  std::vector<NodeId> chain;
  for (int i = 0; i < 4000; ++i) {
    ScanEntry e;
    e.name = "p";
    e.flags = kFolder;
    std::vector<ScanEntry> one;
    one.push_back(std::move(e));
    add_scanned_children(tree, parent, std::move(one));
    parent = tree.first_child(parent);
    chain.push_back(parent);
  }
  EXPECT_GT(node_path(tree, parent).size(), 8000u);
  app->analysis = testing::open_tree(std::move(tree));
  app->current = parent;
  show_nav_bar();
  draw();
  EXPECT_FALSE(app->address_edit);
}

// [SECTION] Drives list

TEST_F(NavTest, OnlyADoubleClickOnADriveQueuesItsAnalysis) {
  app->drives = {DriveInfo{"/", true, 100, 50}, DriveInfo{"/mnt/b", true, 0, 10}};
  body = [this](CommandQueue& q) { drives_table(*app, q); };
  draw();
  draw();
  ImGuiWindow* table = testing::find_window("alone/unidades");
  ASSERT_NE(table, nullptr);
  // The rows' ids hang from the table's own.
  const ImGuiID rows = ImHashStr("unidades", 0, ImGui::FindWindowByName("alone")->ID);
  auto row = [&](int i) { return ImHashStr("##unidade", 0, ImHashData(&i, sizeof(int), rows)); };
  const ImVec2 second = locate(table, row(1));
  EXPECT_TRUE(click(second).empty());
  EXPECT_EQ(double_click(second), (CommandQueue{Analyze{"/mnt/b"}}));
  // On the icon of the first row too.
  const ImVec2 first = locate(table, row(0));
  EXPECT_EQ(double_click(ImVec2(table->Pos.x + 12, first.y)), (CommandQueue{Analyze{"/"}}));
}

// [SECTION] File menu page

class FileMenuTest : public NavTest {
 protected:
  uint8_t page = 0;
  bool close = false;
  void show_page() {
    kSize = ImVec2(760, 500);
    body = [this](CommandQueue& q) {
      close = false;
      file_menu_panel(*app, q, close, page);
    };
  }
  // The centre of entry `row` of the column (separators are 1 + 0 high).
  ImVec2 column_entry(int row, int separators_before) {
    return ImVec2(100, static_cast<float>(row * 36 + separators_before * 1 + 18));
  }
};

TEST_F(FileMenuTest, SidePageEntriesKeepThePageOpenCommandsClose) {
  show_page();
  app->store.recent = {"/srv/um"};
  draw();
  // "Opções" (row 8, after three separators) switches to side page 4.
  click(column_entry(8, 3));
  EXPECT_EQ(page, 4);
  EXPECT_FALSE(close);
  // Disabled without a finished analysis: "Salvar" queues nothing.
  EXPECT_TRUE(click(column_entry(3, 1)).empty());
  EXPECT_FALSE(close);
  // "Sair" queues Exit and asks to close.
  const CommandQueue exit = click(column_entry(10, 4));
  EXPECT_EQ(exit, (CommandQueue{Exit{}}));
}

TEST_F(FileMenuTest, ARecentPathOnThePageShownAtOpening) {
  show_page();
  app->store.recent = {"/srv/novo", "/srv/velho\n%s##x"};
  draw();
  ImGuiWindow* side = testing::find_window("##arquivo-lado");
  ASSERT_NE(side, nullptr);
  const ImVec2 older = locate(side, item_id(side, {1}, "##entrada"));
  EXPECT_EQ(click(older), (CommandQueue{Analyze{"/srv/velho\n%s##x"}}));
  EXPECT_TRUE(close);
  EXPECT_EQ(page, 0);
}

TEST_F(FileMenuTest, HostClosesOnOutsidePressAndEscButNotOnTheArquivoButton) {
  app->file_button_rect = Rect{10, 2, 80, 24};
  app->file_menu = 0;
  frame();
  ImGuiIO& io = ImGui::GetIO();
  auto press = [&](ImVec2 at) {
    io.MousePos = at;
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  };
  press(ImVec2(40, 12));  // the button: the tab row's own toggle decides
  EXPECT_NE(app->file_menu, 255);
  press(ImVec2(600, 300));  // inside the page, on no entry
  EXPECT_NE(app->file_menu, 255);
  press(ImVec2(1100, 700));
  EXPECT_EQ(app->file_menu, 255);
  app->file_menu = 2;
  frame();
  toolkit.keys.push_back(KeyPress{GLFW_KEY_ESCAPE, 0, false});
  frame();
  EXPECT_EQ(app->file_menu, 255);
}

// [SECTION] First steps

TEST_F(NavTest, ATaskQueuesItsRunAndTheCheckBoxSavesAtOnce) {
  app->prefs.inicio = true;
  bool close = false;
  kSize = ImVec2(560, 700);
  body = [&](CommandQueue& q) { first_steps_body(*app, q, close); };
  draw();
  draw();
  // Task 4 is the first of the second group: 4 rows of 38 + spacing, a separator.
  const float y = 52 + 2 + 8 + 2 + 6 + 4 * 40 + 3 + 19;
  EXPECT_EQ(click(ImVec2(300, y)), (CommandQueue{RunTask{4}}));
  // The check box is the first item of the footer, below the list.
  ImGuiWindow* window = ImGui::FindWindowByName("alone");
  ASSERT_NE(window, nullptr);
  const float footer = window->DC.CursorMaxPos.y - ImGui::GetFrameHeight() * 0.5f;
  click(ImVec2(8, footer));
  EXPECT_FALSE(app->prefs.inicio);
  const auto text = read_whole_file(join_path(profile(), "preferencias.txt"), 1 << 20);
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text.value().find("inicio=nao"), std::string::npos);
  EXPECT_FALSE(close);
}

}  // namespace
}  // namespace tarnwick
