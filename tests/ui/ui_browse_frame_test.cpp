// The folder tree pane and the folder list driven frame by frame with the
// mouse, without a display: where a click lands, what it changes and which
// commands it queues.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <set>

#include "engine/scan.h"
#include "support/drawn_text.h"
#include "support/tree_builder.h"
#include "ui/frame/layout.h"
#include "ui/panels/panels.h"
#include "ui/panels/table.h"
#include "ui/panels/tree_view.h"
#include "ui/state/navigation_repair.h"
#include "ui/ui_support.h"
#include "ui/widgets/widget_geometry.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::BuiltTree;
using testing::click;
using testing::double_click;
using testing::find_window;
using testing::hold_modifiers;
using testing::open_tree;
using testing::panel_frame;
using testing::right_click;
using testing::type_text;

template <class... Cs>
CommandQueue queue_of(Cs&&... commands) {
  CommandQueue queue;
  (queue.push_back(std::forward<Cs>(commands)), ...);
  return queue;
}

// The middle of entry `index` of an open menu of `count` entries.
ImVec2 menu_entry(const ImGuiWindow* menu, int index, int count) {
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float pitch = (menu->ContentSize.y + spacing) / static_cast<float>(count);
  return ImVec2(menu->Pos.x + 20, menu->Pos.y + menu->WindowPadding.y + (static_cast<float>(index) + 0.5f) * pitch - spacing * 0.5f);
}

// The app with an analysis of `built`'s tree; the test reads the tree
// directly (no other thread touches it).
class BrowseTest : public testing::UiTest {
 protected:
  void open(BuiltTree built) {
    ids = built.ids;
    make_app();
    app->analysis = open_tree(std::move(built.tree));
    tree = &*app->analysis->tree->read();
  }
  NodeId id(const std::string& path) const { return ids.at(path); }

  std::map<std::string, NodeId> ids;
  const Tree* tree = nullptr;
  CommandQueue queue;
};

// [SECTION] Folder tree pane

class TreePaneTest : public BrowseTest {
 protected:
  testing::PanelBody pane() {
    return [this] { folder_tree_host(box_frame(app->dark), tree, *app, queue); };
  }
  float row_height() const { return app->prefs.linha_compacta ? 18.0f : 22.0f; }
  ImVec2 rows_origin() {
    ImGuiWindow* rows = find_window("##arvore-linhas");
    EXPECT_NE(rows, nullptr);
    return rows ? rows->Pos : ImVec2(0, 0);
  }
  // The middle of the triangle of visible row `index`, or of its label.
  ImVec2 triangle(size_t index) {
    const ImVec2 o = rows_origin();
    const TreeRow& row = app->tree_view.rows.at(index);
    return ImVec2(tree_row_x0(o.x, row.depth) + 7.5f, o.y + (static_cast<float>(index) + 0.5f) * row_height());
  }
  ImVec2 label(size_t index) {
    const ImVec2 t = triangle(index);
    return ImVec2(t.x + 160.0f, t.y);
  }
  size_t row_of(NodeId node, bool group = false) {
    const auto& rows = app->tree_view.rows;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].node == node && rows[i].is_group == group) return i;
    ADD_FAILURE() << "no row for " << node;
    return 0;
  }
};

TEST_F(TreePaneTest, TheTriangleExpandsAndTheRestOfTheRowMovesTheCurrentFolder) {
  open(build_tree({{"a/b/x", 10}, {"c/y", 5}}));
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    app->prefs.linha_compacta = compact;
    app->tree_view = new_tree_view_state();
    app->current = 0;
    app->back_stack.clear();
    panel_frame(pane());
    const NodeId a = id("a");
    click(triangle(row_of(a)), pane());
    EXPECT_TRUE(tree_state_contains(app->tree_view, a, false));
    EXPECT_EQ(app->current, 0u);
    panel_frame(pane());
    EXPECT_EQ(app->tree_view.rows.size(), 4u);  // root, a, b, c

    click(label(row_of(id("c"))), pane());
    EXPECT_EQ(app->current, id("c"));
    EXPECT_EQ(app->back_stack, std::vector<NodeId>{0});
    EXPECT_EQ(app->selection, std::unordered_set<NodeId>{id("c")});
    click(label(0), pane());  // the root is never selected
    EXPECT_EQ(app->current, 0u);
    EXPECT_TRUE(app->selection.empty());
  }
}

TEST_F(TreePaneTest, DoubleClickSelectsAndExpandsThenCollapses) {
  open(build_tree({{"a/b/x", 10}}));
  panel_frame(pane());
  const NodeId a = id("a");
  double_click(label(row_of(a)), pane());
  EXPECT_EQ(app->current, a);
  EXPECT_TRUE(tree_state_contains(app->tree_view, a, false));
  double_click(label(row_of(a)), pane());
  EXPECT_FALSE(tree_state_contains(app->tree_view, a, false));
  EXPECT_EQ(app->current, a);
}

TEST_F(TreePaneTest, GroupAndFileRows) {
  open(build_tree({{"d/f", 10}, {"d/g", 5}}));
  const NodeId d = id("d");
  app->tree_view.expanded_folders.insert(d);
  app->tree_view.rows_dirty = true;
  panel_frame(pane());
  click(label(row_of(d, true)), pane());  // "[2 arquivos]"
  EXPECT_EQ(app->current, d);
  EXPECT_EQ(app->current_mode, 1);
  EXPECT_TRUE(app->selection.empty());
  click(triangle(row_of(d, true)), pane());
  EXPECT_TRUE(tree_state_contains(app->tree_view, d, true));
  panel_frame(pane());
  click(label(row_of(id("d/g"))), pane());
  EXPECT_EQ(app->current, d);
  EXPECT_EQ(app->current_mode, 1);
  EXPECT_EQ(app->selection, std::unordered_set<NodeId>{id("d/g")});
  EXPECT_TRUE(tree_row_highlighted(*app, *tree, app->tree_view.rows[row_of(id("d/g"))]));
  // A group row has no menu.
  right_click(label(row_of(d, true)), pane());
  EXPECT_EQ(find_window("##Popup"), nullptr);
}

TEST_F(TreePaneTest, TheRowMenuQueuesItsCommands) {
  open(build_tree({{"a/x", 10}}));
  panel_frame(pane());
  const NodeId a = id("a");
  right_click(label(row_of(a)), pane());
  ImGuiWindow* menu = find_window("##Popup");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->Active);
  // Entries: Abrir pasta, Mostrar…, Ver na árvore, Copiar caminho, …
  click(menu_entry(menu, 3, 6), pane());
  EXPECT_EQ(queue, queue_of(CopyPaths{{a}}));
  panel_frame(pane());
  EXPECT_FALSE(find_window("##Popup")->Active);  // closed by the click
}

TEST_F(TreePaneTest, ATextFieldLetsGoOfTheKeyboardOnATreeClick) {
  open(build_tree({{"a/x", 10}}));
  std::string text;
  char buffer[64] = "";
  auto with_field = [&] {
    folder_tree_host(box_frame(app->dark), tree, *app, queue);
    ImGui::SetNextWindowPos(ImVec2(700, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 60));
    ImGui::Begin("##campo");
    ImGui::InputText("##texto", buffer, sizeof buffer);
    ImGui::End();
  };
  panel_frame(with_field);
  click(ImVec2(800, 50), with_field);
  type_text("abc", with_field);
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  EXPECT_STREQ(buffer, "abc");
  click(label(row_of(id("a"))), with_field);
  panel_frame(with_field);
  EXPECT_EQ(app->current, id("a"));
  EXPECT_FALSE(ImGui::GetIO().WantTextInput);
  EXPECT_EQ(ImGui::GetActiveID(), 0u);
}

TEST_F(TreePaneTest, ARevealedRowIsScrolledToTheMiddle) {
  std::vector<testing::Item> items;
  for (int i = 0; i < 200; ++i) items.push_back({"d/s" + std::to_string(1000 + i) + "/", 0});
  open(build_tree(items));
  const NodeId target = id("d/s1150");
  app->current = target;
  app->tree_view.reveal = target;
  panel_frame(pane());
  panel_frame(pane());
  ImGuiWindow* rows = find_window("##arvore-linhas");
  ASSERT_NE(rows, nullptr);
  const float index = static_cast<float>(row_of(target));
  EXPECT_FLOAT_EQ(rows->Scroll.y, index * 22.0f - rows->Size.y * 0.5f);
  EXPECT_FALSE(app->tree_view.scroll_to_current);
}

TEST_F(TreePaneTest, BeforeAnAnalysisOnlyTheInstructionShows) {
  make_app();
  panel_frame([&] { folder_tree_host(box_frame(app->dark), nullptr, *app, queue); });
  EXPECT_EQ(find_window("##arvore-linhas"), nullptr);
  EXPECT_TRUE(queue.empty());
}

// [SECTION] Folder list

class ListTest : public BrowseTest {
 protected:
  testing::PanelBody list(std::vector<ListColumn> columns) {
    return [this, columns] {
      const ListSort got = build_folder_table(*app, *tree, "detalhes", columns, list_ids, sort, 0, queue);
      if (got.direction != kNoSorting) change = got;
    };
  }
  // The table drawn last.
  ImGuiTable* table() {
    ImGuiTable* found = nullptr;
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i)
      if (ImGuiTable* t = GImGui->Tables.TryGetMapData(i); t && (!found || t->LastFrameActive > found->LastFrameActive))
        found = t;
    EXPECT_NE(found, nullptr);
    return found;
  }
  float row_height() const { return app->prefs.linha_compacta ? 19.0f : 23.0f; }
  ImVec2 cell(size_t row, ListColumn column) {
    ImGuiTable* t = table();
    const ImGuiTableColumn& c = t->Columns[static_cast<int>(column)];
    return ImVec2((c.MinX + c.MaxX) * 0.5f, t->OuterRect.Min.y + 24.0f + (static_cast<float>(row) + 0.5f) * row_height());
  }
  ImVec2 header(ListColumn column) {
    ImGuiTable* t = table();
    const ImGuiTableColumn& c = t->Columns[static_cast<int>(column)];
    return ImVec2((c.MinX + c.MaxX) * 0.5f, t->OuterRect.Min.y + 12.0f);
  }

  std::vector<NodeId> list_ids;
  ListSort sort{kDescending, ListColumn::Alocado};
  ListSort change;
};

const std::vector<ListColumn> kSimple{ListColumn::Nome,   ListColumn::Tamanho, ListColumn::Alocado,
                                      ListColumn::Arquivos, ListColumn::Pastas, ListColumn::DoPai,
                                      ListColumn::Modificado};

TEST_F(ListTest, HeaderClicksAskForSortChanges) {
  open(build_tree({{"a", 1}}));
  list_ids = {id("a")};
  std::vector<ListColumn> columns = kSimple;
  columns.push_back(ListColumn::Proprietario);
  panel_frame(list(columns));
  click(header(ListColumn::Tamanho), list(columns));
  EXPECT_EQ(change, (ListSort{kDescending, ListColumn::Tamanho}));
  change = {};
  click(header(ListColumn::Alocado), list(columns));
  EXPECT_EQ(change, (ListSort{kAscending, ListColumn::Alocado}));
  change = {};
  click(header(ListColumn::Proprietario), list(columns));
  EXPECT_EQ(change, ListSort{});
  sort = {};  // a list that offers no sorting
  click(header(ListColumn::Tamanho), list(columns));
  EXPECT_EQ(change, ListSort{});
  EXPECT_EQ(table()->MinColumnWidth, 50.0f);
  // Columns outside the set are declared but disabled.
  EXPECT_FALSE(table()->Columns[static_cast<int>(ListColumn::Pasta)].IsEnabled);
  EXPECT_TRUE(table()->Columns[static_cast<int>(ListColumn::Proprietario)].IsEnabled);
}

// All twelve columns are declared in every mode, so a width dragged by the
// user stays with its column while `modo_aplicacao` adds and drops columns.
TEST_F(ListTest, ADraggedWidthStaysWithItsColumnWhenTheModeChanges) {
  open(build_tree({{"a", 1}}));
  list_ids = {id("a")};
  app->prefs.coluna_proprietario = true;
  app->prefs.custo_por_gb = 0;
  auto detalhes = [this] { return list(detail_columns(app->prefs)); };
  auto width = [this](ListColumn column) { return table()->Columns[static_cast<int>(column)].WidthRequest; };
  // Drags the right border of the column's header by `dx`.
  auto drag = [&](ListColumn column, float dx) {
    ImGuiIO& io = ImGui::GetIO();
    panel_frame(detalhes());
    const ImGuiTableColumn& c = table()->Columns[static_cast<int>(column)];
    io.MousePos = ImVec2(c.MaxX, table()->OuterRect.Min.y + 12.0f);
    panel_frame(detalhes());
    io.MouseDown[0] = true;
    panel_frame(detalhes());
    for (int step = 1; step <= 4; ++step) {
      io.MousePos.x += dx / 4;
      panel_frame(detalhes());
    }
    io.MouseDown[0] = false;
    panel_frame(detalhes());
  };

  app->prefs.modo_aplicacao = AppMode::Normal;
  panel_frame(detalhes());
  const float tamanho = width(ListColumn::Tamanho), acesso = width(ListColumn::Acesso);
  EXPECT_GE(tamanho, 68.0f);  // wider when its caption and arrow need it
  drag(ListColumn::Tamanho, 60);
  drag(ListColumn::Acesso, 40);
  EXPECT_NEAR(width(ListColumn::Tamanho), tamanho + 60, 1.0f);
  EXPECT_NEAR(width(ListColumn::Acesso), acesso + 40, 1.0f);
  const float tamanho_dragged = width(ListColumn::Tamanho), acesso_dragged = width(ListColumn::Acesso);

  // Simples drops "Último acesso" and "Proprietário"; especialista adds
  // "Atributos" after them; back in normal both dragged widths are intact.
  for (AppMode mode : {AppMode::Simples, AppMode::Especialista, AppMode::Normal}) {
    SCOPED_TRACE(static_cast<int>(mode));
    app->prefs.modo_aplicacao = mode;
    panel_frame(detalhes());
    panel_frame(detalhes());
    EXPECT_EQ(table()->Columns[static_cast<int>(ListColumn::Acesso)].IsEnabled, mode != AppMode::Simples);
    EXPECT_EQ(table()->Columns[static_cast<int>(ListColumn::Atributos)].IsEnabled, mode == AppMode::Especialista);
    EXPECT_EQ(width(ListColumn::Tamanho), tamanho_dragged);
    EXPECT_EQ(width(ListColumn::Acesso), acesso_dragged);
  }
}

TEST_F(ListTest, ClicksCtrlShiftAndRowPitch) {
  open(build_tree({{"a", 5}, {"b", 4}, {"c", 3}, {"d", 2}, {"e", 1}}));
  list_ids = {id("a"), id("b"), id("c"), id("d"), id("e")};
  using S = std::unordered_set<NodeId>;
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    app->prefs.linha_compacta = compact;
    panel_frame(list(kSimple));
    EXPECT_EQ(table()->RowPosY2 - table()->RowPosY1, row_height());
    click(cell(1, ListColumn::Nome), list(kSimple));
    EXPECT_EQ(app->selection, (S{id("b")}));
    hold_modifiers(false, true);
    click(cell(3, ListColumn::Tamanho), list(kSimple));  // a right-aligned cell takes the click too
    EXPECT_EQ(app->selection, (S{id("b"), id("c"), id("d")}));
    hold_modifiers(true, false);
    click(cell(2, ListColumn::Modificado), list(kSimple));
    EXPECT_EQ(app->selection, (S{id("b"), id("d")}));
    hold_modifiers(false, false);
  }
  EXPECT_TRUE(queue.empty());
}

TEST_F(ListTest, DoubleClicksOpenFoldersAndShowFiles) {
  open(build_tree({{"d/x", 5}, {"f", 1}}));
  list_ids = {id("d"), id("f")};
  panel_frame(list(kSimple));
  double_click(cell(0, ListColumn::Nome), list(kSimple));
  double_click(cell(1, ListColumn::Nome), list(kSimple));
  EXPECT_EQ(queue, queue_of(Navigate{id("d"), 0}, SelectView{ViewTab::Detalhes}, ShowInExplorer{id("f")}));
}

TEST_F(ListTest, TheMenuOfASelectedRowActsOnTheSelectionInListOrderAndSurvivesScrolling) {
  std::vector<testing::Item> items;
  for (int i = 0; i < 100; ++i) items.push_back({"n" + std::to_string(100 + i), 1});
  open(build_tree(items));
  for (int i = 0; i < 100; ++i) list_ids.push_back(id("n" + std::to_string(100 + i)));
  panel_frame(list(kSimple));
  app->selection = {list_ids[2], list_ids[0], list_ids[1]};
  right_click(cell(1, ListColumn::Alocado), list(kSimple));
  ImGuiWindow* menu = find_window("##Popup");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->Active);
  // Scrolling the row away keeps the menu open.
  ImGui::SetScrollY(table()->InnerWindow, 1000.0f);
  panel_frame(list(kSimple));
  panel_frame(list(kSimple));
  ASSERT_TRUE(menu->Active);
  // Three ids: Copiar caminho, Exportar…, Mover… ; the second one.
  click(menu_entry(menu, 1, 3), list(kSimple));
  EXPECT_EQ(queue, queue_of(ExportListCsv{{list_ids[0], list_ids[1], list_ids[2]}}));

  // An unselected row: it alone, with the single-item entries.
  ImGui::SetScrollY(table()->InnerWindow, 0.0f);
  panel_frame(list(kSimple));
  right_click(cell(5, ListColumn::Nome), list(kSimple));
  EXPECT_EQ(app->selection, std::unordered_set<NodeId>{list_ids[5]});
  click(menu_entry(find_window("##Popup"), 0, 5), list(kSimple));
  EXPECT_EQ(queue.back(), Command(OpenItem{list_ids[5]}));
}

// The roots of an analysis of several folders are named by their whole
// paths: cut to the room of a row, in the list and in the tree, each gives
// up its start and keeps its end, where fifty rows reading "/srv/dados/…"
// tell nothing apart.
TEST_F(BrowseTest, RootsOfSeveralFoldersKeepTheEndsOfTheirPaths) {
  std::vector<std::string> roots;
  for (int i = 0; i < 50; ++i)
    roots.push_back("/srv/dados/um/caminho/bem/comprido/ate/as/pastas/d" + std::string(i < 10 ? "0" : "") +
                    std::to_string(i));
  make_app();
  app->show_first_steps = false;
  app->analysis = open_tree(build_analysis_tree(roots).tree);
  app->view = ViewTab::Detalhes;
  frame();
  frame();
  for (const char* where : {"detalhes_", "##arvore-linhas"}) {
    SCOPED_TRACE(where);
    std::set<std::string> rows;
    for (const testing::DrawnText& t : testing::drawn_texts_in(where)) {
      if (t.clipped || t.text.find("/d") == std::string::npos) continue;
      EXPECT_THAT(t.text, ::testing::MatchesRegex("\u2026[a-z/]*pastas/d[0-9][0-9]"));
      rows.insert(t.text);
    }
    EXPECT_GE(rows.size(), 10u) << "root rows drawn, each its own";
  }
}

// A file 80 folders of 250 bytes deep: its folder's path, some 20 KB, shows
// cut in its cell and as hover text when the pointer is on it.
TEST_F(ListTest, APathOfTwentyKilobytesShowsInItsCellAndAsHoverText) {
  std::string path;
  for (int i = 0; i < 80; ++i) path += std::string(250, static_cast<char>('a' + i % 26)) + "/";
  open(build_tree({{path + "f", 1}}));
  list_ids = {id(path + "f")};
  const std::vector<ListColumn> columns{ListColumn::Nome, ListColumn::Pasta, ListColumn::Tamanho};
  panel_frame(list(columns));
  click(cell(0, ListColumn::Pasta), list(columns));
  panel_frame(list(columns));
  EXPECT_NE(find_window("##Tooltip"), nullptr);
  bool cut = false;
  const std::string end(20, 'b');  // the last folder's name
  for (const testing::DrawnText& t : testing::drawn_texts_in("detalhes"))
    cut |= t.text.starts_with("…") && t.text.ends_with(end);
  EXPECT_TRUE(cut) << "the cell shows the path's end, its start cut";
}

// Roots whose paths pass what one drawing call takes (40 folders of 250
// bytes) still show their ends.
TEST_F(BrowseTest, RootsLongerThanOneDrawingKeepTheirEnds) {
  std::string deep = "/srv";
  for (int i = 0; i < 40; ++i) deep += "/" + std::string(250, static_cast<char>('a' + i % 26));
  ASSERT_GT(deep.size(), kDrawnTextLimit);
  make_app();
  app->show_first_steps = false;
  app->analysis = open_tree(build_analysis_tree({deep + "/d01", deep + "/d02"}).tree);
  app->view = ViewTab::Detalhes;
  frame();
  frame();
  for (const char* where : {"detalhes_", "##arvore-linhas"}) {
    SCOPED_TRACE(where);
    int rows = 0;
    for (const testing::DrawnText& t : testing::drawn_texts_in(where)) {
      if (t.clipped || t.text.find("/d0") == std::string::npos) continue;
      ++rows;
      EXPECT_THAT(t.text, ::testing::MatchesRegex("…[a-z]*/d0[12]"));
    }
    EXPECT_GE(rows, 1) << "root rows drawn";
  }
}

TEST_F(ListTest, OddNamesAndRemovedNodesAreDrawnSafely) {
  BuiltTree built = build_tree({{"foto##2024.jpg", 1}, {"%s%n", 2}, {"linha\nnova\ttab", 3}, {"gone/x", 4}});
  const NodeId gone = built.id("gone");
  remove_node(built.tree, gone);
  open(std::move(built));
  list_ids = {id("foto##2024.jpg"), id("%s%n"), gone, id("linha\nnova\ttab"), 4000};
  std::vector<ListColumn> all;
  for (size_t c = 0; c < kListColumnCount; ++c) all.push_back(static_cast<ListColumn>(c));
  app->analysis->control->done.store(true);
  panel_frame(list(all));
  click(cell(2, ListColumn::Nome), list(all));  // the removed row is empty
  EXPECT_TRUE(app->selection.empty());
  click(cell(1, ListColumn::Nome), list(all));
  EXPECT_EQ(app->selection, std::unordered_set<NodeId>{id("%s%n")});
  // "Pasta" is last, past the window's width: the list scrolls sideways to it.
  ImGui::SetScrollX(table()->InnerWindow, 10000.0f);
  panel_frame(list(all));
  click(cell(3, ListColumn::Pasta), list(all));
  EXPECT_EQ(app->selection, std::unordered_set<NodeId>{id("linha\nnova\ttab")});
}

// The row the keys were on goes to the trash: the row that takes its place
// (or, at the end, the one before it) takes the keys and is selected; a row
// still listed but gone is passed over.
TEST_F(ListTest, TheRowAfterARemovedOneTakesTheKeys) {
  struct Case {
    const char* what;
    const char* removed;
    bool still_listed;
    const char* keys_on;
  };
  const Case cases[] = {
      {"a middle row", "b", false, "c"},
      {"the last row", "c", false, "b"},
      {"a row still listed", "b", true, "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(build_tree({{"a", 30}, {"b", 20}, {"c", 10}}));
    list_ids = {id("a"), id("b"), id("c")};
    panel_frame(list(kSimple));
    const auto row = static_cast<size_t>(std::ranges::find(list_ids, id(c.removed)) - list_ids.begin());
    click(cell(row, ListColumn::Nome), list(kSimple));
    ASSERT_EQ(app->anchor, id(c.removed));
    remove_node(*app->analysis->tree->write(), id(c.removed));
    repair_navigation(*app);
    ASSERT_FALSE(app->anchor);
    if (!c.still_listed) std::erase(list_ids, id(c.removed));
    panel_frame(list(kSimple));
    EXPECT_EQ(app->anchor, id(c.keys_on));
    EXPECT_EQ(app->selection, std::unordered_set<NodeId>{id(c.keys_on)});
  }
}

// A header that runs on past the table's edge is cut with "…" where it
// stops showing, as a cell is.
TEST_F(ListTest, AHeaderCutAtTheTablesEdgeEndsInAnEllipsis) {
  open(build_tree({{"a", 1}}));
  list_ids = {id("a")};
  std::vector<ListColumn> all;
  for (size_t c = 0; c < kListColumnCount; ++c) all.push_back(static_cast<ListColumn>(c));
  // The list in an area whose right edge runs through the middle of
  // "Último acesso" as the columns first lie.
  float edge = 0;
  const testing::PanelBody narrow = [&] {
    if (ImGui::BeginChild("##estreita", ImVec2(edge > 0 ? edge : testing::kWindowWidth, 300))) list(all)();
    ImGui::EndChild();
  };
  panel_frame(narrow);
  panel_frame(narrow);
  const ImGuiTableColumn& acesso = table()->Columns[static_cast<int>(ListColumn::Acesso)];
  edge = std::floor((acesso.MinX + acesso.MaxX) * 0.5f);
  panel_frame(narrow);
  panel_frame(narrow);
  const std::string caption = column_info(ListColumn::Acesso, current_date_format()).caption;
  ASSERT_EQ(caption, "Último acesso");
  std::vector<std::string> shown;
  for (const testing::DrawnText& t : testing::drawn_texts_in("detalhes_"))
    if (t.text.starts_with("Últ")) shown.push_back(t.text + (t.clipped ? " (clipped)" : ""));
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
  EXPECT_THAT(shown[0], ::testing::MatchesRegex("Últ.*\u2026")) << "cut, not clipped";
}

}  // namespace
}  // namespace tarnwick

#include <set>

#include "desktop/atomic_file.h"
#include "ui/shell/png_codec.h"

namespace tarnwick {
namespace {

// The list in a real window under a virtual display, in both themes and
// both row heights: the picture is taken and has the window's size.
TEST(ListWindowTest, TheListDrawsInARealWindow) {
  testing::TempTree out;
  const testing::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty());
  for (const char* theme : {"escuro", "claro"}) {
    const std::string shot = out.path(std::string("lista-") + theme + ".png");
    // Under the sanitizers the virtual display's GL driver, unloaded before
    // the leak report, shows two small blocks of its own as leaked; the
    // list's own memory is checked by the in-process tests above.
    const testing::ProgramRun run = testing::run_program(
        {TABLE_WINDOW, shot, theme, "1"}, {{"ASAN_OPTIONS", "detect_leaks=0"}, {"DISPLAY", display.name()}});
    ASSERT_EQ(run.status, 0) << TABLE_WINDOW << " " << theme << ": " << run.errors;
    auto bytes = read_whole_file(shot, 64 << 20);
    ASSERT_TRUE(bytes);
    auto image = decode_png(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, 1213u);
    EXPECT_EQ(image->height, 420u);
    std::set<uint32_t> colours;
    for (size_t i = 0; i < image->pixels.size(); i += 4)
      colours.insert(image->pixels[i] << 16 | image->pixels[i + 1] << 8 | image->pixels[i + 2]);
    EXPECT_GT(colours.size(), 20u);
  }
}

}  // namespace
}  // namespace tarnwick
