// The window as drawn: what only the real window shows — pixels of the
// ribbon and of a long list, the places of menus, the widths the table
// helper gives columns — with real X events and pixels read back from the
// server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "base/format.h"
#include "support/drawn_text.h"
#include "support/real_window.h"
#include "support/window_probes.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/panels/ribbon.h"
#include "ui/panels/table_rows.h"
#include "ui/shell/fonts.h"
#include "ui/state/display_prefs.h"
#include "ui/views/duplicate_rows.h"
#include "ui/widgets/focus.h"

namespace tarnwick {
namespace {

using testing::drag;
using testing::PixelRect;
using testing::RealWindow;
using testing::ribbon_control_rect;
using testing::table_drawn_with;
using testing::TempTree;
using Ms = std::chrono::milliseconds;

Rgb pixel(const RgbaImage& image, int x, int y) {
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2]};
}
int distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
int luminance(Rgb c) { return (c.r * 3 + c.g * 6 + c.b) / 10; }

class WindowLooksTest : public ::testing::Test {
 protected:
  // Starts the window on `folder` of the disk, finished scan, dark theme
  // unless asked.
  std::unique_ptr<RealWindow> open(const std::string& folder, int width = 1213, int height = 716, bool dark = true) {
    RealWindow::Options options;
    options.line.path = disk.path(folder);
    options.line.dark_switch = dark;
    options.line.light_switch = !dark;
    options.line.no_elevation = true;
    options.width = width;
    options.height = height;
    auto window = std::make_unique<RealWindow>(scratch, options);
    if (!window->ok() || !window->wait_for_scan()) return nullptr;
    window->on_gui([](AppState& s, Toolkit&) { s.show_first_steps = false; });
    return window;
  }
  // A press on the status bar closes open menus and the file page.
  static void close_menus(RealWindow& w) {
    const auto status = w.window_rect("##status");
    if (status) w.click(status->left + 2, status->bottom - 2);
    settle(w);
  }
  // A few frames, then no more: what the pixels show is the state set.
  static void settle(RealWindow& w) {
    for (int i = 0; i < 3; ++i) w.on_gui([](AppState&, Toolkit&) {});
    w.settle(Ms(250), Ms(5000));
  }

  TempTree disk;
  TempTree scratch;
};

// The runs of columns in `rect` whose pixels are `colour` (±2 a channel)
// over at least three quarters of its height: the vertical rules drawn there.
std::vector<std::pair<int, int>> full_height_columns(const RgbaImage& image, const PixelRect& rect, Rgb colour) {
  std::vector<std::pair<int, int>> runs;  // first column, width
  for (int x = rect.left; x < rect.right; ++x) {
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      const Rgb p = pixel(image, x, y);
      count += std::abs(p.r - colour.r) <= 2 && std::abs(p.g - colour.g) <= 2 && std::abs(p.b - colour.b) <= 2;
    }
    if (count * 4 < rect.height() * 3) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == x)
      ++runs.back().second;
    else
      runs.push_back({x, 1});
  }
  return runs;
}

// The ribbon's rules are whole pixels in both themes: the line under the
// body one row of the border stroke and each rule between two groups one
// column of the separator stroke (a line drawn between two rows or columns
// blends into both at half strength); "Aumentar" shows a plus where
// "Diminuir" shows a minus. A legend entry too long for the chart page ends
// with "…" inside the page, not cut at its edge.
TEST_F(WindowLooksTest, RibbonRulesOnWholePixelsAPlusOnAumentarAndAnEllipsisInTheLegend) {
  disk.file_of_size("pasta/a.bin", 1000);
  std::string long_name;
  while (long_name.size() < 200) long_name += "um-nome-bem-comprido-";
  disk.file_of_size("pasta/" + long_name, 50000);
  auto w = open("pasta");
  ASSERT_TRUE(w) << "the window did not come up";

  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "escuro" : "claro");
    w->on_gui([dark](AppState& s, Toolkit& t) {
      s.prefs.tema = dark ? Theme::Escuro : Theme::Claro;
      apply_display_preferences(s, t);
      s.ribbon_tab = 3;
    });
    settle(*w);
    const auto band = w->window_rect("##faixa");
    const auto target = w->window_rect("##alvo");
    ASSERT_TRUE(band && target);
    const RgbaImage image = w->pixels();
    const Rgb border = palette(dark).border;
    const int x = static_cast<int>(image.width) - 3;
    int rows = 0;
    for (int y = band->bottom; y < target->top; ++y) rows += pixel(image, x, y) == border;
    EXPECT_EQ(rows, 1) << "one row of the border stroke between the ribbon body and the target bar";
    RealWindow::keep_picture(image, std::string("faixa-") + (dark ? "escuro" : "claro"));

    const auto separator = w->read<ImVec4>([](AppState&, Toolkit&) { return ImGui::GetStyleColorVec4(ImGuiCol_Separator); });
    // Each group's separator, 7 points wide, holds its rule.
    const auto gaps = w->read<std::vector<int>>([&](AppState& s, Toolkit& t) {
      std::vector<int> lefts;
      for (const RibbonGroupPlace& g : plan_ribbon_body(s, t, nullptr).layout.groups)
        lefts.push_back(band->left + static_cast<int>(std::floor(g.separator_x)));
      return lefts;
    });
    ASSERT_TRUE(separator && gaps && gaps->size() >= 3);
    const auto byte = [](float v) { return static_cast<uint8_t>(std::lround(v * 255)); };
    const Rgb stroke{byte(separator->x), byte(separator->y), byte(separator->z)};
    for (int left : *gaps) {
      const auto rules = full_height_columns(image, PixelRect{left, band->top, left + 8, band->bottom}, stroke);
      ASSERT_EQ(rules.size(), 1u) << "one rule in the separator at x " << left;
      EXPECT_EQ(rules[0].second, 1) << "the rule at x " << rules[0].first;
    }

    // The icon's square is 28 wide, centred 17 below the button's top; the
    // plus's upright bar crosses the lens 2.5 units above its centre, where
    // the minus leaves the lens empty.
    const auto bigger = ribbon_control_rect(*w, "Aumentar");
    const auto smaller = ribbon_control_rect(*w, "Diminuir");
    ASSERT_TRUE(bigger && smaller && bigger->width() > 0 && smaller->width() > 0);
    auto probe = [&](const PixelRect& button) {
      const float u = 28.0f / 32.0f;
      const float left = (button.left + button.right) / 2.0f - 14.0f, top = button.top + 17.0f - 14.0f;
      return pixel(image, static_cast<int>(std::floor(left + 13.5f * u)),
                   static_cast<int>(std::floor(top + 11.0f * u)));
    };
    const Rgb fill = pixel(image, bigger->left + 2, bigger->bottom - 2);
    const Rgb ink = palette(dark).text;
    EXPECT_LT(distance(probe(*bigger), ink), distance(probe(*bigger), fill)) << "the plus's upright bar";
    EXPECT_LT(distance(probe(*smaller), fill), distance(probe(*smaller), ink)) << "the minus leaves the lens open";
  }

  // The bars with their legend: the long name's entry alone on the first
  // line, wider than the page.
  w->on_gui([](AppState& s, Toolkit&) {
    s.view = ViewTab::Grafico;
    s.prefs.grafico = ChartKind::Barras;
    s.prefs.grafico_legenda = true;
  });
  settle(*w);
  const auto page = w->window_rect("##pagina");
  const auto line = w->read<float>([](AppState&, Toolkit&) { return ImGui::GetTextLineHeight(); });
  ASSERT_TRUE(page && line);
  const RgbaImage image = w->pixels();
  RealWindow::keep_picture(image, "legenda-cortada");
  const Rgb paper = pixel(image, page->right - 2, page->top + static_cast<int>(*line) + 4);
  // The columns of the legend's first line that hold ink, and the rows of
  // each run of them.
  struct Run {
    int left, right, top, bottom;
  };
  std::vector<Run> runs;
  for (int x = page->left; x < page->right; ++x) {
    int top = -1, bottom = -1;
    for (int y = page->top; y < page->top + static_cast<int>(*line); ++y) {
      if (distance(pixel(image, x, y), paper) < 90) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    if (top < 0) continue;
    if (!runs.empty() && runs.back().right == x - 1) {
      runs.back().right = x;
      runs.back().top = std::min(runs.back().top, top);
      runs.back().bottom = std::max(runs.back().bottom, bottom);
    } else {
      runs.push_back({x, x, top, bottom});
    }
  }
  ASSERT_GE(runs.size(), 4u);
  EXPECT_LT(runs.back().right, page->right - 2) << "the text stops short of the page's edge";
  // "…": three dots of one size on one line, after the last letter.
  for (size_t i = runs.size() - 3; i < runs.size(); ++i) {
    EXPECT_LE(runs[i].right - runs[i].left, 2) << "dot " << i;
    EXPECT_LE(runs[i].bottom - runs[i].top, 2) << "dot " << i;
    EXPECT_EQ(runs[i].bottom, runs.back().bottom) << "dot " << i;
  }
  EXPECT_GT(runs[runs.size() - 4].bottom - runs[runs.size() - 4].top, 4) << "a letter before the dots";
}

// A long comparison scrolled to its end: the last row sits at the bottom of
// the list, no empty band under it.
TEST_F(WindowLooksTest, ComparisonListEndsAtTheBottomOfItsPage) {
  disk.file_of_size("pasta/a.bin", 1000);
  auto w = open("pasta");
  ASSERT_TRUE(w) << "the window did not come up";
  w->on_gui([](AppState& s, Toolkit&) {
    Comparison c;
    c.heading = "Comparação com antes.trwk";
    const uint32_t root = c.rows.add_folder(ComparisonRows::kNoFolder, "");
    for (int i = 0; i < 2000; ++i)
      c.rows.add_row(ComparisonRow{c.rows.add_folder(root, "pasta-" + std::to_string(i)), uint64_t(i) * 1000,
                                   uint64_t(i) * 1500, 1, 2});
    s.comparison = std::move(c);
    s.view = ViewTab::Comparacao;
  });
  settle(*w);
  std::optional<PixelRect> list;
  w->on_gui([&](AppState&, Toolkit&) {
    if (ImGuiTable* t = table_drawn_with(5)) {
      ImGui::SetScrollY(t->InnerWindow, 1e9f);
      list = PixelRect{static_cast<int>(t->OuterRect.Min.x), static_cast<int>(t->OuterRect.Min.y),
                       static_cast<int>(t->OuterRect.Max.x), static_cast<int>(t->OuterRect.Max.y)};
    }
  });
  ASSERT_TRUE(list) << "the comparison table";
  w->move(list->left + 5, list->top - 30);  // the pointer off the rows
  settle(*w);
  const RgbaImage image = w->pixels();
  // The lowest line of the row texts (the theme's light text on the dark page).
  int lowest = -1;
  for (int y = list->top; y < list->bottom; ++y)
    for (int x = list->left; x < list->left + 80; ++x)
      if (luminance(pixel(image, x, y)) > 150) lowest = y;
  ASSERT_GT(lowest, list->top);
  EXPECT_LT(list->bottom - lowest, 22 + 8)
      << "the last row's text ends " << list->bottom - lowest << " px above the list's bottom";
}

// The folder list: a column is never narrower than its caption with the sort
// arrow, nor than its widest date or size; the body is as tall as its rows.
// The tree: the KB unit's long sizes keep clear of the folder icons.
TEST_F(WindowLooksTest, ColumnsHoldCaptionsDatesAndSizesAndTheListShrinksToItsRows) {
  disk.file_of_size("raiz/a.txt", 1000);
  disk.file_of_size("raiz/sub/b.txt", 2000);
  const std::string big = disk.file("raiz/enorme.img");
  ASSERT_EQ(::truncate(big.c_str(), 53687091200), 0);  // 50 GB without the bytes
  auto w = open("raiz");
  ASSERT_TRUE(w) << "the window did not come up";

  for (ListColumn sorted : {ListColumn::Pastas, ListColumn::Arquivos, ListColumn::Modificado}) {
    SCOPED_TRACE(static_cast<int>(sorted));
    w->on_gui([sorted](AppState& s, Toolkit& t) {
      s.detail_sort = ListSort{kDescending, sorted};
      s.prefs.formato_data = DateFormat::Segundos;
      apply_display_preferences(s, t);
      s.unit = SizeUnit::KB;
      s.metric = SizeMetric::Tamanho;
    });
    settle(*w);
    w->on_gui([&](AppState&, Toolkit&) {
      ImGuiTable* t = table_drawn_with(static_cast<int>(kListColumnCount));
      ASSERT_TRUE(t);
      const float padding = ImGui::GetStyle().FramePadding.x;
      auto width = [](const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; };
      for (int c = 0; c < t->ColumnsCount; ++c) {
        const ImGuiTableColumn& column = t->Columns[c];
        if (!column.IsEnabled) continue;
        const auto list_column = static_cast<ListColumn>(c);
        const std::string caption = header_caption(ListSort{kDescending, list_column}, list_column);
        const std::string needed =
            list_column == ListColumn::Proprietario ? column_info(list_column, DateFormat::Data).caption : caption;
        EXPECT_GE(column.WidthGiven + 0.5f, width(needed) + 2 * padding) << needed;
      }
      EXPECT_GE(t->Columns[static_cast<int>(ListColumn::Modificado)].WidthGiven + 0.5f, width("28/08/2088 28:28:28"));
      EXPECT_GE(t->Columns[static_cast<int>(ListColumn::Tamanho)].WidthGiven + 0.5f,
                width(format_size(53687091200 + 3000, SizeUnit::KB)));
      // Three rows: the header and three rows, and maybe the sideways bar.
      EXPECT_LE(t->OuterRect.GetHeight(), 24 + 3 * 23 + ImGui::GetStyle().ScrollbarSize + 1);
    });
  }

  // The root row: its size text must not reach into the folder icon, whose
  // body is one flat colour.
  const auto rows = w->window_rect("##arvore-linhas");
  ASSERT_TRUE(rows);
  const RgbaImage image = w->pixels();
  const int x0 = rows->left + 4, cy = rows->top + 11;
  const Rgb folder{140, 156, 255};
  int stray = 0;
  for (int y = cy - 3; y <= cy + 3; ++y)
    for (int x = x0 + 22; x <= x0 + 34; ++x) stray += distance(pixel(image, x, y), folder) > 40;
  EXPECT_EQ(stray, 0) << "pixels of the size text over the folder icon";
}

// The statistics table at the smallest window: its columns keep their widths
// and minimums (a dragged first column does not squeeze the others) and the
// table scrolls sideways instead.
TEST_F(WindowLooksTest, StatisticsTableHoldsItsMinimumsAndScrollsSideways) {
  for (const char* ext : {"txt", "jpg", "pdf", "iso"}) disk.file_of_size(std::string("pasta/a.") + ext, 123456);
  auto w = open("pasta", 820, 520);
  ASSERT_TRUE(w) << "the window did not come up";
  w->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Extensoes; });
  settle(*w);

  struct Widths {
    float columns[6];
    float scroll_max;
    ImVec2 edge;
  };
  auto widths = [&] {
    return w->read<Widths>([](AppState&, Toolkit&) {
      Widths out{};
      if (ImGuiTable* t = table_drawn_with(6)) {
        for (int c = 0; c < 6; ++c) out.columns[c] = t->Columns[c].WidthGiven;
        out.scroll_max = t->InnerWindow->ScrollMax.x;
        out.edge = ImVec2(t->Columns[0].MaxX, t->OuterRect.Min.y + 12);
      }
      return out;
    });
  };
  const auto text_width = w->read<float>([](AppState&, Toolkit&) { return ImGui::CalcTextSize("120,6 KB").x; });
  auto before = widths();
  ASSERT_TRUE(before && text_width);
  // Extensão, Grupo, Tamanho, Alocado, Arquivos at their first widths.
  const float first[] = {200, 190, 95, 95, 95};
  for (int c = 0; c < 5; ++c) EXPECT_GE(before->columns[c] + 0.5f, first[c]) << c;
  EXPECT_GE(before->columns[5] + 0.5f, 110);
  EXPECT_GT(before->scroll_max, 0) << "the table scrolls sideways";

  drag(*w, static_cast<int>(before->edge.x), static_cast<int>(before->edge.y), 400);
  settle(*w);
  auto after = widths();
  ASSERT_TRUE(after);
  EXPECT_GT(after->columns[0], before->columns[0] + 300) << "the first column follows the drag";
  for (int c = 1; c < 5; ++c) EXPECT_GE(after->columns[c] + 0.5f, first[c]) << c;
  EXPECT_GE(after->columns[5] + 0.5f, 110);
  for (int c = 2; c < 5; ++c) EXPECT_GE(after->columns[c], *text_width) << "a size or a count cut";
}

// Idade dos arquivos at the smallest window: the band bars fill the page,
// and the page scrolls down to the table, whose rows then all show whole.
TEST_F(WindowLooksTest, AgesTableRowsAreReachedByScrollingAtTheSmallestWindow) {
  disk.file_of_size("pasta/a.bin", 1000);
  auto w = open("pasta", 820, 520);
  ASSERT_TRUE(w) << "the window did not come up";
  w->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Idade; });
  settle(*w);
  RealWindow::keep_picture(w->pixels(), "idade-820x520");

  const auto bands = w->read<std::vector<std::string>>([](AppState& s, Toolkit&) {
    std::vector<std::string> names;
    for (size_t i = 0; i < s.prefs.idade_faixas.size(); ++i) names.push_back(age_band_label(s.prefs.idade_faixas, i));
    return names;
  });
  const auto page = w->window_rect("##pagina");
  ASSERT_TRUE(bands && page && bands->size() >= 2);
  // The wheel over the bars, as far down as the page goes.
  w->scroll(page->left + 60, page->top + 60, 15);
  settle(*w);
  RealWindow::keep_picture(w->pixels(), "idade-820x520-rolada");

  // Each band's name in its row of the table, none of them cut.
  const auto rows = w->read<std::vector<std::string>>([](AppState&, Toolkit&) {
    std::vector<std::string> texts;
    for (const testing::DrawnText& t : testing::drawn_texts_in("/idades_"))
      if (!t.clipped) texts.push_back(t.text);
    return texts;
  });
  ASSERT_TRUE(rows);
  for (const std::string& band : *bands) EXPECT_THAT(*rows, ::testing::Contains(band)) << "in the table";
}

// At the smallest window the table's last columns are reached by keys: Tab
// to the page, End down to the table, then Right moves the columns into view.
TEST_F(WindowLooksTest, AgesTablesLastColumnsAreReachedByKeysAtTheSmallestWindow) {
  disk.file_of_size("pasta/a.bin", 1000);
  auto w = open("pasta", 820, 520);
  ASSERT_TRUE(w) << "the window did not come up";
  w->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Idade; });
  settle(*w);
  // The last column titles, and the share in the last column, that the
  // table shows whole.
  const auto titles = [&] {
    return *w->read<std::vector<std::string>>([](AppState&, Toolkit&) {
      std::vector<std::string> texts;
      for (const testing::DrawnText& t : testing::drawn_texts_in("/idades_"))
        if (!t.clipped && (t.text == "Arquivos" || t.text == "% do total" || t.text == "100,0 %"))
          texts.push_back(t.text);
      return texts;
    });
  };
  bool on_page = false;
  for (int i = 0; i < 60 && !on_page; ++i) {
    w->key(XK_Tab);
    on_page = *w->read<bool>([](AppState&, Toolkit&) { return focused_stop() == StopKind::Page; });
  }
  ASSERT_TRUE(on_page) << "Tab reaches the page";
  w->key(XK_End);
  settle(*w);
  ASSERT_THAT(titles(), ::testing::Not(::testing::Contains("% do total"))) << "the window is wide enough to show it";
  std::vector<std::string> shown;
  for (int i = 0; i < 40; ++i) {
    shown = titles();
    if (shown.size() == 3) break;
    w->key(XK_Right);
  }
  RealWindow::keep_picture(w->pixels(), "idade-820x520-colunas");
  EXPECT_THAT(shown, ::testing::UnorderedElementsAre("Arquivos", "% do total", "100,0 %"))
      << "the titles and the share of the band that holds the file";
}

// At the smallest window every menu stays inside it, and the target bar's
// entries react across the menu's width.
TEST_F(WindowLooksTest, MenusStayInsideTheWindowAndReactAcrossTheirWidth) {
  disk.file_of_size("pasta/a.bin", 1000);
  disk.file_of_size("outra/b.bin", 1000);
  auto w = open("pasta", 820, 520);
  ASSERT_TRUE(w) << "the window did not come up";

  for (uint8_t tab : {uint8_t{0}, uint8_t{3}}) {
    SCOPED_TRACE(int(tab));
    w->on_gui([tab](AppState& s, Toolkit&) { s.ribbon_tab = tab; });
    settle(*w);
    const auto button = ribbon_control_rect(*w, "Expandir");
    ASSERT_TRUE(button && button->width() > 0);
    w->click((button->left + button->right) / 2, (button->top + button->bottom) / 2);
    settle(*w);
    const auto menu = w->window_rect("##Popup");
    ASSERT_TRUE(menu) << "the Expandir menu";
    EXPECT_LE(menu->right, 820);
    EXPECT_GE(menu->left, 0);
    close_menus(*w);
  }

  // The drop-down lists the other folder as a drive, and a longer name that
  // widens the menu; a click far right of the first entry's text, inside
  // the menu, analyses that folder.
  const std::string other = disk.path("outra");
  w->on_gui([&](AppState& s, Toolkit&) {
    s.drives = {DriveInfo{other, true, 1 << 30, 1 << 29},
                DriveInfo{"/um/caminho/bem/mais/comprido/que/o/primeiro/para/alargar/o/menu", true, 1 << 30, 1 << 29}};
  });
  const auto bar = w->window_rect("##alvo");
  const auto label = w->read<float>([](AppState&, Toolkit&) { return ImGui::CalcTextSize("Alvo da análise:").x; });
  ASSERT_TRUE(bar && label);
  w->click(bar->left + static_cast<int>(*label) + 4 + 190 + 4 + 9, (bar->top + bar->bottom) / 2);
  settle(*w);
  const auto menu = w->window_rect("##Popup");
  ASSERT_TRUE(menu) << "the drop-down menu";
  EXPECT_LE(menu->right, 820);
  w->click(menu->right - 15, menu->top + 8 + 8);
  EXPECT_TRUE(w->eventually([&](AppState& s) { return s.roots == std::vector<std::string>{other}; }))
      << "a click beside the entry's text analyses it";
}

// At the smallest window the texts cut at its edge say so, and paths keep
// their ends: the two copies of one file in Duplicados read their own
// folders after their size and date, not the start they share; the
// treemap's hint line and the status bar's last field end in "…" inside
// the window.
TEST_F(WindowLooksTest, AtTheSmallestWindowPathsKeepTheirEndsAndCutTextsEndInAnEllipsis) {
  const std::string deep = "pasta/uma pasta com um nome bem comprido/outra pasta de nome ainda mais comprido/";
  for (const char* copy : {"Cópia A", "Cópia B"}) disk.file_of_size(deep + copy + "/foto-da-viagem.jpg", 50000, 'f');
  auto w = open("pasta", 820, 520);
  ASSERT_TRUE(w) << "the window did not come up";
  w->on_gui([](AppState& s, Toolkit&) {
    s.view = ViewTab::Duplicados;
    start_duplicates_search(s, *s.analysis->tree->read());
  });
  ASSERT_TRUE(w->eventually([](AppState& s) {
    return s.duplicates.result && s.duplicates.result->size() == 1 && !s.jobs.running(JobKind::Duplicates);
  }));
  settle(*w);
  const auto list = w->window_rect("##grupos");
  ASSERT_TRUE(list);
  // The copies' rows drawn whole; the list shows one at a time at this
  // size, and the wheel brings the other.
  std::set<std::string> copies;
  const auto read_copies = [&] {
    const auto runs = w->read<std::vector<testing::DrawnText>>(
        [](AppState&, Toolkit&) { return testing::drawn_texts_in("##grupos"); });
    ASSERT_TRUE(runs);
    for (const testing::DrawnText& t : *runs)
      if (!t.clipped && t.text.find("/foto-da-viagem.jpg") != std::string::npos) {
        EXPECT_LE(t.max.x, list->right) << t.text;
        copies.insert(t.text);
      }
  };
  read_copies();
  RealWindow::keep_picture(w->pixels(), "duplicados-820x520");
  w->scroll(list->left + 40, list->top + 10, 5);
  settle(*w);
  read_copies();
  const std::string size = format_size(50000, SizeUnit::Auto);
  EXPECT_THAT(copies, ::testing::UnorderedElementsAre(
                          ::testing::AllOf(::testing::StartsWith(size), ::testing::HasSubstr("\u2026"),
                                           ::testing::EndsWith("Cópia A/foto-da-viagem.jpg")),
                          ::testing::AllOf(::testing::StartsWith(size), ::testing::HasSubstr("\u2026"),
                                           ::testing::EndsWith("Cópia B/foto-da-viagem.jpg"))))
      << "each copy's size, then its path cut at its start";

  // The treemap, with more fields in the status bar than it holds, and a
  // hint line longer than the page is wide once the folder tree is dragged
  // to its usual width.
  const auto left = w->window_rect("##esquerdo");
  ASSERT_TRUE(left);
  drag(*w, left->right + 4, (left->top + left->bottom) / 2, 405 - (left->right + 4));
  w->on_gui([](AppState& s, Toolkit&) {
    s.view = ViewTab::Grafico;
    s.prefs.grafico = ChartKind::Mapa;
    s.selection.insert(0);
    s.analysis->tree->write()->set_error_count(3);
  });
  settle(*w);
  RealWindow::keep_picture(w->pixels(), "mapa-820x520");
  const auto page = w->window_rect("##pagina");
  const auto status = w->window_rect("##status");
  const auto texts =
      w->read<std::pair<std::vector<testing::DrawnText>, std::vector<testing::DrawnText>>>([](AppState&, Toolkit&) {
        return std::pair(testing::drawn_texts_in("##pagina"), testing::drawn_texts_in("##status"));
      });
  ASSERT_TRUE(page && status && texts);
  const auto hint = std::find_if(texts->first.begin(), texts->first.end(),
                                 [](const testing::DrawnText& t) { return t.text.starts_with("Cada bloco"); });
  ASSERT_NE(hint, texts->first.end()) << "the hint line";
  EXPECT_THAT(hint->text, ::testing::EndsWith("\u2026"));
  EXPECT_FALSE(hint->clipped);
  EXPECT_LE(hint->max.x, page->right);
  std::vector<testing::DrawnText> fields = texts->second;
  ASSERT_FALSE(fields.empty());
  std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.min.x < b.min.x; });
  EXPECT_THAT(fields.back().text, ::testing::EndsWith("\u2026")) << "the last field shown";
  for (const testing::DrawnText& t : fields) {
    EXPECT_FALSE(t.clipped) << t.text;
    EXPECT_LE(t.max.x, 820) << t.text;
  }
}

// Buscar at 1,600 wide: a name of 30 characters shows whole in the Nome
// column, though the paths beside it are longer than the Pasta column.
TEST_F(WindowLooksTest, InBuscarANameShowsWholeBesideLongPaths) {
  const std::string name = "fotos de família número 12.jpg";
  const std::string deep =
      "fotos/Cópia de segurança completa do computador antigo da família/"
      "Viagem ao litoral norte com os primos e os avós em janeiro/dia ";
  for (int day = 1; day <= 6; ++day) disk.file_of_size(deep + std::to_string(day) + "/" + name, 1000 * day);
  auto w = open("fotos", 1600, 1000);
  ASSERT_TRUE(w) << "the window did not come up";
  w->on_gui([](AppState& s, Toolkit&) {
    s.view = ViewTab::Buscar;
    s.find.query.text.clear();
    s.find.rerun = true;
  });
  ASSERT_TRUE(w->eventually(
      [](AppState& s) { return s.find.result && s.find.result->ids.size() == 6 && !s.jobs.running(JobKind::Search); }));
  settle(*w);
  RealWindow::keep_picture(w->pixels(), "buscar-nomes-1600");
  const auto runs =
      w->read<std::vector<testing::DrawnText>>([](AppState&, Toolkit&) { return testing::drawn_texts_in("/busca_"); });
  ASSERT_TRUE(runs);
  int names = 0, cut_paths = 0;
  std::vector<std::string> texts;
  for (const testing::DrawnText& t : *runs) {
    names += t.text == name && !t.clipped;
    cut_paths += t.text.find("/dia ") != std::string::npos && t.text.starts_with("\u2026");
    texts.push_back(t.text);
  }
  EXPECT_EQ(names, 6) << "each hit's name whole: " << ::testing::PrintToString(texts);
  EXPECT_EQ(cut_paths, 6) << "the paths are cut at their start, keeping their ends";
}

// At the smallest window Buscar and Duplicados show five rows of their
// results at least, the page scrolling to them when it has no room; a new
// duplicate search starts its list at the top, though the last one was
// scrolled down.
TEST_F(WindowLooksTest, AtTheSmallestWindowResultsShowFiveRowsAndANewListStartsAtTheTop) {
  for (int group = 0; group < 12; ++group)
    for (const char* copy : {"a", "b"})
      disk.file_of_size(std::string("pasta/") + copy + "/arquivo-" + std::to_string(10 + group) + ".bin",
                        20000 + 1000 * group, static_cast<char>('a' + group));
  auto w = open("pasta", 820, 520);
  ASSERT_TRUE(w) << "the window did not come up";
  // Rows drawn whole inside the page, as a user sees them.
  const auto rows_in_view = [&](const char* list, auto&& is_row) {
    const auto page = w->window_rect("##pagina");
    const auto runs =
        w->read<std::vector<testing::DrawnText>>([&](AppState&, Toolkit&) { return testing::drawn_texts_in(list); });
    if (!page || !runs) return -1;
    int rows = 0;
    for (const testing::DrawnText& t : *runs)
      rows += is_row(t.text) && !t.clipped && t.min.y >= page->top && t.max.y <= page->bottom;
    return rows;
  };

  w->on_gui([](AppState& s, Toolkit&) {
    s.view = ViewTab::Buscar;
    s.find.query.text.clear();
    s.find.rerun = true;
  });
  ASSERT_TRUE(w->eventually([](AppState& s) { return s.find.result && !s.jobs.running(JobKind::Search); }));
  settle(*w);
  RealWindow::keep_picture(w->pixels(), "buscar-820x520");
  EXPECT_GE(rows_in_view("/busca_", [](const std::string& t) { return t.starts_with("arquivo-"); }), 5)
      << "hits shown in Buscar";

  const auto search_duplicates = [&] {
    w->on_gui([](AppState& s, Toolkit&) {
      s.view = ViewTab::Duplicados;
      start_duplicates_search(s, *s.analysis->tree->read());
    });
    ASSERT_TRUE(w->eventually([](AppState& s) {
      return s.duplicates.result && s.duplicates.result->size() == 12 && !s.jobs.running(JobKind::Duplicates);
    }));
    settle(*w);
  };
  // The page scrolls to the groups by itself, with no input after them,
  // from its top (a page short enough for its area before the search).
  w->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Duplicados; });
  settle(*w);
  float page_scroll = -1;
  w->every_frame([&](AppState&, Toolkit&) {
    const ImGuiWindow* page = nullptr;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
      if (window->Active && std::string_view(window->Name).find("##pagina") != std::string_view::npos &&
          (!page || std::strlen(window->Name) < std::strlen(page->Name)))
        page = window;
    if (page) page_scroll = page->Scroll.y;
  });
  w->on_gui([](AppState& s, Toolkit&) { start_duplicates_search(s, *s.analysis->tree->read()); });
  ASSERT_TRUE(w->eventually([](AppState& s) { return s.duplicates.result && !s.jobs.running(JobKind::Duplicates); }));
  EXPECT_TRUE(w->wait_until([&] { return page_scroll > 0; }, Ms(5000))) << "the page stayed at its top";
  w->every_frame({});
  search_duplicates();
  RealWindow::keep_picture(w->pixels(), "duplicados-820x520-grupos");
  const auto first_heading = w->read<std::string>(
      [](AppState& s, Toolkit&) { return duplicate_header_text(s.duplicates.result->front(), s.unit); });
  ASSERT_TRUE(first_heading);
  const auto group_row = [](const std::string& t) { return t.find("arquivo-") != std::string::npos; };
  EXPECT_GE(rows_in_view("##grupos", group_row), 5) << "headings and copies shown in Duplicados";
  // The heading's file name and its colon, whatever the width cuts after.
  const std::string heading_start = first_heading->substr(0, first_heading->find(':') + 1);
  const auto heading_in_view = [&] {
    return rows_in_view("##grupos", [&](const std::string& t) { return t.starts_with(heading_start); }) == 1;
  };
  EXPECT_TRUE(heading_in_view()) << *first_heading;

  const auto list = w->window_rect("##grupos");
  ASSERT_TRUE(list);
  w->scroll(list->left + 40, (list->top + list->bottom) / 2, 10);
  settle(*w);
  ASSERT_FALSE(heading_in_view()) << "the wheel did not scroll the groups";
  search_duplicates();
  EXPECT_TRUE(heading_in_view()) << "the new list does not start at its top";
}

// A click on a file-menu entry leaves no focus outline; the folder tree's
// menu is spaced as the list's.
TEST_F(WindowLooksTest, ClickedEntriesShowNoFocusAndTheTreeMenuIsSpacedAsTheListMenu) {
  disk.file_of_size("pasta/sub/a.bin", 100000);
  disk.file_of_size("pasta/b.bin", 1000);
  auto w = open("pasta");
  ASSERT_TRUE(w) << "the window did not come up";

  w->on_gui([](AppState& s, Toolkit&) { s.file_menu = 0; });
  settle(*w);
  const auto column = w->window_rect("##arquivo-coluna");
  ASSERT_TRUE(column);
  // "Opções", the ninth entry (36 high each), opens its side page.
  w->click(column->left + 80, column->top + 8 * 36 + 18);
  ASSERT_TRUE(w->eventually([](AppState& s) { return s.file_menu == 4; }));
  w->move(column->right + 200, column->bottom + 50);
  settle(*w);
  const RgbaImage image = w->pixels();
  const Rgb accent = palette(true).accent;
  int outline = 0;
  for (int y = column->top; y < column->bottom; ++y)
    for (int x = column->left; x < column->right; ++x) outline += distance(pixel(image, x, y), accent) < 30;
  EXPECT_EQ(outline, 0) << "pixels of the focus outline after a click";
  close_menus(*w);

  auto menu_height = [&](const char* list, int row_top) -> int {
    const auto rows = w->window_rect(list);
    if (!rows) return -1;
    w->click(rows->left + 60, rows->top + row_top, 3);
    settle(*w);
    const auto menu = w->window_rect("##Popup");
    close_menus(*w);
    return menu ? menu->height() : -1;
  };
  const int tree = menu_height("##arvore-linhas", 22 + 11);
  const int list = menu_height("detalhes_", 24 + 11);
  ASSERT_GT(tree, 0);
  EXPECT_NEAR(tree, list, 2) << "the same six entries";
}

}  // namespace
}  // namespace tarnwick
