// The rows of the tables and lists in the real window, driven with real X
// events: a click on a row makes it the keyboard's row, from which the keys
// go on, in every table the keys walk; the row the keyboard lands on in a
// list of items is the selected one, so Delete there asks to move it; a
// button disabled by the search it starts keeps the keyboard until the
// search's list comes, never handing it to a field.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "support/drawn_text.h"
#include "support/real_window.h"
#include "support/window_probes.h"
#include "ui/state/app_state.h"
#include "ui/widgets/focus.h"

namespace tarnwick {
namespace {

using testing::PixelRect;
using testing::RealWindow;
using testing::TempTree;
using Ms = std::chrono::milliseconds;

// On the GUI thread: the tables drawn in this frame with `columns` columns
// whose first column is `first` ("": a table of unnamed columns).
std::vector<ImGuiTable*> tables_titled(const char* first, int columns) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  std::vector<ImGuiTable*> found;
  for (int i = 0; i < g.Tables.GetMapSize(); ++i)
    if (ImGuiTable* t = g.Tables.TryGetMapData(i); t && t->LastFrameActive == g.FrameCount &&
                                                   t->ColumnsCount == columns &&
                                                   std::strcmp(ImGui::TableGetColumnName(t, 0), first) == 0)
      found.push_back(t);
  return found;
}
ImGuiTable* table_titled(const char* first, int columns) {
  const std::vector<ImGuiTable*> found = tables_titled(first, columns);
  return found.size() == 1 ? found.front() : nullptr;
}

// A row of a table where it is drawn, and its table.
struct DrawnRow {
  PixelRect rect;
  ImGuiID table = 0;
};

// On the GUI thread: where `text` is drawn whole in one of those tables.
std::optional<DrawnRow> text_in(const char* first, int columns, const std::string& text) {
  const std::vector<testing::DrawnText> drawn = testing::all_drawn_texts();
  for (const ImGuiTable* table : tables_titled(first, columns))
    for (const testing::DrawnText& t : drawn)
      if (t.text == text && !t.clipped && table->OuterRect.Contains(ImVec2(t.min.x, t.min.y)))
        return DrawnRow{PixelRect{int(t.min.x), int(t.min.y), int(t.max.x), int(t.max.y)}, table->ID};
  return std::nullopt;
}

// On the GUI thread: the kind of control that shows the keyboard focus, and
// where.
struct Shown {
  StopKind kind;
  PixelRect rect;
};
std::optional<Shown> shown_focus() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const std::optional<StopKind> kind = focused_stop();
  if (!kind || !g.NavWindow) return std::nullopt;
  const ImRect r = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[0]);
  return Shown{*kind, PixelRect{int(r.Min.x), int(r.Min.y), int(r.Max.x), int(r.Max.y)}};
}

class RowsWindowTest : public ::testing::Test {
 protected:
  TempTree disk;
  TempTree scratch;
  std::unique_ptr<RealWindow> window;

  // The window with the analysis of `folder` (under the disk) done.
  void start(const std::string& folder) {
    RealWindow::Options options;
    options.line.path = disk.path(folder);
    window = std::make_unique<RealWindow>(scratch, options);
    ASSERT_TRUE(window->ok()) << window->failure();
    ASSERT_TRUE(window->wait_for_scan());
    ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) { s.show_first_steps = false; }));
    window->settle();
  }
  void key(unsigned long keysym, unsigned modifiers = 0) {
    testing::act(*window, [&] { window->key(keysym, modifiers); });
  }
  // Presses Tab until the focus shows on a control that `on` accepts; false
  // after 90 presses.
  bool tab_to(const std::function<bool(const Shown&)>& on) {
    for (int i = 0; i <= 90; ++i) {
      const auto there = window->read<bool>([&](AppState&, Toolkit&) {
        const std::optional<Shown> f = shown_focus();
        return f && on(*f);
      });
      if (there.value_or(false)) return true;
      if (i < 90) key(XK_Tab);
    }
    return false;
  }
  // Where the row of a table (its first column and column count) showing
  // `text` is drawn, in one of the next few frames (a window that comes up
  // draws nothing in its first).
  std::optional<DrawnRow> row_of(const char* first, int columns, const std::string& text) {
    for (int frame = 0; frame < 5; ++frame)
      if (const auto row =
              window->read<std::optional<DrawnRow>>([&](AppState&, Toolkit&) { return text_in(first, columns, text); });
          row && *row)
        return *row;
    return std::nullopt;
  }
  // The keyboard's row of the table `id`; -2 when it is not drawn.
  int keyboard_row(ImGuiID id) {
    return window
        ->read<int>([&](AppState&, Toolkit&) {
          const ImGuiTable* table = ImGui::TableFindByID(id);
          return table && table->LastFrameActive == ImGui::GetFrameCount() ? RowStop::kept_current(*table) : -2;
        })
        .value_or(-2);
  }
};

// A click on the third row of Extensões, then Return: Buscar searches that
// row's extension, not the first row's.
TEST_F(RowsWindowTest, AClickOnAnExtensionRowThenReturnSearchesItsExtension) {
  disk.file_of_size("raiz/disco.img", 300'000);
  disk.file_of_size("raiz/instalador.iso", 200'000);
  disk.file_of_size("raiz/maquina.vdi", 100'000);
  disk.file_of_size("raiz/nota.txt", 1'000);
  start("raiz");
  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Extensoes; }));
  window->settle();
  const std::optional<DrawnRow> vdi = row_of("Extensão", 6, ".vdi");
  ASSERT_TRUE(vdi) << "the row of .vdi is not drawn";
  testing::act(*window, [&] { window->click(vdi->rect.left + 4, testing::mid_y(vdi->rect)); });
  EXPECT_EQ(keyboard_row(vdi->table), 2) << "the clicked row";
  key(XK_Return);
  ASSERT_TRUE(window->eventually([](AppState& s) { return s.view == ViewTab::Buscar; }))
      << "Return after the click opened no search";
  EXPECT_EQ(window->read<std::string>([](AppState& s, Toolkit&) { return s.find.query.text; }),
            std::optional<std::string>("*.vdi"));
}

// In every table whose rows the keys walk, a click on its second row then
// Down makes the third the keyboard's row.
TEST_F(RowsWindowTest, AClickThenDownGoesOnFromTheClickedRowInEveryTable) {
  disk.file_of_size("raiz/disco.img", 300'000);
  disk.file_of_size("raiz/instalador.iso", 200'000);
  disk.file_of_size("raiz/maquina.vdi", 100'000);
  start("raiz");
  struct Case {
    const char* what;
    std::function<void(AppState&)> show;
    const char* first;  // the table's first column
    int columns;
    std::function<std::string(AppState&)> second;  // the second row's first cell
  };
  const Case cases[] = {
      {"Extensões", [](AppState& s) { s.view = ViewTab::Extensoes; }, "Extensão", 6,
       [](AppState&) { return std::string(".iso"); }},
      {"Idade dos arquivos", [](AppState& s) { s.view = ViewTab::Idade; }, "Idade", 5,
       [](AppState& s) { return age_band_label(s.prefs.idade_faixas, 1); }},
      {"Usuários",
       [](AppState& s) {
         s.view = ViewTab::Usuarios;
         s.users.owners.result =
             std::vector<OwnerTotal>{{"ana", {300, 300, 3}}, {"bia", {200, 200, 2}}, {"caio", {100, 100, 1}}};
         s.users.owners.folder = s.current;
       },
       "Proprietário", 5, [](AppState&) { return std::string("bia"); }},
      {"Histórico",
       [](AppState& s) {
         s.view = ViewTab::Historico;
         s.history.rows = std::vector<HistoryRecord>{
             {1'700'000'000, 100, 100, 1}, {1'700'086'400, 200, 200, 2}, {1'700'172'800, 300, 300, 3}};
       },
       "", 4,  // drawn without named columns
       // Newest first.
       [](AppState&) { return format_timestamp(1'700'086'400, "%d/%m/%Y %H:%M"); }},
      {"Comparação",
       [](AppState& s) {
         Comparison comparison{"antiga.trwk", "Comparação com antiga.trwk", {}};
         const uint32_t root = comparison.rows.add_folder(ComparisonRows::kNoFolder, "");
         uint64_t size = 3000;
         for (const char* name : {"alfa", "beta", "gama"}) {
           comparison.rows.add_row({comparison.rows.add_folder(root, name), 10, size, 1, 1});
           size -= 1000;
         }
         s.comparison = std::move(comparison);
         s.view = ViewTab::Comparacao;
       },
       "Pasta", 5, [](AppState&) { return std::string("beta"); }},
      {"Unidades",
       [](AppState& s) {
         s.drives = {DriveInfo{"/mnt/um", true, 1000, 500}, DriveInfo{"/mnt/dois", true, 1000, 500},
                     DriveInfo{"/mnt/tres", true, 1000, 500}};
       },
       "Nome", 4, [](AppState&) { return std::string("/mnt/dois"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string second;
    ASSERT_TRUE(window->on_gui([&](AppState& s, Toolkit&) {
      c.show(s);
      second = c.second(s);
    }));
    window->settle();
    const std::optional<DrawnRow> row = row_of(c.first, c.columns, second);
    ASSERT_TRUE(row) << second << " is not drawn";
    testing::act(*window, [&] { window->click(row->rect.left + 4, testing::mid_y(row->rect)); });
    EXPECT_EQ(keyboard_row(row->table), 1) << "the clicked row";
    key(XK_Down);
    EXPECT_EQ(keyboard_row(row->table), 2) << "Down after the click";
  }
}

// Enter on the first row of Extensões opens Buscar with the keyboard on its
// first hit, which is selected: Delete there asks to move that hit to the
// trash. Also when the hits come frames later, from a search of their own.
TEST_F(RowsWindowTest, DeleteOnTheHitTheKeyboardLandsOnAfterEnterInExtensoesAsksToMoveIt) {
  disk.file_of_size("raiz/maior.img", 300'000);
  disk.file_of_size("raiz/menor.img", 200'000);
  disk.file_of_size("raiz/nota.txt", 1'000);
  start("raiz");
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "the hits come frames later" : "the hits come at once");
    ASSERT_TRUE(window->on_gui([&](AppState& s, Toolkit&) {
      s.view = ViewTab::Extensoes;
      s.selection.clear();
      s.anchor.reset();
      s.tree_job_from_nodes = later ? 0 : UINT64_MAX;
    }));
    window->settle();
    const auto extensions = window->read<std::optional<PixelRect>>([](AppState&, Toolkit&) -> std::optional<PixelRect> {
      const ImGuiTable* t = table_titled("Extensão", 6);
      if (!t) return std::nullopt;
      return PixelRect{int(t->OuterRect.Min.x), int(t->OuterRect.Min.y), int(t->OuterRect.Max.x),
                       int(t->OuterRect.Max.y)};
    });
    ASSERT_TRUE(extensions && *extensions);
    ASSERT_TRUE(tab_to([&](const Shown& f) {
      return f.kind == StopKind::List && inside(**extensions, testing::mid_x(f.rect), testing::mid_y(f.rect));
    })) << "Tab never reached Extensões";
    key(XK_Return);
    ASSERT_TRUE(window->eventually([](AppState& s) {
      return s.view == ViewTab::Buscar && s.find.result && s.find.result->ids.size() == 2 &&
             !s.jobs.running(JobKind::Search);
    })) << "Enter on .img found no hits";
    const auto first_hit = window->read<NodeId>([](AppState& s, Toolkit&) { return s.find.result->ids.front(); });
    ASSERT_TRUE(first_hit);
    EXPECT_TRUE(window->eventually([&](AppState& s) {
      return s.anchor == *first_hit && s.selection == std::unordered_set<NodeId>{*first_hit};
    })) << "the first hit is not the keyboard's selected row";
    key(XK_Delete);
    EXPECT_TRUE(window->eventually([&](AppState& s) {
      return s.recycle_confirmation == std::vector<NodeId>{*first_hit};
    })) << "Delete did not ask to move the first hit";
    key(XK_Escape);
    ASSERT_TRUE(window->eventually([](AppState& s) { return !s.recycle_confirmation; }));
  }
}

// "Procurar duplicados" pressed with Space: while the search runs (frames
// of it: two large copies, sparse, to read whole) the keyboard stays off
// "Ignorar menores que", and the groups take it when they come; Up then
// changes no filter.
TEST_F(RowsWindowTest, AfterProcurarDuplicadosTheKeyboardIsNeverOnTheNumberField) {
  for (const char* name : {"um", "dois"}) {
    const std::string path = disk.file(std::string("raiz/") + name + ".bin");
    std::filesystem::resize_file(path, uint64_t{512} << 20);
  }
  disk.file_of_size("raiz/outro.bin", 2048, 'y');
  start("raiz");
  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Duplicados; }));
  window->settle();
  const auto button = window->read<std::optional<PixelRect>>([](AppState&, Toolkit&) -> std::optional<PixelRect> {
    for (const testing::DrawnText& t : testing::all_drawn_texts())
      if (t.text == "Procurar duplicados") return PixelRect{int(t.min.x), int(t.min.y), int(t.max.x), int(t.max.y)};
    return std::nullopt;
  });
  ASSERT_TRUE(button && *button);
  ASSERT_TRUE(tab_to([&](const Shown& f) {
    return f.kind == StopKind::Button && inside(f.rect, testing::mid_x(**button), testing::mid_y(**button));
  })) << "Tab never reached Procurar duplicados";
  // Where the keyboard is in each frame while the search runs.
  std::vector<StopKind> held;
  window->every_frame([&](AppState& s, Toolkit&) {
    if (s.jobs.running(JobKind::Duplicates)) held.push_back(held_stop().value_or(StopKind::Page));
  });
  key(XK_space);
  ASSERT_TRUE(window->eventually([](AppState& s) {
    return s.duplicates.result && s.duplicates.result->size() == 1 && !s.jobs.running(JobKind::Duplicates);
  })) << "the search found no group";
  window->settle();
  window->every_frame({});
  ASSERT_GE(held.size(), 2u) << "the search ran for less than two frames";
  EXPECT_EQ(std::count(held.begin(), held.end(), StopKind::Field), 0) << "a field held the keyboard while it ran";
  EXPECT_TRUE(window->eventually([](AppState&) { return focused_stop() == StopKind::List; }, Ms(3000)))
      << "the groups did not take the keyboard";
  key(XK_Up);
  EXPECT_EQ(window->read<uint64_t>([](AppState& s, Toolkit&) { return s.duplicates.min_kib; }),
            std::optional<uint64_t>(0))
      << "Up changed Ignorar menores que";
}

}  // namespace
}  // namespace tarnwick
