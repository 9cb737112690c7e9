// The central area driven headlessly: the page is drawn in a fixed window
// with its own command queue, so clicks land on known places.
#include <gmock/gmock.h>
#include <imgui.h>

#include <imgui_internal.h>

#include "base/winutil.h"
#include "support/drawn_text.h"
#include "support/tree_builder.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/jobs/owners_job.h"
#include "ui/panels/target_bar.h"
#include "ui/state/app_state.h"
#include "ui/ui_support.h"
#include "ui/views/duplicate_rows.h"
#include "ui/views/stats_pages.h"
#include "ui/views/views.h"
#include "ui/widgets/focus.h"

#include <thread>

namespace tarnwick {
namespace {

using testing::build_tree;

// The tab strip and the page drawn alone in an 800 × 600 window.
CommandQueue draw_page(AppState& app, ImVec2 mouse, bool down, bool strip = true) {
  return testing::draw_alone(ImVec2(800, 600), mouse, down, [&](CommandQueue& queue) {
    if (strip) view_tab_strip(app);
    if (app.analysis) {
      auto tree = app.analysis->tree->read();
      central_panel(&*tree, app, queue);
    } else {
      central_panel(nullptr, app, queue);
    }
  });
}

class ViewsTest : public testing::UiTest {
 protected:
  CommandQueue draw(ImVec2 mouse, bool down) { return draw_page(*app, mouse, down); }
  // A press and release at `at`; the commands of both frames.
  CommandQueue click(ImVec2 at) {
    CommandQueue queue = draw(at, true);
    for (Command& c : draw(at, false)) queue.push_back(std::move(c));
    return queue;
  }
};

TEST_F(ViewsTest, ATabClickSwitchesTheViewAndClearsTheSelectionEvenOnTheCurrentTab) {
  AppState& state = make_app();
  state.analysis = testing::open_tree(build_tree({{"a", 5}}).tree);
  state.view = ViewTab::Detalhes;
  state.selection = {0};
  state.anchor = 0;
  draw(ImVec2(-1, -1), false);
  // The first tab is Gráfico, at the left of the strip.
  click(ImVec2(20, 12));
  EXPECT_EQ(state.view, ViewTab::Grafico);
  state.selection = {1};
  state.anchor = 1;
  click(ImVec2(20, 12));
  EXPECT_EQ(state.view, ViewTab::Grafico);
  EXPECT_TRUE(state.selection.empty());
  EXPECT_FALSE(state.anchor);
}

TEST_F(ViewsTest, TreemapFolderBlockNavigatesAndFileBlockDoesNothing) {
  AppState& state = make_app();
  state.prefs.grafico = ChartKind::Mapa;
  // A folder of 900 and a file of 100: the folder takes the left 90 %.
  auto built = build_tree({{"pasta/x", 900}, {"f.txt", 100}});
  const NodeId folder = built.id("pasta");
  state.analysis = testing::open_tree(std::move(built.tree));
  state.view = ViewTab::Grafico;
  draw(ImVec2(-1, -1), false);
  EXPECT_EQ(click(ImVec2(200, 300)), (CommandQueue{Navigate{folder, 0}}));
  EXPECT_EQ(click(ImVec2(790, 300)), CommandQueue{});
}

TEST_F(ViewsTest, WithoutAnAnalysisNothingIsListedOrQueued) {
  AppState& state = make_app();
  for (ViewTab view : {ViewTab::Detalhes, ViewTab::Buscar, ViewTab::Duplicados, ViewTab::Grafico}) {
    state.view = view;
    state.listed_rows = {7};
    EXPECT_EQ(click(ImVec2(300, 300)), CommandQueue{});
    EXPECT_EQ(state.listed_rows, std::vector<NodeId>{7}) << "the page only empties the list with an analysis";
    EXPECT_FALSE(state.jobs.find<DuplicatesJob>());
    EXPECT_FALSE(state.find.result);
  }
}

TEST_F(ViewsTest, EmptyChildrenDrawNothingAndTheStatsMemoIsBuiltOnce) {
  AppState& state = make_app();
  state.analysis = testing::open_tree(build_tree({{"vazio", 0}}).tree);
  state.view = ViewTab::Grafico;
  EXPECT_EQ(click(ImVec2(300, 300)), CommandQueue{});
  auto tree = state.analysis->tree->read();
  auto first = cached_folder_stats(state, *tree);
  auto second = cached_folder_stats(state, *tree);
  EXPECT_EQ(first, second);
  EXPECT_EQ(state.views.folder_stats_builds, 1u);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

using testing::build_tree;

class StatsPagesTest : public testing::UiTest {
 protected:
  CommandQueue draw(ImVec2 mouse, bool down) { return draw_page(*app, mouse, down, /*strip=*/false); }
  CommandQueue double_click(ImVec2 at) {
    CommandQueue queue;
    for (int i = 0; i < 2; ++i) {
      for (bool down : {true, false}) {
        for (Command& c : draw(at, down)) queue.push_back(std::move(c));
      }
    }
    return queue;
  }
};

// Comparação's Pasta column takes the width the other columns leave, and
// they keep their own; a folder's path too long for it keeps its end.
TEST_F(StatsPagesTest, ComparisonPathsTakeTheFreeWidthAndKeepTheirEnds) {
  AppState& state = make_app();
  state.show_first_steps = false;
  state.analysis = testing::open_tree(build_tree({{"a", 5}}).tree);
  Comparison comparison;
  comparison.heading = "Comparação com antes.trwk";
  uint32_t folder = comparison.rows.add_folder(ComparisonRows::kNoFolder, "");
  std::string path;
  for (const char* name : {"uma pasta de nome comprido", "outra pasta de nome comprido", "e mais uma", "fim"}) {
    folder = comparison.rows.add_folder(folder, name);
    path += (path.empty() ? "" : "/") + std::string(name);
  }
  comparison.rows.add_row(ComparisonRow{folder, 1000, 2000, 1, 2});
  state.comparison = std::move(comparison);
  state.view = ViewTab::Comparacao;

  struct Shape {
    std::vector<float> widths;
    float right = 0, edge = 0;
    std::vector<std::string> texts;
  };
  const auto shape = [&](float width) {
    for (int i = 0; i < 2; ++i)
      testing::draw_alone(ImVec2(width, 600), ImVec2(-1, -1), false,
                          [&](CommandQueue& queue) { central_panel(&*state.analysis->tree->read(), state, queue); });
    Shape out;
    for (int t = 0; t < GImGui->Tables.GetMapSize(); ++t)
      if (const ImGuiTable* table = GImGui->Tables.TryGetMapData(t);
          table && table->ColumnsCount == 5 && table->LastFrameActive == GImGui->FrameCount) {
        for (const ImGuiTableColumn& c : table->Columns) out.widths.push_back(c.WidthGiven);
        out.right = table->Columns[4].MaxX;
        out.edge = table->InnerClipRect.Max.x;
      }
    for (const testing::DrawnText& t : testing::all_drawn_texts()) out.texts.push_back(t.text);
    return out;
  };
  const Shape wide = shape(1600), narrow = shape(800);
  ASSERT_EQ(wide.widths.size(), 5u);
  ASSERT_EQ(narrow.widths.size(), 5u);
  EXPECT_NEAR(wide.widths[0] - narrow.widths[0], 800, 2) << "the free width goes to Pasta";
  for (size_t c = 1; c < 5; ++c) EXPECT_EQ(wide.widths[c], narrow.widths[c]) << "column " << c;
  EXPECT_GE(wide.right, wide.edge) << "the columns reach the table's right edge";
  EXPECT_THAT(wide.texts, ::testing::Contains(path));
  EXPECT_TRUE(std::any_of(narrow.texts.begin(), narrow.texts.end(), [&](const std::string& t) {
    return t != path && testing::shows_end_of(t, path, "/e mais uma/fim");
  })) << ::testing::PrintToString(narrow.texts);
}

// A new comparison starts its table at its top with no row current, as any
// new result list does; the same comparison drawn again keeps its place.
TEST_F(StatsPagesTest, ANewComparisonStartsAtItsTop) {
  AppState& state = make_app();
  state.show_first_steps = false;
  state.analysis = testing::open_tree(build_tree({{"a", 5}}).tree);
  const auto compare = [&] {
    Comparison comparison;
    comparison.heading = "Comparação com antes.trwk";
    const uint32_t root = comparison.rows.add_folder(ComparisonRows::kNoFolder, "");
    for (int i = 0; i < 200; ++i)
      comparison.rows.add_row(
          ComparisonRow{comparison.rows.add_folder(root, "pasta " + std::to_string(i)), 1000, 2000, 1, 2});
    state.comparison = std::move(comparison);
    ++state.comparisons_made;
    state.view = ViewTab::Comparacao;
  };
  const auto draw_twice = [&] {
    for (int i = 0; i < 2; ++i)
      testing::draw_alone(ImVec2(900, 500), ImVec2(-1, -1), false,
                          [&](CommandQueue& queue) { central_panel(&*state.analysis->tree->read(), state, queue); });
  };
  const auto table = [] {
    for (int t = 0; t < GImGui->Tables.GetMapSize(); ++t)
      if (ImGuiTable* found = GImGui->Tables.TryGetMapData(t);
          found && found->ColumnsCount == 5 && found->LastFrameActive == GImGui->FrameCount)
        return found;
    return static_cast<ImGuiTable*>(nullptr);
  };
  compare();
  draw_twice();
  ImGuiTable* shown = table();
  ASSERT_TRUE(shown && shown->InnerWindow);
  ASSERT_EQ(RowStop::kept_current(*shown), -1);
  // Scrolled down, with a row current, as after End in the table.
  ImGui::SetScrollY(shown->InnerWindow, shown->InnerWindow->ScrollMax.y);
  shown->OuterWindow->StateStorage.SetInt(ImHashStr("##atual", 0, ImHashStr("##linhas-foco", 0, shown->ID)), 199);
  draw_twice();
  shown = table();
  ASSERT_TRUE(shown && shown->InnerWindow);
  ASSERT_GT(shown->InnerWindow->Scroll.y, 0.0f);
  draw_twice();
  EXPECT_GT(table()->InnerWindow->Scroll.y, 0.0f) << "the same comparison keeps its place";
  EXPECT_EQ(RowStop::kept_current(*table()), 199);
  compare();
  draw_twice();
  EXPECT_EQ(table()->InnerWindow->Scroll.y, 0.0f) << "a new comparison opened scrolled down";
  EXPECT_EQ(RowStop::kept_current(*table()), -1) << "a row of the comparison before stayed current";
}

TEST_F(StatsPagesTest, DoubleClickingAnExtensionSearchesItAndNoExtensionDoesNothing) {
  AppState& state = make_app();
  state.analysis = testing::open_tree(build_tree({{"a.iso", 900}, {"semponto", 100}}).tree);
  state.view = ViewTab::Extensoes;
  draw(ImVec2(-1, -1), false);
  // Row one (".iso", the largest) sits below the mode row and the header.
  const float first_row = ImGui::GetFrameHeightWithSpacing() + 24 + 12;
  EXPECT_EQ(double_click(ImVec2(60, first_row)), (CommandQueue{QuickSearch{"*.iso"}}));
  EXPECT_EQ(double_click(ImVec2(60, first_row + 23 + ImGui::GetStyle().ItemSpacing.y)), CommandQueue{});
  // By group: no second column and no search.
  state.views.extensions_by_group = true;
  EXPECT_EQ(double_click(ImVec2(60, first_row)), CommandQueue{});
}

// Masks have no escape: a row's search must still list exactly the files of
// its extension when the extension holds a mask's separator or wildcards, or
// ends in a blank.
TEST_F(StatsPagesTest, ADoubleClickedExtensionFindsExactlyItsFiles) {
  AppState& state = make_app();
  state.show_first_steps = false;
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a;b", {}}, {"a*b", {}}, {"a?b", {}}, {"iso ", {}}, {"iso", {"z.iso"}}};
  for (const auto& [extension, also] : cases) {
    SCOPED_TRACE(extension);
    // The largest file has the extension; the others would match a mask
    // made of it, or a part of such a mask.
    auto built = build_tree({{"alvo." + extension, 900},
                             {"outro.bin", 10},
                             {"x.axb", 10},
                             {"y.axxb", 10},
                             {"z.iso", 10},
                             {"w.iso.bak", 10},
                             {".a;b", 10}});
    state.analysis = testing::open_tree(std::move(built.tree));
    state.view = ViewTab::Extensoes;
    state.find.result.reset();
    state.views.folder_stats_cache = {};  // a new tree may start at the same generation
    // Frames enough for the last case's clicks to age past the double-click time.
    for (float waited = 0; waited <= ImGui::GetIO().MouseDoubleClickTime; waited += ImGui::GetIO().DeltaTime)
      draw(ImVec2(-1, -1), false);
    const float first_row = ImGui::GetFrameHeightWithSpacing() + 24 + 12;
    CommandQueue queue = double_click(ImVec2(60, first_row));
    ASSERT_EQ(queue.size(), 1u);
    execute_commands(state, toolkit, queue);
    ASSERT_EQ(state.view, ViewTab::Buscar);
    draw(ImVec2(-1, -1), false);  // the Buscar page runs the search
    ASSERT_TRUE(state.find.result);
    std::vector<NodeId> expected{built.id("alvo." + extension)};  // largest first
    for (const std::string& name : also) expected.push_back(built.id(name));
    EXPECT_EQ(state.find.result->ids, expected);
  }
}

TEST_F(StatsPagesTest, OwnersButtonWaitsForTheScanAndTheJobDelivers) {
  AppState& state = make_app();
  const std::string root = disk.dir("raiz");
  disk.file("raiz/a.txt", "abc");
  Tree tree = new_tree(root);
  add_scanned_children(tree, 0, {testing::entry("a.txt", 3)});
  state.analysis = testing::open_tree(std::move(tree), /*done=*/false);
  state.view = ViewTab::Usuarios;
  // The button is on the line below the explanation: try down the left edge.
  auto press_button = [&] {
    for (float y = 10; y < 90 && !state.jobs.find<OwnersJob>(); y += 4) {
      draw(ImVec2(40, y), true);
      draw(ImVec2(40, y), false);
    }
  };
  press_button();
  EXPECT_FALSE(state.jobs.find<OwnersJob>()) << "disabled while the scan runs";
  state.analysis->control->done.store(true);
  press_button();
  ASSERT_TRUE(state.jobs.find<OwnersJob>());
  EXPECT_EQ(state.jobs.find<OwnersJob>()->total, 1u);
  for (int i = 0; i < 2000 && state.jobs.find<OwnersJob>(); ++i) {
    state.jobs.step(state, toolkit);  // the job step of the frame takes the totals
    draw(ImVec2(-1, -1), false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(state.users.owners.result);
  ASSERT_EQ(state.users.owners.result->size(), 1u);
  EXPECT_EQ((*state.users.owners.result)[0].totals.files, 1u);
  EXPECT_EQ((*state.users.owners.result)[0].owner, "root") << "these machines run the tests as root";
}

// A computation that ends without its totals (here a lookup that throws)
// leaves no progress row behind: the page says it failed, as Duplicados does.
TEST_F(StatsPagesTest, AnOwnersJobThatFailsIsNoticed) {
  AppState& state = make_app();
  state.analysis = testing::open_tree(build_tree({{"a.txt", 3}, {"b/c.txt", 4}}).tree);
  state.view = ViewTab::Usuarios;
  start_owners_job(state, *state.analysis->tree->read(),
                   [](const std::string&) -> std::optional<std::string> { throw std::runtime_error("falha"); });
  ASSERT_TRUE(state.jobs.find<OwnersJob>());
  EXPECT_EQ(state.jobs.find<OwnersJob>()->total, 2u);
  for (int i = 0; i < 2000 && state.jobs.find<OwnersJob>(); ++i) {
    state.jobs.step(state, toolkit);
    draw(ImVec2(-1, -1), false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(state.jobs.find<OwnersJob>()) << "the progress row stays until Esc";
  EXPECT_FALSE(state.users.owners.result);
  ASSERT_TRUE(state.notice);
  EXPECT_EQ(state.notice->title, "Usuários");
  EXPECT_EQ(state.notice->text, "O cálculo dos proprietários falhou e foi interrompido.");
}

// A folder whose name is not UTF-8 shows with U+FFFD; its own bytes stay
// behind that text: the target field analyses it again, and the history the
// scan's end wrote under those bytes is the one the Histórico page reads.
TEST_F(StatsPagesTest, AFolderNamedOutsideUtf8OpensAgainFromTheFieldAndKeepsItsHistory) {
  AppState& state = make_app();
  const std::string raw = disk.dir("pasta\xFF");
  disk.file("pasta\xFF/a.txt", "abc");
  disk.dir("pasta\xFF/sub");
  execute_command(state, toolkit, Analyze{raw});
  wait_for_scan();
  frame();  // the scan's end writes the history line
  ASSERT_NE(state.target_text, raw);
  ASSERT_EQ(state.target_text, display_text(raw));

  // Enter and the play button on the text as the analysis left it, quoted,
  // or with a sub-folder typed after it.
  EXPECT_EQ(target_enter_command(state.target_text, state.target_path), std::optional<Command>(Analyze{raw}));
  EXPECT_EQ(target_play_command(" \"" + state.target_text + "\" ", state.target_path), Command(Analyze{raw}));
  EXPECT_EQ(target_play_command(state.target_text + "/sub", state.target_path), Command(Analyze{raw + "/sub"}));
  execute_command(state, toolkit, *target_enter_command(state.target_text, state.target_path));
  EXPECT_FALSE(state.notice) << state.notice->title << ": " << state.notice->text;
  wait_for_scan();
  frame();

  state.view = ViewTab::Historico;
  draw(ImVec2(-1, -1), false);
  ASSERT_TRUE(state.history.rows);
  EXPECT_EQ(state.history.rows->size(), 2u) << "one line per finished analysis of the folder";
}

// Names and paths that are not UTF-8 reach the toolkit only as display text
// (one U+FFFD for each invalid sequence) on every page and in every hover
// text: given the raw bytes, the toolkit would read "\xE9zz" as one
// character, and "q\xE9zz" would show as "q�".
TEST_F(StatsPagesTest, RawBytesOfNamesNeverReachTheToolkit) {
  AppState& state = make_app();
  const std::string root = disk.dir("q\xE9zz");
  disk.file_of_size("q\xE9zz/sub\xE9zz/f\xE9zz.bin", 5000);
  disk.file_of_size("q\xE9zz/g\xE9zz.txt", 3000);
  execute_command(state, toolkit, Analyze{root});
  wait_for_scan();
  state.show_first_steps = false;
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  frame();

  std::vector<std::string> swallowed;  // texts where a replacement ate what follows it
  std::vector<std::string> seen;
  auto look = [&](const std::string& where) {
    const std::vector<testing::DrawnText> runs = testing::all_drawn_texts();
    for (size_t i = 0; i < runs.size(); ++i) {
      const testing::DrawnText& t = runs[i];
      if (t.clipped) continue;  // partly hidden: its glyphs cannot all be read
      seen.push_back(t.text);
      for (size_t at = t.text.find("\uFFFD"); at != std::string::npos; at = t.text.find("\uFFFD", at + 3)) {
        // A long hover text wraps: what follows a replacement may begin the next line.
        const bool next_line = at + 3 == t.text.size() && i + 1 < runs.size() && runs[i + 1].text.starts_with("zz");
        if (t.text.compare(at + 3, 2, "zz") != 0 && !next_line) swallowed.push_back(where + ": " + t.text);
      }
    }
  };
  // The Pasta column keeps a path's end, whatever the length of its start.
  auto shown = [&](const std::string& path, const std::string& end) {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const std::string& t) { return testing::shows_end_of(t, path, end); });
  };
  // Hovers each row's Pasta cell of the list drawn in this frame.
  auto hover_folder_cells = [&](const std::string& where) {
    ImGuiTable* list = nullptr;
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i)
      if (ImGuiTable* t = GImGui->Tables.TryGetMapData(i);
          t && t->ColumnsCount == static_cast<int>(kListColumnCount) && t->LastFrameActive == GImGui->FrameCount)
        list = t;
    ASSERT_TRUE(list) << where;
    const ImGuiTableColumn& folder = list->Columns[static_cast<int>(ListColumn::Pasta)];
    const float top = list->OuterRect.Min.y + 24;
    for (float y : {top + 11, top + 23 + 11}) {
      io.MousePos = ImVec2((folder.MinX + folder.MaxX) / 2, y);
      frame();
      frame();
      look(where + " (Pasta)");
    }
  };

  const std::string in_sub = display_text(root + "/sub\xE9zz");
  for (ViewTab view : {ViewTab::Grafico, ViewTab::Detalhes, ViewTab::Extensoes, ViewTab::Usuarios, ViewTab::Idade,
                       ViewTab::Maiores, ViewTab::Historico, ViewTab::Buscar, ViewTab::Duplicados}) {
    const std::string where = view_tab_info(view).title;
    SCOPED_TRACE(where);
    state.view = view;
    state.find.rerun = view == ViewTab::Buscar;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    seen.clear();
    frame();
    frame();
    look(where);
    if (view == ViewTab::Maiores || view == ViewTab::Buscar) {
      EXPECT_TRUE(shown(in_sub, "/sub\uFFFDzz")) << "the folder of f\\xE9zz.bin in the Pasta column";
      hover_folder_cells(where);
    }
  }

  // The folder tree's hover text begins with the row's path.
  state.prefs.arvore_dicas = true;
  const ImGuiWindow* rows = testing::find_window("##arvore-linhas");
  ASSERT_TRUE(rows);
  // A path longer than the hover text's width wraps over lines, and a wrap
  // drops the blank it falls on.
  const auto without_blanks = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  std::vector<std::string> hovers;
  for (float y : {11.0f, 22 + 11.0f}) {
    io.MousePos = ImVec2(rows->Pos.x + 80, rows->Pos.y + y);
    frame();
    frame();
    look("árvore");
    std::string hover;
    for (const testing::DrawnText& t : testing::drawn_texts_in("##Tooltip")) hover += t.text;
    hovers.push_back(without_blanks(hover));
  }
  EXPECT_TRUE(hovers.front().starts_with(without_blanks(display_text(root))))
      << "the root's path in the tree's hover text: " << hovers.front();
  EXPECT_TRUE(is_valid_utf8(state.last_title)) << "the window's title";

  EXPECT_EQ(swallowed, std::vector<std::string>{});
}

TEST_F(StatsPagesTest, ANewAnalysisForgetsTheHistoryAndTheMemos) {
  AppState& state = make_app();
  state.analysis = testing::open_tree(build_tree({{"a", 5}}).tree);
  state.history.rows = std::vector<HistoryRecord>{{1, 2, 3, 4}};
  state.views.detail_rows_cache.files_only = 0;
  state.views.chart_memo.valid = true;
  disk.dir("outra");
  execute_command(state, toolkit, Analyze{disk.path("outra")});
  EXPECT_FALSE(state.history.rows);
  EXPECT_EQ(state.views.detail_rows_cache.files_only, 2);
  EXPECT_FALSE(state.views.chart_memo.valid);
}

}  // namespace
}  // namespace tarnwick
