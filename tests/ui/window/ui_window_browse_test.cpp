// Browsing in the real window: the folder list's scroll position when the
// current folder changes, and the row menu of every chart kind, driven with
// real X events and checked in the window's state and pixels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <set>
#include <string>

#include "base/winutil.h"
#include "support/drawn_text.h"
#include "support/real_window.h"
#include "support/window_probes.h"
#include "ui/state/analysis.h"

namespace tarnwick {
namespace {

using testing::PixelRect;
using testing::RealWindow;
using testing::TempTree;
using Ms = std::chrono::milliseconds;

class BrowseWindowTest : public ::testing::Test {
 protected:
  // On the GUI thread: the first toolkit window drawn in the last frame
  // whose name holds `part`, or null.
  static ImGuiWindow* drawn_window(std::string_view part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (w->WasActive && !w->Hidden && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
    return nullptr;
  }
  // The vertical scroll of that window; none when it was not drawn.
  static std::optional<float> scroll_of(RealWindow& window, const std::string& part) {
    return window
        .read<std::optional<float>>([&](AppState&, Toolkit&) -> std::optional<float> {
          if (ImGuiWindow* w = drawn_window(part)) return w->Scroll.y;
          return std::nullopt;
        })
        .value_or(std::nullopt);
  }

  // Clicks the middle of the folder tree's row of `node`.
  static void click_tree_row(RealWindow& window, NodeId node) {
    const std::optional<PixelRect> pane = window.window_rect("##arvore-linhas");
    ASSERT_TRUE(pane) << "the folder tree's rows are drawn";
    const auto place = window.read<std::pair<int, float>>([&](AppState& s, Toolkit&) {
      const auto& rows = s.tree_view.rows;
      const auto at =
          std::find_if(rows.begin(), rows.end(), [&](const TreeRow& r) { return r.node == node && !r.is_group; });
      const float height = s.prefs.linha_compacta ? 18.0f : 22.0f;
      return std::pair<int, float>(at == rows.end() ? -1 : static_cast<int>(at - rows.begin()), height);
    });
    ASSERT_TRUE(place && place->first >= 0) << "the node has a row";
    window.click(pane->left + 160, pane->top + static_cast<int>((place->first + 0.5f) * place->second));
  }

  static NodeId child_named(RealWindow& window, const std::string& name) {
    return window
        .read<NodeId>([&](AppState& s, Toolkit&) {
          const auto tree = s.analysis->tree->read();
          for (NodeId c : tree->children(0))
            if (tree->name(c) == name) return c;
          return kNoNode;
        })
        .value_or(kNoNode);
  }

  TempTree disk;
  TempTree scratch;
};

// Scrolled down in one folder's list, a click on another folder in the tree
// opens that folder's list at its top row, not at the old position.
TEST_F(BrowseWindowTest, AnotherFolderOpensItsListAtTheTopRow) {
  for (int i = 0; i < 300; ++i) disk.file_of_size("raiz/a/f" + std::to_string(i) + ".bin", 1000);
  for (int i = 0; i < 250; ++i) disk.file_of_size("raiz/b/g" + std::to_string(i) + ".bin", 100);
  RealWindow::Options options;
  options.line.path = disk.path("raiz");
  RealWindow window(scratch, options);
  ASSERT_TRUE(window.ok()) << window.failure();
  ASSERT_TRUE(window.wait_for_scan());
  const NodeId a = child_named(window, "a"), b = child_named(window, "b");
  ASSERT_NE(a, kNoNode);
  ASSERT_NE(b, kNoNode);

  click_tree_row(window, a);
  ASSERT_TRUE(window.eventually([&](AppState& s) { return s.current == a; })) << "a is current";
  ASSERT_TRUE(window.settle());
  const std::optional<PixelRect> list = window.window_rect("/detalhes_");
  ASSERT_TRUE(list) << "the Detalhes list is drawn";
  window.scroll((list->left + list->right) / 2, (list->top + list->bottom) / 2, 10);
  ASSERT_TRUE(window.eventually([](AppState&) {
    const ImGuiWindow* w = drawn_window("/detalhes_");
    return w && w->Scroll.y > 100;
  })) << "the wheel scrolls a's list down";
  RealWindow::keep_picture(window.pixels(), "lista-rolada");

  click_tree_row(window, b);
  ASSERT_TRUE(window.eventually([&](AppState& s) { return s.current == b; })) << "b is current";
  ASSERT_TRUE(window.settle());
  EXPECT_EQ(scroll_of(window, "/detalhes_"), 0.0f) << "b's list starts at its top row";
  RealWindow::keep_picture(window.pixels(), "lista-nova-pasta");
}

// A press that reaches the window with the pointer's move to it, as a tap
// on a touch screen or a click while a frame was being drawn, selects the
// row under it: also a quick tap, released before the next frame.
TEST_F(BrowseWindowTest, APressThatComesWithItsMoveSelectsTheRow) {
  for (int i = 0; i < 6; ++i) disk.file_of_size("raiz/f" + std::to_string(i) + ".bin", 1000 * (i + 1));
  RealWindow::Options options;
  options.line.path = disk.path("raiz");
  RealWindow window(scratch, options);
  ASSERT_TRUE(window.ok()) << window.failure();
  ASSERT_TRUE(window.wait_for_scan());
  ASSERT_TRUE(window.settle());
  for (const std::string name : {"f2.bin", "f4.bin"}) {
    const NodeId node = child_named(window, name);
    ASSERT_NE(node, kNoNode) << name;
    const std::optional<PixelRect> row = testing::list_row_rect(window, node);
    ASSERT_TRUE(row) << "no row for " << name;
    // Move, press and release while a frame is held: the next one reads
    // all three.
    ASSERT_TRUE(window.in_one_frame([&] {
      window.move((row->left + row->right) / 2, (row->top + row->bottom) / 2);
      window.button(1, true);
      window.button(1, false);
    }));
    EXPECT_TRUE(window.eventually([&](AppState& s) { return s.selection.size() == 1 && s.selection.contains(node); }))
        << name << " is selected";
  }
}

// The centre of the widest run of pixels of `colour` (±3 a channel) in the
// longest row of them: inside the largest block, bar or slice of that colour
// rather than in its legend swatch.
std::optional<std::pair<int, int>> widest_run_of(const RgbaImage& image, uint8_t r, uint8_t g, uint8_t b) {
  std::optional<std::pair<int, int>> best;
  int best_length = 0;
  auto near = [](uint8_t x, uint8_t y) { return std::abs(int(x) - int(y)) <= 3; };
  for (uint32_t y = 0; y < image.height; ++y) {
    int run = 0;
    for (uint32_t x = 0; x <= image.width; ++x) {
      const uint8_t* p = x < image.width ? &image.pixels[(size_t(y) * image.width + x) * 4] : nullptr;
      if (p && near(p[0], r) && near(p[1], g) && near(p[2], b)) {
        ++run;
        continue;
      }
      if (run > best_length) {
        best_length = run;
        best = std::pair<int, int>(static_cast<int>(x) - run / 2, static_cast<int>(y));
      }
      run = 0;
    }
  }
  if (best_length < 20) return std::nullopt;
  return best;
}

// A secondary click on the largest segment of every chart kind opens the
// row menu of that folder; its "Ver na árvore" makes the folder current.
TEST_F(BrowseWindowTest, EveryChartKindOpensTheRowMenuOnASecondaryClick) {
  disk.file_of_size("raiz/grande/um.bin", 600000);
  disk.file_of_size("raiz/grande/dois.bin", 300000);
  disk.file_of_size("raiz/pequeno.bin", 60000);
  RealWindow::Options options;
  options.line.path = disk.path("raiz");
  options.line.tab = "grafico";
  RealWindow window(scratch, options);
  ASSERT_TRUE(window.ok()) << window.failure();
  ASSERT_TRUE(window.wait_for_scan());
  const NodeId big = child_named(window, "grande");
  ASSERT_NE(big, kNoNode);

  for (const ChartKind kind : {ChartKind::Mapa, ChartKind::Barras, ChartKind::Pizza}) {
    const char* name = kind == ChartKind::Mapa ? "mapa" : kind == ChartKind::Barras ? "barras" : "pizza";
    SCOPED_TRACE(name);
    ASSERT_TRUE(window.on_gui([&](AppState& s, Toolkit&) {
      s.prefs.grafico = kind;
      s.current = 0;
    }));
    window.move(2, 2);
    ASSERT_TRUE(window.settle());
    ASSERT_TRUE(window.on_gui([](AppState&, Toolkit&) {}));  // a frame drawn with the pointer away
    ASSERT_TRUE(window.settle());
    const RgbaImage image = window.pixels();
    RealWindow::keep_picture(image, std::string("grafico-") + name);
    const auto segment = widest_run_of(image, 79, 99, 210);  // the largest segment's colour
    ASSERT_TRUE(segment) << "the largest segment is drawn";

    window.click(segment->first, segment->second, 3);
    const bool opened = window.eventually([](AppState&) { return drawn_window("##Popup_") != nullptr; }, Ms(5000));
    EXPECT_TRUE(opened) << "a secondary click opens the row menu";
    if (!opened) continue;
    const std::optional<PixelRect> menu = window.window_rect("##Popup_");
    ASSERT_TRUE(menu);
    RealWindow::keep_picture(window.pixels(), std::string("grafico-menu-") + name);
    // "Ver na árvore", the third entry of a folder's menu.
    const auto entry_y = window.read<float>([](AppState&, Toolkit&) {
      const ImGuiStyle& style = ImGui::GetStyle();
      return style.WindowPadding.y + 2 * (ImGui::GetTextLineHeight() + style.ItemSpacing.y) +
             ImGui::GetTextLineHeight() / 2;
    });
    ASSERT_TRUE(entry_y);
    window.click(menu->left + 30, menu->top + static_cast<int>(*entry_y));
    EXPECT_TRUE(window.eventually([&](AppState& s) { return s.current == big; }))
        << "the menu's entry acts on the segment's folder";
  }
}

// The texts drawn in this frame in the windows whose names hold `part`,
// leaving out those partly hidden.
std::vector<std::string> texts_in(RealWindow& window, const std::string& part) {
  return window
      .read<std::vector<std::string>>([&](AppState&, Toolkit&) {
        std::vector<std::string> texts;
        for (const testing::DrawnText& t : testing::drawn_texts_in(part))
          if (!t.clipped) texts.push_back(t.text);
        return texts;
      })
      .value_or(std::vector<std::string>{});
}

// Folders named with bytes that are not UTF-8 show in the Pasta column of
// Arquivos principais and Buscar, and in its hover text, exactly as the
// tree shows them (one U+FFFD for each invalid byte), not as the toolkit
// reads their bytes ("x\xE9abcdef" as "x�cdef"): the column keeps the end
// of each path, the folder's name, whatever the length of its start. Then
// an analysis of several folders: its roots keep the ends of their paths in
// the list.
TEST_F(BrowseWindowTest, NamesOutsideUtf8ShowInThePastaColumnAsInTheTree) {
  const std::string names[] = {"x\xE9" "abcdef", "lat1_\xE9t\xE9"};
  disk.file_of_size("pasta/" + names[0] + "/a.bin", 5000);
  disk.file_of_size("pasta/" + names[1] + "/b.bin", 3000);
  RealWindow::Options options;
  options.line.path = disk.path("pasta");
  options.width = 1500;
  RealWindow window(scratch, options);
  ASSERT_TRUE(window.ok()) << window.failure();
  ASSERT_TRUE(window.wait_for_scan());
  ASSERT_TRUE(window.on_gui([](AppState& s, Toolkit&) { s.show_first_steps = false; }));
  ASSERT_TRUE(window.settle());

  const std::vector<std::string> tree = texts_in(window, "##arvore-linhas");
  for (const std::string& name : names) {
    const std::string shown = display_text(name);
    ASSERT_THAT(tree, ::testing::Contains(shown)) << "the tree's row";
    for (const auto& [view, list] : {std::pair{ViewTab::Maiores, "/maiores_"}, std::pair{ViewTab::Buscar, "/busca_"}}) {
      SCOPED_TRACE(list);
      ASSERT_TRUE(window.on_gui([view](AppState& s, Toolkit&) {
        s.view = view;
        s.find.rerun = view == ViewTab::Buscar;
      }));
      ASSERT_TRUE(window.settle());
      const std::string whole = display_text(disk.path("pasta")) + "/" + shown;
      const std::vector<std::string> texts = texts_in(window, list);
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                              [&](const std::string& t) { return testing::shows_end_of(t, whole, "/" + shown); }))
          << "the Pasta column ends with the tree's text: " << ::testing::PrintToString(texts);
    }
  }
  RealWindow::keep_picture(window.pixels(), "pasta-busca");

  // The hover text of the first hit's Pasta cell, under the real pointer.
  const auto cell = window.read<std::pair<int, int>>([](AppState&, Toolkit&) {
    const ImGuiTable* t = testing::table_drawn_with(static_cast<int>(kListColumnCount));
    if (!t) return std::pair<int, int>(-1, -1);
    const ImGuiTableColumn& c = t->Columns[static_cast<int>(ListColumn::Pasta)];
    return std::pair<int, int>(static_cast<int>(c.MinX) + 20, static_cast<int>(t->OuterRect.Min.y) + 24 + 11);
  });
  ASSERT_TRUE(cell && cell->first > 0);
  window.move(cell->first, cell->second);
  ASSERT_TRUE(window.settle());
  const auto first_hit = window.read<std::string>([](AppState& s, Toolkit&) {
    const auto tree = s.analysis->tree->read();
    return s.find.result && !s.find.result->ids.empty()
               ? display_text(node_path(*tree, tree->parent(s.find.result->ids[0])))
               : std::string();
  });
  ASSERT_TRUE(first_hit && !first_hit->empty());
  // A path longer than the hover text's width is wrapped over lines, and a
  // wrap drops the blank it falls on.
  std::string hover;
  for (const std::string& line : texts_in(window, "##Tooltip")) hover += line;
  const auto without_blanks = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  EXPECT_EQ(without_blanks(hover), without_blanks(*first_hit)) << "the hover text";
  RealWindow::keep_picture(window.pixels(), "pasta-dica");

  // Twelve roots under one long folder: each row ends with its own name.
  std::vector<std::string> roots;
  for (int i = 0; i < 12; ++i) roots.push_back(disk.dir("um/caminho/bem/comprido/ate/as/pastas/d" + std::to_string(10 + i)));
  ASSERT_TRUE(window.on_gui([&](AppState& s, Toolkit& t) {
    start_analysis(s, t.repaint, roots);
    s.view = ViewTab::Detalhes;
  }));
  ASSERT_TRUE(window.wait_for_scan());
  window.move(2, 2);
  ASSERT_TRUE(window.settle());
  RealWindow::keep_picture(window.pixels(), "raizes");
  std::set<std::string> rows;
  for (const std::string& text : texts_in(window, "/detalhes_")) {
    if (text.find("/d") == std::string::npos) continue;
    const auto root = std::find_if(roots.begin(), roots.end(), [&](const std::string& r) {
      return testing::shows_end_of(text, display_text(r), r.substr(r.rfind('/')));
    });
    EXPECT_NE(root, roots.end()) << text << " ends a root's path";
    rows.insert(text);
  }
  EXPECT_EQ(rows.size(), 12u) << "a row for each root, each its own";
}

}  // namespace
}  // namespace tarnwick
