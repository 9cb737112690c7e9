// The Buscar and Duplicados pages driven headlessly: each page is drawn in
// a fixed window with its own command queue, so that a click lands on a
// known item; the whole frame runs where the executor must take part.
#include <GLFW/glfw3.h>
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/drawn_text.h"
#include "support/tree_builder.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/panels/find.h"
#include "ui/panels/find_rows.h"
#include "ui/state/app_state.h"
#include "ui/ui_support.h"
#include "ui/views/duplicate_rows.h"
#include "ui/views/views.h"

namespace tarnwick {
namespace {

using testing::build_tree;

class PageTest : public testing::UiTest {
 protected:
  // Draws the central panel at (0, 0), `page_width` × 600, with the mouse at
  // `mouse`.
  CommandQueue draw(ImVec2 mouse, bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(std::max(800.0f, page_width), 600);
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(page_width, 600));
    ImGui::Begin("pagina", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    CommandQueue queue;
    ImGui::LogToBuffer();  // what the page shows, as text
    {
      auto tree = app->analysis->tree->read();
      central_panel(&*tree, *app, queue);
    }
    shown = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    ImGui::End();
    ImGui::Render();
    return queue;
  }
  CommandQueue click(ImVec2 at) {
    draw(at);  // hover first, as a real pointer does
    CommandQueue queue = draw(at, true);
    for (Command& c : draw(at, false)) queue.push_back(std::move(c));
    return queue;
  }
  void double_click(ImVec2 at) {
    click(at);
    draw(at, true);
    draw(at, false);
  }
  ImGuiID id(const char* label) { return ImHashStr(label, 0, ImGui::FindWindowByName("pagina")->ID); }
  // Where item `id` is, found by moving the pointer down the top of the page.
  ImVec2 locate(ImGuiID item) {
    for (float y = 4; y < 260; y += 5)
      for (float x = 6; x < 800; x += 16) {
        draw(ImVec2(x, y));
        if (ImGui::GetCurrentContext()->HoveredId == item) return ImVec2(x, y);
      }
    ADD_FAILURE() << "item not found";
    return ImVec2(-1, -1);
  }
  std::string shown;  // the texts of the last frame's page
  float page_width = 800;
  void type_and_press_enter(ImVec2 field, const char* text) {
    click(field);
    ImGui::GetIO().AddInputCharactersUTF8(text);
    draw(ImVec2(-1, -1));
    ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = true;
    draw(ImVec2(-1, -1));
    ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = false;
    draw(ImVec2(-1, -1));
  }
};

// [SECTION] Buscar

// "1,5" typed into "Tamanho mínimo:" is one and a half megabytes
// (1,572,864 bytes), shown as it is typed, and the search finds the files of
// at least that size.
TEST_F(PageTest, ADecimalCommaInTheMinimumSizeIsReadAndShown) {
  AppState& state = make_app();
  state.show_first_steps = false;
  auto built = build_tree(
      {{"abaixo.bin", 1'572'863}, {"exato.bin", 1'572'864}, {"medio.bin", 3'000'000}, {"grande.bin", 20'000'000}});
  state.analysis = testing::open_tree(std::move(built.tree));
  state.scan_end_handled = true;
  state.view = ViewTab::Buscar;
  draw(ImVec2(-1, -1));
  double_click(locate(id("##megabytes")));
  ImGui::GetIO().AddInputCharactersUTF8("1,5");
  draw(ImVec2(-1, -1));
  click(ImVec2(790, 590));  // elsewhere: the edit ends
  EXPECT_EQ(state.find.min_mb, 1.5);
  EXPECT_NE(shown.find("1,5 MB"), std::string::npos) << shown;
  click(locate(id("Buscar")));
  ASSERT_TRUE(state.find.result);
  EXPECT_EQ(state.find.result->ids,
            (std::vector<NodeId>{built.id("grande.bin"), built.id("medio.bin"), built.id("exato.bin")}));
}

TEST_F(PageTest, ABadExpressionRaisesBuscaAndTheOldHitsStay) {
  AppState& state = make_app();
  state.show_first_steps = false;
  auto built = build_tree({{"a.iso", 10}, {"b.txt", 5}});
  state.analysis = testing::open_tree(std::move(built.tree));
  state.scan_end_handled = true;
  state.view = ViewTab::Buscar;
  state.find.query.text = "*.iso";
  state.find.rerun = true;
  frame();
  ASSERT_TRUE(state.find.result);
  const std::vector<NodeId> hits = state.find.result->ids;
  ASSERT_EQ(hits, std::vector<NodeId>{built.id("a.iso")});
  state.find.query = FindQuery{"([", 0, 0, true, FindKind::Arquivos};
  state.find.rerun = true;
  frame();
  EXPECT_EQ(state.notice, (std::optional<Notice>{Notice{"Busca", "Expressão regular inválida."}}));
  ASSERT_TRUE(state.find.result);
  EXPECT_EQ(state.find.result->ids, hits);
}

TEST_F(PageTest, AHeaderClickReSortsTheHitsWithoutSearching) {
  AppState& state = make_app();
  auto built = build_tree({{"a.txt", 30}, {"b.txt", 10}, {"c.txt", 20}});
  state.analysis = testing::open_tree(std::move(built.tree));
  state.view = ViewTab::Buscar;
  state.find.query.text = "*.txt";
  state.find.rerun = true;
  draw(ImVec2(-1, -1));
  ASSERT_TRUE(state.find.result);
  const std::vector<NodeId> descending{built.id("a.txt"), built.id("c.txt"), built.id("b.txt")};
  ASSERT_EQ(state.find.result->ids, descending);
  state.find.query.text = "nada-casa";  // a search now would find nothing
  // The Tamanho header: right of the Nome column, somewhere below the filters.
  const float x = 8 + column_info(ListColumn::Nome, DateFormat::Data).width + 30;
  const ListSort before = state.find.sort;
  for (float y = 30; y < 260 && state.find.sort == before; y += 3) click(ImVec2(x, y));
  EXPECT_EQ(state.find.sort, (ListSort{kAscending, ListColumn::Tamanho}));
  EXPECT_EQ(state.find.result->ids, (std::vector<NodeId>(descending.rbegin(), descending.rend())));
  EXPECT_EQ(state.find.result->match_count, 3u);
}

// The Pasta column takes the width the other columns leave, and they keep
// their own; a path too long for it keeps its end, its folder; below the
// column's minimum the list scrolls sideways.
TEST_F(PageTest, ThePastaColumnTakesTheFreeWidthAndKeepsTheEndsOfPaths) {
  AppState& state = make_app();
  state.show_first_steps = false;
  const std::string deep = "um/caminho/de/pastas/bem/comprido/que/nao/cabe/em/nenhuma/coluna/estreita/fim";
  auto built = build_tree({{deep + "/alvo.iso", 10}, {"b.iso", 5}});
  const std::string folder = node_path(built.tree, built.id(deep));
  state.analysis = testing::open_tree(std::move(built.tree));
  state.scan_end_handled = true;
  state.view = ViewTab::Buscar;
  state.find.query.text = "*.iso";
  state.find.rerun = true;

  struct Shape {
    std::vector<float> widths;  // of the shown columns, Pasta last
    float pasta_right = 0, table_right = 0, sideways = 0;
    std::vector<std::string> texts;
  };
  const auto shape = [&](float width) {
    page_width = width;
    draw(ImVec2(-1, -1));
    draw(ImVec2(-1, -1));
    Shape out;
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i) {
      const ImGuiTable* t = GImGui->Tables.TryGetMapData(i);
      if (!t || t->ColumnsCount != static_cast<int>(kListColumnCount) || t->LastFrameActive != GImGui->FrameCount)
        continue;
      for (const ImGuiTableColumn& c : t->Columns)
        if (c.IsEnabled) out.widths.push_back(c.WidthGiven);
      out.pasta_right = t->Columns[static_cast<int>(ListColumn::Pasta)].MaxX;
      out.table_right = t->InnerClipRect.Max.x;
      out.sideways = t->InnerWindow->ScrollMax.x;
    }
    for (const testing::DrawnText& t : testing::drawn_texts_in("pagina")) out.texts.push_back(t.text);
    return out;
  };
  const Shape wide = shape(1600), narrow = shape(800), narrowest = shape(440);
  ASSERT_EQ(wide.widths.size(), 5u);
  ASSERT_EQ(narrow.widths.size(), 5u);
  ASSERT_EQ(narrowest.widths.size(), 5u);
  for (const Shape* fits : {&wide, &narrow}) {
    EXPECT_GE(fits->pasta_right, fits->table_right) << "Pasta reaches the list's right edge";
    EXPECT_EQ(fits->sideways, 0.0f) << "and no further";
  }
  EXPECT_GT(wide.widths.back(), narrow.widths.back() + 700) << "the free width goes to Pasta";
  for (size_t c = 0; c + 1 < wide.widths.size(); ++c)
    EXPECT_EQ(wide.widths[c], narrow.widths[c]) << "column " << c << " keeps its width";
  EXPECT_GT(narrowest.sideways, 0.0f) << "below its minimum the list scrolls sideways";
  EXPECT_GE(narrowest.widths.back(), 159.0f);

  EXPECT_THAT(wide.texts, ::testing::Contains(folder)) << "room for the whole path";
  EXPECT_THAT(narrow.texts, ::testing::Not(::testing::Contains(folder)));
  EXPECT_TRUE(std::any_of(narrow.texts.begin(), narrow.texts.end(), [&](const std::string& t) {
    return t != folder && testing::shows_end_of(t, folder, "/estreita/fim");
  })) << "the path's end";
}

TEST_F(PageTest, EnterWhileScanningIsDroppedWhileAPendingRequestRunsAtTheEnd) {
  AppState& state = make_app();
  state.analysis = testing::open_tree(build_tree({{"a.txt", 30}}).tree, /*done=*/false);
  state.view = ViewTab::Buscar;
  draw(ImVec2(-1, -1));
  const ImVec2 field = locate(id("##nome"));

  type_and_press_enter(field, "a");
  EXPECT_FALSE(state.find.rerun);
  state.analysis->control->done.store(true);
  draw(ImVec2(-1, -1));
  EXPECT_FALSE(state.find.result) << "Enter during the scan runs nothing later";

  state.analysis->control->done.store(false);
  state.find.rerun = true;  // a quick search typed in the ribbon meanwhile
  type_and_press_enter(field, "b");
  EXPECT_TRUE(state.find.rerun);
  EXPECT_FALSE(state.find.result);
  state.analysis->control->done.store(true);
  draw(ImVec2(-1, -1));
  EXPECT_FALSE(state.find.rerun);
  ASSERT_TRUE(state.find.result);

  state.find.result.reset();
  state.find.query.text.clear();
  type_and_press_enter(field, "a.txt");
  ASSERT_TRUE(state.find.result) << "Enter after the scan searches";
  EXPECT_EQ(state.find.query.text, "a.txt");
  EXPECT_EQ(state.find.result->match_count, 1u);
}

// [SECTION] Duplicados

class DuplicatesPageTest : public PageTest {
 protected:
  // Three copies, a decoy of the same size and a pair of another content,
  // scanned into a tree whose paths are the real files.
  void open() {
    AppState& state = make_app();
    state.show_first_steps = false;
    const std::string big(4096, 'z');
    std::string decoy = big;
    decoy.back() = 'y';
    Tree tree(disk.root());
    std::vector<ScanEntry> entries;
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
             {"um.bin", big}, {"dois.bin", big}, {"tres.bin", big}, {"isca.bin", decoy}, {"p1.txt", "par"},
             {"p2.txt", "par"}}) {
      const std::string path = disk.file(name, content);
      struct stat st {};
      ::stat(path.c_str(), &st);
      ScanEntry e;
      e.name = name;
      e.size = e.allocated = content.size();
      e.modified = st.st_mtim.tv_sec;
      entries.push_back(e);
    }
    add_scanned_children(tree, 0, std::move(entries));
    for (NodeId child : tree.children(0)) ids[std::string(tree.name(child))] = child;
    state.analysis = testing::open_tree(std::move(tree));
    state.scan_end_handled = true;
    state.view = ViewTab::Duplicados;
    draw(ImVec2(-1, -1));
  }
  void search() {
    click(locate(id("Procurar duplicados")));
    ASSERT_TRUE(app->jobs.find<DuplicatesJob>());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app->jobs.find<DuplicatesJob>() && std::chrono::steady_clock::now() < until) {
      app->jobs.step(*app, toolkit);  // the job step of the frame takes the groups
      draw(ImVec2(-1, -1));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(app->duplicates.result);
  }
  ImVec2 move_button() {
    const auto& marked = app->duplicates.marks.marked;
    return locate(id(move_marked_label(marked.size(), marked_total(*app->duplicates.result, marked)).c_str()));
  }
  std::map<std::string, NodeId> ids;
};

TEST_F(DuplicatesPageTest, AMoveWithAnOrphanMarkConfirmsOnlyTheListedMarks) {
  open();
  search();
  ASSERT_EQ(app->duplicates.result->size(), 2u);
  app->selection = {ids["um.bin"]};
  click(locate(id("Marcar as cópias (manter a primeira de cada grupo)")));
  EXPECT_EQ(app->duplicates.marks.marked, (std::unordered_set<NodeId>{ids["tres.bin"], ids["um.bin"], ids["p2.txt"]}))
      << "path order: dois, tres, um";
  EXPECT_TRUE(app->selection.empty()) << "the marks stand in for the selection";
  app->duplicates.marks.marked.insert(ids["isca.bin"]);  // in no group
  const CommandQueue queue = click(move_button());
  const std::vector<NodeId> listed{ids["tres.bin"], ids["um.bin"], ids["p2.txt"]};
  ASSERT_EQ(queue, (CommandQueue{MoveToRecycleBin{listed}}));
  execute_command(*app, toolkit, queue.front());
  ASSERT_TRUE(app->recycle_confirmation);
  std::vector<NodeId> confirmed = *app->recycle_confirmation, expected = listed;
  std::sort(confirmed.begin(), confirmed.end());  // the confirmation keeps its own order
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(confirmed, expected);
  EXPECT_EQ(app->duplicates.marks.marked.size(), 4u) << "marks stay until the files really go";
}

TEST_F(DuplicatesPageTest, AChangedFileRefusesTheMoveAndAllMarkedRefusesToo) {
  open();
  search();
  app->duplicates.marks.marked = {ids["um.bin"]};
  disk.file("um.bin", "mudou");
  EXPECT_EQ(click(move_button()),
            (CommandQueue{ShowMessage{"Exclusão não permitida",
                                      "Um arquivo mudou depois da busca. Faça a busca de novo:\n" + disk.path("um.bin")}}));
  app->duplicates.marks.marked = {ids["p1.txt"], ids["p2.txt"]};
  EXPECT_EQ(click(move_button()),
            (CommandQueue{ShowMessage{"Exclusão não permitida", "Mantenha pelo menos uma cópia de cada grupo. Nenhuma "
                                                                "cópia segura sobraria para:\n" + disk.path("p1.txt")}}));
  EXPECT_EQ(app->duplicates.marks.marked.size(), 2u) << "a refusal keeps the marks";
}

// A file touched after the analysis is taken as the search read it: the
// move of its marked copy passes the guard (the refusal used to come back
// however often the search ran).
TEST_F(DuplicatesPageTest, AFileChangedBeforeTheSearchIsTakenAsTheSearchReadIt) {
  open();
  disk.set_mtime("um.bin", now_unix_seconds() + 100);
  search();
  app->duplicates.marks.marked = {ids["um.bin"]};
  EXPECT_EQ(click(move_button()), (CommandQueue{MoveToRecycleBin{{ids["um.bin"]}}}));
}

TEST_F(DuplicatesPageTest, EscDuringARealJobLeavesNoSearchAndTheNextStartsFromZero) {
  open();
  std::atomic<bool> release{false};
  auto held = [&](std::vector<DuplicateCandidate> c, DuplicateCriterion k, DuplicateProgress& p) {
    p.total.store(5);
    p.processed.store(2);
    while (!release.load() && !p.cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return find_duplicates(std::move(c), k, p);
  };
  {
    auto tree = app->analysis->tree->read();
    start_duplicates_search(*app, *tree, held);
  }
  const std::shared_ptr<DuplicateProgress> first = app->jobs.find<DuplicatesJob>()->progress;
  frame();
  ASSERT_TRUE(app->jobs.find<DuplicatesJob>());
  toolkit.keys = {{GLFW_KEY_ESCAPE}};
  frame();
  toolkit.keys.clear();
  EXPECT_FALSE(app->jobs.find<DuplicatesJob>());
  EXPECT_TRUE(first->cancel.load());
  for (int i = 0; i < 20; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(app->duplicates.result) << "\"Nenhuma busca feita\" again, nothing of the cancelled work";

  search();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(app->duplicates.result->size(), 2u);
  EXPECT_EQ(app->duplicates.marks.unreadable, 0u);
  release.store(true);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// Ctrl+F or F3, from another view or from Buscar itself: the name field
// takes the keyboard, so what is typed next is the name and Enter searches.
TEST_F(PageTest, CtrlFAndF3PutTheKeyboardInTheNameField) {
  AppState& state = make_app();
  state.show_first_steps = false;
  auto built = build_tree({{"alfa.bin", 10}, {"beta.bin", 20}});
  state.analysis = testing::open_tree(std::move(built.tree));
  state.scan_end_handled = true;
  frame();
  const auto name_field = [] { return ImHashStr("##nome", 0, testing::find_window("/##pagina_")->ID); };
  for (const KeyPress key : {KeyPress{GLFW_KEY_F, GLFW_MOD_CONTROL}, KeyPress{GLFW_KEY_F3, 0}}) {
    SCOPED_TRACE(key.key);
    toolkit.keys.push_back(key);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(state.view, ViewTab::Buscar);
    EXPECT_EQ(GImGui->ActiveId, name_field());
    if (key.key != GLFW_KEY_F) break;
    ImGui::ClearActiveID();  // left, as a click elsewhere leaves it
    frame();
  }
  ImGui::GetIO().AddInputCharactersUTF8("beta");
  frame();
  toolkit.keys.push_back(KeyPress{GLFW_KEY_ENTER, 0});
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = true;
  frame();
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = false;
  frame();
  ASSERT_TRUE(state.find.result);
  EXPECT_EQ(state.find.result->ids, std::vector<NodeId>{built.id("beta.bin")});
}

}  // namespace
}  // namespace tarnwick
