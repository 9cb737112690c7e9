// The keyboard in the real window, driven with real X events: a user who
// never touches the pointer goes from the first-steps window to the end of
// the program; the focus outline shows on each kind of control in both
// themes; Esc with a menu or list open only closes it, also while a slowed
// scan runs; Space on a button that opens a menu opens it and chooses
// nothing; a number field takes typing after one click, and Enter in
// Buscar's fields searches.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <thread>
#include <tuple>
#include <variant>

#include "base/format.h"
#include "desktop/listing_seam.h"
#include "support/chooser_on_screen.h"
#include "support/drawn_text.h"
#include "support/real_window.h"
#include "support/window_probes.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/save_job.h"
#include "ui/panels/home.h"
#include "ui/panels/nav_bar.h"
#include "ui/panels/table_rows.h"
#include "ui/panels/tree_view.h"
#include "ui/shell/fonts.h"
#include "ui/state/analysis.h"
#include "ui/ui_support.h"
#include "ui/widgets/focus.h"

namespace tarnwick {
namespace {

using testing::PixelRect;
using testing::RealWindow;
using testing::TempTree;
using Ms = std::chrono::milliseconds;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// On the GUI thread: the window drawn in this frame whose name holds
// `part`, the one with the shortest name (a child's name starts with its
// parent's); null when none.
ImGuiWindow* drawn_window(std::string_view part) {
  ImGuiWindow* found = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->Active || std::string_view(w->Name).find(part) == std::string_view::npos) continue;
    if (!found || std::strlen(w->Name) < std::strlen(found->Name)) found = w;
  }
  return found;
}

// On the GUI thread: the id of an item of that window, made as the code
// makes it: each piece an int (PushID of a number) or a text (PushID of a
// text, or the item's own label last).
using IdPiece = std::variant<int, const char*>;
ImGuiID item_id(std::string_view window, std::span<const IdPiece> path) {
  ImGuiWindow* w = drawn_window(window);
  if (!w) return 0;
  ImGuiID id = w->ID;
  for (const IdPiece& piece : path) {
    if (const int* n = std::get_if<int>(&piece))
      id = ImHashData(n, sizeof(int), id);
    else
      id = ImHashStr(std::get<const char*>(piece), 0, id);
  }
  return id;
}
ImGuiID item_id(std::string_view window, std::initializer_list<IdPiece> path) {
  return item_id(window, std::span<const IdPiece>(path.begin(), path.size()));
}

// The control that shows the keyboard focus, as the toolkit holds it.
struct Focus {
  ImGuiID id = 0;
  PixelRect rect;
};
std::optional<Focus> focus_on_gui() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.NavId == 0 || g.NavDisableHighlight || !g.NavWindow || !g.NavIdIsAlive) return std::nullopt;
  const ImRect r = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[0]);
  return Focus{g.NavId, PixelRect{int(r.Min.x), int(r.Min.y), int(r.Max.x), int(r.Max.y)}};
}

class KeysWindowTest : public ::testing::Test {
 protected:
  TempTree disk;
  TempTree scratch;
  std::unique_ptr<RealWindow> window;

  void start(CommandLine line = {}, int width = 1213, int height = 716) {
    RealWindow::Options options;
    options.line = std::move(line);
    options.width = width;
    options.height = height;
    window = std::make_unique<RealWindow>(scratch, options);
    ASSERT_TRUE(window->ok()) << window->failure();
    ASSERT_TRUE(window->settle());
  }
  std::string prefs_file() const { return scratch.path("janela-real/appdata/Tarnwick/preferencias.txt"); }

  // Sends input and waits until the window has drawn what it caused.
  template <class Input>
  void act(Input&& input, Ms quiet = Ms(120)) {
    const uint64_t before = window->frames();
    input();
    EXPECT_TRUE(window->drawn_after(before + 1)) << "no frame after the input";
    window->settle(quiet);
  }
  void key(unsigned long keysym, unsigned modifiers = 0, Ms quiet = Ms(120)) {
    act([&] { window->key(keysym, modifiers); }, quiet);
  }

  std::optional<Focus> focus() {
    return window->read<std::optional<Focus>>([](AppState&, Toolkit&) { return focus_on_gui(); })
        .value_or(std::nullopt);
  }
  // Presses Tab (Shift+Tab with `back`) until `on` holds of the focus (read
  // on the GUI thread), at most `limit` times. False when it never held.
  bool tab_to(const std::function<bool(const Focus&, AppState&)>& on, bool back = false, int limit = 90) {
    for (int i = 0; i <= limit; ++i) {
      const auto there = window->read<bool>([&](AppState& s, Toolkit&) {
        const std::optional<Focus> f = focus_on_gui();
        return f && on(*f, s);
      });
      if (there && *there) return true;
      if (i < limit) key(XK_Tab, back ? unsigned(testing::kShift) : 0u, Ms(20));
    }
    return false;
  }
  bool tab_to_item(std::string_view window_part, std::initializer_list<IdPiece> path, bool back = false) {
    const std::vector<IdPiece> pieces(path);
    return tab_to([&](const Focus& f, AppState&) { return f.id != 0 && f.id == item_id(window_part, pieces); }, back);
  }
  // The names of the hits of the last search, in their order.
  std::vector<std::string> hit_names() {
    return window
        ->read<std::vector<std::string>>([](AppState& s, Toolkit&) {
          std::vector<std::string> names;
          if (!s.find.result) return names;
          const auto tree = s.analysis->tree->read();
          for (NodeId id : s.find.result->ids) names.emplace_back(tree->name(id));
          return names;
        })
        .value_or(std::vector<std::string>{"(nenhum quadro)"});
  }
  bool tab_into(const PixelRect& r, bool back = false) {
    return tab_to([&](const Focus& f, AppState&) { return inside(r, mid_x(f.rect), mid_y(f.rect)); }, back);
  }
  bool typing() {
    return window->eventually([](AppState&) { return ImGui::GetIO().WantTextInput; }, Ms(5000));
  }
};

// Keys only, after the start: out of the first steps, a path typed into
// "Alvo da análise" and analysed, Extensões then Detalhes, the list sorted
// by Tamanho, a row selected, Delete cancelled from the confirmation,
// "Usar altura de linha compacta" changed in Opções, a search by name, and
// Arquivo → Sair.
TEST_F(KeysWindowTest, AUserWhoNeverTouchesThePointer) {
  disk.file_of_size("alvo/grande.bin", 50'000);
  disk.file_of_size("alvo/medio.bin", 30'000);
  disk.file_of_size("alvo/sub/pequeno.bin", 2'000);
  start();
  ASSERT_TRUE(window->read<bool>([](AppState& s, Toolkit&) { return s.show_first_steps; }).value_or(false));

  // The first steps: the first task row holds the focus as the window
  // comes up; Tab goes on to "Fechar".
  const auto first_task = window->read<ImGuiID>(
      [](AppState&, Toolkit&) { return item_id("##tarefas", {int(first_steps_tasks()[0][0].id), "##tarefa"}); });
  ASSERT_TRUE(first_task);
  const auto f = focus();
  ASSERT_TRUE(f) << "the first steps show no focus";
  EXPECT_EQ(f->id, *first_task) << "the first task does not hold the focus";
  ASSERT_TRUE(tab_to_item("##janela-primeiros-passos", {"   Fechar   "})) << "Tab never reached Fechar";
  key(XK_Return);
  ASSERT_TRUE(window->eventually([](AppState& s) { return !s.show_first_steps; })) << "Enter did not close";

  // A path typed into the target field, then Enter.
  ASSERT_TRUE(tab_to_item("##alvo", {"##alvo"})) << "Tab never reached the target field";
  ASSERT_TRUE(typing()) << "the target field reached by Tab takes no text";
  act([&] { window->type(disk.path("alvo")); });
  key(XK_Return);
  ASSERT_TRUE(window->wait_for_scan());
  const auto roots = window->read<std::vector<std::string>>([](AppState& s, Toolkit&) { return s.roots; });
  ASSERT_EQ(roots, std::optional(std::vector<std::string>{disk.path("alvo")}));

  // Extensões, then back to Detalhes with Shift+Tab.
  ASSERT_TRUE(tab_to_item("##central", {int(ViewTab::Extensoes), "##aba"})) << "Tab never reached Extensões";
  key(XK_Return);
  EXPECT_TRUE(window->eventually([](AppState& s) { return s.view == ViewTab::Extensoes; }));
  key(XK_Tab, testing::kShift);
  const auto detalhes = window->read<ImGuiID>(
      [](AppState&, Toolkit&) { return item_id("##central", {int(ViewTab::Detalhes), "##aba"}); });
  ASSERT_EQ(focus().value_or(Focus{}).id, detalhes.value_or(1));
  key(XK_space);
  EXPECT_TRUE(window->eventually([](AppState& s) { return s.view == ViewTab::Detalhes; }));

  // The list's "Tamanho" header, pressed with Enter.
  ASSERT_TRUE(tab_to([](const Focus& f, AppState&) {
    const ImGuiTable* t = testing::table_drawn_with(int(kListColumnCount));
    if (!t) return false;
    const ImGuiTableColumn& c = t->Columns[int(ListColumn::Tamanho)];
    const float x = float(mid_x(f.rect)), y = float(mid_y(f.rect));
    return x > c.MinX && x < c.MaxX && y > t->OuterRect.Min.y && y < t->OuterRect.Min.y + 24 * ui_zoom();
  })) << "Tab never reached the Tamanho header";
  key(XK_Return);
  EXPECT_TRUE(window->eventually(
      [](AppState& s) { return s.detail_sort == ListSort{kDescending, ListColumn::Tamanho}; }))
      << "Enter on the header did not sort by Tamanho";

  // The list, before its headers: Shift+Tab lands on its first row, the
  // largest file, which Space selects.
  ASSERT_TRUE(tab_to([](const Focus&, AppState&) { return focused_stop() == StopKind::List; }, true))
      << "Shift+Tab never reached the list";
  key(XK_space);
  const auto selected = window->read<std::vector<NodeId>>([](AppState& s, Toolkit&) {
    return std::vector<NodeId>(s.selection.begin(), s.selection.end());
  });
  const auto largest = window->read<NodeId>([](AppState& s, Toolkit&) {
    const auto tree = s.analysis->tree->read();
    for (NodeId c : tree->children(0))
      if (tree->name(c) == "grande.bin") return c;
    return kNoNode;
  });
  ASSERT_EQ(selected, std::optional(std::vector<NodeId>{largest.value_or(kNoNode)}));
  key(XK_Down);
  key(XK_Up);
  EXPECT_EQ(window->read<size_t>([](AppState& s, Toolkit&) { return s.selection.size(); }), std::optional<size_t>(1));

  // Delete, Tab to "Cancelar", Enter: nothing moves.
  key(XK_Delete);
  ASSERT_TRUE(window->eventually([](AppState& s) { return s.recycle_confirmation.has_value(); }));
  window->settle();
  ASSERT_TRUE(tab_to_item("##janela-lixeira", {"Cancelar"})) << "Tab never reached Cancelar";
  key(XK_Return);
  EXPECT_TRUE(window->eventually([](AppState& s) { return !s.recycle_confirmation && !s.jobs.find<RecycleJob>(); }));
  window->settle(Ms(500));
  EXPECT_TRUE(std::filesystem::exists(disk.path("alvo/grande.bin"))) << "the file moved";
  // The list has the focus again, with the row still selected.
  EXPECT_TRUE(window->eventually([](AppState& s) { return focused_stop() == StopKind::List && s.selection.size() == 1; }))
      << "the focus did not come back to the list";

  // Opções: "Usar altura de linha compacta" with Space, then OK with Enter.
  const auto options = testing::ribbon_control_rect(*window, "Opções");
  ASSERT_TRUE(options);
  ASSERT_TRUE(tab_into(*options)) << "Tab never reached Opções";
  key(XK_Return);
  ASSERT_TRUE(window->eventually([](AppState& s) { return s.options_dialog.has_value(); }));
  window->settle();
  ASSERT_TRUE(tab_to_item("opcoes-pagina-exibir", {"Usar altura de linha compacta"}))
      << "Tab never reached the check box";
  key(XK_space);
  EXPECT_TRUE(window->eventually(
      [](AppState& s) { return s.options_dialog && s.options_dialog->prefs.linha_compacta; }));
  ASSERT_TRUE(tab_to_item("##janela-opcoes", {"OK"})) << "Tab never reached OK";
  key(XK_Return);
  ASSERT_TRUE(window->eventually([](AppState& s) { return !s.options_dialog; }));
  EXPECT_NE(read_text(prefs_file()).find("linha_compacta=sim"), std::string::npos) << read_text(prefs_file());

  // Ctrl+F, a name, Enter: the hits are listed.
  key(XK_f, testing::kCtrl);
  ASSERT_TRUE(typing()) << "Ctrl+F left the name field without the keyboard";
  act([&] { window->type("medio"); });
  key(XK_Return);
  EXPECT_EQ(hit_names(), std::vector<std::string>{"medio.bin"});
  RealWindow::keep_picture(window->pixels(), "teclado-busca");

  // Arquivo → Sair.
  ASSERT_TRUE(tab_to_item("##abas", {"  Arquivo  "})) << "Tab never reached Arquivo";
  key(XK_Return);
  ASSERT_TRUE(window->eventually([](AppState& s) { return s.file_menu == 0; }));
  window->settle();
  const auto entries = file_menu_entries(true, true);
  int exit_at = -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].command == std::optional<Command>(Exit{})) exit_at = int(i);
  ASSERT_GE(exit_at, 0);
  ASSERT_TRUE(tab_to_item("##arquivo-coluna", {exit_at, "##entrada"})) << "Tab never reached Sair";
  window->key(XK_Return);  // the last frame is the one that closes
  EXPECT_TRUE(window->wait_for_end()) << "Sair did not end the program";
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

using testing::HookGuard;
using testing::ListingHooks;

// A scan that stops at the folder "lento" until the test lets it through
// (or a minute has passed), however fast the machine: the window has a scan
// running for as long as the test needs one.
class HeldScan {
 public:
  HeldScan()
      : guard_(ListingHooks{.open = [this](int dirfd, const char* name, int flags) {
          if (testing::opened_path(dirfd, name).ends_with("/lento"))
            for (int i = 0; i < 6000 && !released_.load(); ++i) std::this_thread::sleep_for(Ms(10));
          return system_listing_ops().open_folder(dirfd, name, flags);
        }}) {}
  ~HeldScan() { release(); }
  void hold() { released_ = false; }
  void release() { released_ = true; }

 private:
  std::atomic<bool> released_{false};
  HookGuard guard_;
};

class MenuKeysTest : public KeysWindowTest {
 protected:
  // Whether a popup (menu or list) is drawn in a frame asked for now.
  bool popup_shown() { return window->window_rect("##Popup_").has_value() || window->window_rect("##Menu_"); }
  bool wait_popup(bool shown) {
    for (int i = 0; i < 20; ++i) {
      if (popup_shown() == shown) return true;
      std::this_thread::sleep_for(Ms(20));
    }
    return false;
  }
  bool scanning() {
    return window->read<bool>([](AppState& s, Toolkit&) { return is_scanning(s); }).value_or(false);
  }
  bool cancelled() {
    return window->read<bool>([](AppState& s, Toolkit&) { return s.analysis && is_scan_cancelled(*s.analysis); })
        .value_or(false);
  }
  // Starts an analysis of `folder` and waits until its first rows are listed.
  void analyse(const std::string& folder) {
    ASSERT_TRUE(window->on_gui([&](AppState& s, Toolkit& t) { start_analysis_of_path(s, t.repaint, folder); }));
    ASSERT_TRUE(window->eventually([](AppState& s) {
      if (!s.analysis) return false;
      size_t rows = 0;
      for (NodeId c : s.analysis->tree->read()->children(0)) rows += c != kNoNode;
      return rows >= 3 && !s.listed_rows.empty();
    })) << "the rows of the scan never came";
    window->settle(Ms(100));  // a running scan asks for a frame every 200 ms
  }
  // Opens the menu of the list's first row with a secondary click.
  void open_row_menu() {
    const auto list = window->window_rect("/detalhes_");
    ASSERT_TRUE(list) << "the Detalhes list is not drawn";
    act([&] { window->click(list->left + 60, list->top + 24 + 11, 3); });
    ASSERT_TRUE(wait_popup(true)) << "the row menu did not open";
  }
};

// Esc with the row menu open during a scan closes the menu and nothing
// else; the next Esc stops the scan. Again with the menu open, the scan
// then runs to its full totals. Without a scan, Esc closes each ribbon menu
// and the list of drives and recent targets.
TEST_F(MenuKeysTest, EscapeClosesAnOpenMenuAndOnlyTheNextStopsTheScan) {
  disk.file_of_size("raiz/a.bin", 40'000);
  disk.file_of_size("raiz/b.bin", 30'000);
  for (int i = 0; i < 4; ++i) disk.file_of_size("raiz/lento/f" + std::to_string(i) + ".bin", 1'000);
  HeldScan held;
  start();
  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) {
    s.show_first_steps = false;
    s.listing_ops = &testing::hooked_listing_ops();
  }));

  analyse(disk.path("raiz"));
  open_row_menu();
  RealWindow::keep_picture(window->pixels(), "esc-menu-aberto-na-varredura");
  key(XK_Escape);
  EXPECT_TRUE(wait_popup(false)) << "Esc left the row menu open";
  RealWindow::keep_picture(window->pixels(), "esc-menu-fechado-na-varredura");
  EXPECT_FALSE(cancelled()) << "Esc with the menu open stopped the scan";
  EXPECT_TRUE(scanning());
  key(XK_Escape);
  EXPECT_TRUE(window->eventually([](AppState& s) { return s.analysis && is_scan_cancelled(*s.analysis); }))
      << "the second Esc did not stop the scan";
  held.release();
  ASSERT_TRUE(window->wait_for_scan());
  window->settle();
  RealWindow::keep_picture(window->pixels(), "esc-segundo-parou");

  // Again, and this time the scan is let through after the menu closed.
  held.hold();
  analyse(disk.path("raiz"));
  open_row_menu();
  key(XK_Escape);
  EXPECT_TRUE(wait_popup(false));
  held.release();
  ASSERT_TRUE(window->wait_for_scan());
  EXPECT_FALSE(cancelled());
  const auto files = window->read<uint64_t>([](AppState& s, Toolkit&) { return s.analysis->tree->read()->files(0); });
  EXPECT_EQ(files, std::optional<uint64_t>(6)) << "the scan did not reach its full totals";

  // The ribbon's menus and the drives and recent targets: one Esc each.
  const auto drop_down = window->item_rect("##alvo", "Unidades e recentes");
  ASSERT_TRUE(drop_down);
  struct Case {
    const char* name;
    std::optional<PixelRect> rect;
  };
  const Case cases[] = {{"expandir", testing::ribbon_control_rect(*window, "Expandir")},
                        {"exportar", testing::ribbon_control_rect(*window, "Exportar")},
                        {"recentes", drop_down}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.rect);
    act([&] { window->click(mid_x(*c.rect), mid_y(*c.rect)); });
    ASSERT_TRUE(wait_popup(true)) << "the menu did not open";
    RealWindow::keep_picture(window->pixels(), std::string("esc-aberto-") + c.name);
    key(XK_Escape);
    EXPECT_TRUE(wait_popup(false)) << "Esc left the menu open";
    EXPECT_TRUE(window->read<bool>([](AppState& s, Toolkit&) { return s.analysis.has_value(); }).value_or(false));
  }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// Space on a button that opens a menu or list does what Return does: the
// menu opens with the keyboard on its first entry, and nothing is chosen,
// however long the key stays down (a hand holds it for several frames): the
// drives and recent targets start no analysis, Exportar asks for no file,
// Expandir leaves the tree as it was.
TEST_F(MenuKeysTest, SpaceOnADropDownOpensItAndChoosesNothing) {
  disk.file_of_size("raiz/sub/fundo/a.bin", 4'000);
  disk.file_of_size("raiz/b.bin", 1'000);
  CommandLine line;
  line.path = disk.path("raiz");
  start(line);
  ASSERT_TRUE(window->wait_for_scan());
  testing::FakeFileDialogs dialogs;
  FileDialogs* own = nullptr;
  ASSERT_TRUE(window->on_gui([&](AppState& s, Toolkit& t) {
    s.show_first_steps = false;
    own = t.file_dialogs;
    t.file_dialogs = &dialogs;
  }));
  window->settle();
  // Every folder expanded: "Expandir até o nível 1", the first entry,
  // would leave the root alone expanded.
  const auto expand_every_folder = [&] {
    return window->on_gui([](AppState& s, Toolkit&) {
      const auto tree = s.analysis->tree->read();
      std::vector<NodeId> folders{0};
      for (size_t i = 0; i < folders.size(); ++i)
        for (NodeId c : tree->children(folders[i]))
          if (tree->is_folder(c)) folders.push_back(c);
      s.tree_view.expanded_folders.insert(folders.begin(), folders.end());
      s.tree_view.rows_dirty = true;
    });
  };
  // What an entry chosen would change: the analysis, the expanded folders.
  const auto seen = [&] {
    return window
        ->read<std::string>([](AppState& s, Toolkit&) {
          return "geração " + std::to_string(s.view_generation) + ", raízes " +
                 (s.roots.empty() ? std::string() : s.roots.front()) + ", pastas abertas " +
                 std::to_string(s.tree_view.expanded_folders.size());
        })
        .value_or("(nenhum quadro)");
  };
  // The first entry of the popup drawn now shows the focus.
  const auto on_first_entry = [&] {
    return window
        ->read<bool>([](AppState&, Toolkit&) {
          const ImGuiContext& g = *ImGui::GetCurrentContext();
          const ImGuiWindow* nav = g.NavWindow;
          return nav && (nav->Flags & ImGuiWindowFlags_Popup) && g.NavId != 0 && !g.NavDisableHighlight &&
                 g.NavLayer == ImGuiNavLayer_Main && nav->NavRectRel[0].Min.y < ImGui::GetFrameHeight() * 1.5f;
        })
        .value_or(false);
  };

  struct Case {
    const char* name;
    std::optional<PixelRect> rect;
  };
  const Case cases[] = {{"recentes", window->item_rect("##alvo", "Unidades e recentes")},
                        {"exportar", testing::ribbon_control_rect(*window, "Exportar")},
                        {"expandir", testing::ribbon_control_rect(*window, "Expandir")}};
  for (const Case& c : cases)
    for (const unsigned long keysym : {XK_space, XK_Return}) {
      SCOPED_TRACE(std::string(c.name) + (keysym == XK_space ? " com Espaço" : " com Enter"));
      ASSERT_TRUE(c.rect);
      const PixelRect& rect = *c.rect;
      ASSERT_TRUE(expand_every_folder());
      ASSERT_TRUE(tab_into(rect)) << "Tab never reached the button";
      const std::string before = seen();
      act([&] { window->key_held(keysym); });
      EXPECT_TRUE(wait_popup(true)) << "the menu did not open";
      EXPECT_TRUE(on_first_entry()) << "the keyboard is not on the menu's first entry";
      RealWindow::keep_picture(window->pixels(), std::string("espaco-menu-") + c.name);
      EXPECT_EQ(seen(), before) << "an entry was chosen";
      EXPECT_TRUE(dialogs.calls.empty()) << "a file was asked for: " << dialogs.calls.front().title;
      dialogs.calls.clear();
      key(XK_Escape);
      EXPECT_TRUE(wait_popup(false)) << "Esc left the menu open";
    }
  EXPECT_TRUE(window->on_gui([&](AppState&, Toolkit& t) { t.file_dialogs = own; }));
}

// Delete with the keyboard on the Duplicados page's drop-down "Comparar
// por" or on its button "Procurar duplicados" leaves the selected folder
// alone; with the keyboard on the folder's row in the tree it asks to move
// it.
TEST_F(MenuKeysTest, DeleteOnADropDownOrAButtonAsksNothing) {
  disk.file_of_size("raiz/sub/a.bin", 40'000);
  disk.file_of_size("raiz/b.bin", 1'000);
  CommandLine line;
  line.path = disk.path("raiz");
  start(line);
  ASSERT_TRUE(window->wait_for_scan());
  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) {
    s.show_first_steps = false;
    s.view = ViewTab::Duplicados;
  }));
  window->settle();
  const auto selected = [&] {
    return window
        ->read<std::string>([](AppState& s, Toolkit&) {
          const auto tree = s.analysis->tree->read();
          std::string names;
          for (NodeId id : s.selection) names += std::string(tree->name(id)) + ";";
          return names;
        })
        .value_or("(nenhum quadro)");
  };
  // A click on the tree's second row, the largest folder, selects it.
  const auto rows = window->window_rect("##arvore-linhas");
  ASSERT_TRUE(rows);
  const auto click_sub = [&] { act([&] { window->click(rows->left + 120, rows->top + 22 + 11); }); };
  click_sub();
  ASSERT_EQ(selected(), "sub;");

  for (const char* label : {"##criterio", "Procurar duplicados"}) {
    SCOPED_TRACE(label);
    std::optional<PixelRect> r;
    for (int i = 0; i < 20 && !r; ++i) r = window->item_rect("/##pagina_", label);
    ASSERT_TRUE(r) << "not drawn";
    ASSERT_TRUE(tab_into(*r)) << "Tab never reached it";
    key(XK_Delete);
    EXPECT_FALSE(
        window->read<bool>([](AppState& s, Toolkit&) { return s.recycle_confirmation.has_value(); }).value_or(true))
        << "Delete asked to move the selection";
    EXPECT_EQ(selected(), "sub;");
    EXPECT_FALSE(popup_shown()) << "Delete opened the drop-down";
  }

  click_sub();
  key(XK_Delete);
  EXPECT_TRUE(window->eventually([](AppState& s) { return s.recycle_confirmation.has_value(); }))
      << "Delete on the tree's selected row asked nothing";
  key(XK_Escape);
  EXPECT_TRUE(window->eventually([](AppState& s) { return !s.recycle_confirmation; }));
  EXPECT_TRUE(std::filesystem::exists(disk.path("raiz/sub/a.bin")));
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// One click without a drag opens a number field for typing, in Opções and in
// Buscar; Enter in Buscar's size field runs the search.
// A click on a row gives its list or tree the keyboard: the Menu key opens
// that row's menu, and Tab goes on from the list or tree, not from the
// first control of the window.
TEST_F(MenuKeysTest, AClickOnARowGivesItsListOrTreeTheKeyboard) {
  disk.file_of_size("raiz/sub/grande.bin", 40'000);
  disk.file_of_size("raiz/pequeno.bin", 1'000);
  CommandLine line;
  line.path = disk.path("raiz");
  start(line);
  ASSERT_TRUE(window->wait_for_scan());
  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) {
    s.show_first_steps = false;
    s.view = ViewTab::Detalhes;
  }));
  window->settle();
  const auto menu_target = [&] {
    return window
        ->read<NodeId>([](AppState& s, Toolkit&) { return s.selection.size() == 1 ? *s.selection.begin() : kNoNode; })
        .value_or(kNoNode);
  };

  // The list: a click on its first row, then the Menu key.
  const auto list = window->window_rect("/detalhes_");
  ASSERT_TRUE(list) << "the Detalhes list is not drawn";
  act([&] { window->click(list->left + 60, list->top + 24 + 11); });
  const NodeId clicked = menu_target();
  ASSERT_NE(clicked, kNoNode) << "the click chose no row";
  key(XK_Menu);
  EXPECT_TRUE(wait_popup(true)) << "the Menu key opened no menu after a click on a list row";
  key(XK_Escape);
  EXPECT_TRUE(wait_popup(false));
  // Shift+F10 too, and the arrows move in the list, not in the tree.
  act([&] { window->click(list->left + 60, list->top + 24 + 11); });
  key(XK_F10, testing::kShift);
  EXPECT_TRUE(wait_popup(true)) << "Shift+F10 opened no menu after a click on a list row";
  key(XK_Escape);
  EXPECT_TRUE(wait_popup(false));
  const NodeId current = *window->read<NodeId>([](AppState& s, Toolkit&) { return s.current; });
  key(XK_Down);
  EXPECT_NE(menu_target(), clicked) << "Down after the click did not move in the list";
  EXPECT_EQ(*window->read<NodeId>([](AppState& s, Toolkit&) { return s.current; }), current)
      << "Down after the click moved in the tree";
  // Tab goes on from the list: the next stop is one of its headers.
  act([&] { window->click(list->left + 60, list->top + 24 + 11); });
  key(XK_Tab);
  EXPECT_TRUE(*window->read<bool>([&](AppState&, Toolkit&) {
    const std::optional<Focus> f = focus_on_gui();
    return f && inside(*list, mid_x(f->rect), mid_y(f->rect)) && mid_y(f->rect) < list->top + 24;
  })) << "Tab after a click on a row did not go on from the list";

  // The tree: a click on its second row (the largest folder, "sub"), then
  // the Menu key.
  const auto rows = window->window_rect("##arvore-linhas");
  ASSERT_TRUE(rows);
  act([&] { window->click(rows->left + 120, rows->top + 22 + 11); });
  key(XK_Menu);
  EXPECT_TRUE(wait_popup(true)) << "the Menu key opened no menu after a click on a tree row";
  key(XK_Escape);
  EXPECT_TRUE(wait_popup(false));
  // Tab goes on from the tree, to the page's list.
  act([&] { window->click(rows->left + 120, rows->top + 22 + 11); });
  key(XK_Tab);
  EXPECT_TRUE(window->eventually([](AppState&) { return focused_stop() == StopKind::List; }, Ms(3000)))
      << "Tab after a click on a tree row did not go on from the tree";
}

// A click gives a list or the tree the keyboard without the outline; the
// first key after it shows the outline there, since the keys act there.
TEST_F(MenuKeysTest, AKeyAfterAClickShowsTheOutlineWhereTheKeysAct) {
  disk.file_of_size("raiz/sub/grande.bin", 40'000);
  disk.file_of_size("raiz/outra/medio.bin", 20'000);
  disk.file_of_size("raiz/pequeno.bin", 1'000);
  CommandLine line;
  line.path = disk.path("raiz");
  start(line);
  ASSERT_TRUE(window->wait_for_scan());
  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) {
    s.show_first_steps = false;
    s.view = ViewTab::Detalhes;
  }));
  window->settle();
  const auto focus = [&] {
    return *window->read<std::pair<std::optional<StopKind>, std::optional<StopKind>>>(
        [](AppState&, Toolkit&) { return std::pair(held_stop(), focused_stop()); });
  };
  const auto list = window->window_rect("/detalhes_");
  const auto rows = window->window_rect("##arvore-linhas");
  ASSERT_TRUE(list && rows);
  for (const auto& [kind, x, y] : {std::tuple{StopKind::List, list->left + 60, list->top + 24 + 11},
                                   std::tuple{StopKind::Tree, rows->left + 120, rows->top + 22 + 11}}) {
    SCOPED_TRACE(kind == StopKind::List ? "the list" : "the tree");
    act([&] { window->click(x, y); });
    EXPECT_EQ(focus(), std::pair(std::optional(kind), std::optional<StopKind>())) << "held, no outline";
    key(XK_Down);
    EXPECT_EQ(focus(), std::pair(std::optional(kind), std::optional(kind))) << "the outline after Down";
  }
}

// Enter on the last folder of a long Detalhes list, then Alt+Up: the keys
// go on from the folder left, which the list scrolls into view (a user
// walking folders by keys comes back where they were), not from its first
// row.
TEST_F(MenuKeysTest, AltUpGoesOnFromTheFolderLeftInView) {
  for (int i = 10; i < 70; ++i) disk.file_of_size("raiz/pasta" + std::to_string(i) + "/f.bin", 1000 * i);
  CommandLine line;
  line.path = disk.path("raiz");
  start(line);
  ASSERT_TRUE(window->wait_for_scan());
  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) {
    s.show_first_steps = false;
    s.view = ViewTab::Detalhes;
  }));
  window->settle();
  const auto list = window->window_rect("/detalhes_");
  ASSERT_TRUE(list) << "the Detalhes list is not drawn";
  act([&] { window->click(list->left + 60, list->top + 24 + 11); });
  key(XK_End);
  const auto anchor = [&] {
    return window->read<NodeId>([](AppState& s, Toolkit&) { return s.anchor.value_or(kNoNode); }).value_or(kNoNode);
  };
  const NodeId last = anchor();
  const NodeId root = *window->read<NodeId>([](AppState& s, Toolkit&) { return s.current; });
  ASSERT_NE(last, kNoNode);
  key(XK_Return);
  ASSERT_TRUE(window->eventually([&](AppState& s) { return s.current == last; })) << "Enter opened no folder";
  key(XK_Up, testing::kAlt);
  ASSERT_TRUE(window->eventually([&](AppState& s) { return s.current == root; })) << "Alt+Up went nowhere";
  window->settle();
  EXPECT_EQ(anchor(), last) << "the keys are not on the folder left";
  // The list is scrolled to its end, where that folder's row is.
  const auto scrolled = window->read<std::pair<float, float>>([](AppState&, Toolkit&) {
    const ImGuiWindow* found = nullptr;
    for (const ImGuiWindow* w : GImGui->Windows)
      if (std::strstr(w->Name, "/detalhes_") && (!found || std::strlen(w->Name) < std::strlen(found->Name))) found = w;
    return found ? std::make_pair(found->Scroll.y, found->ScrollMax.y) : std::make_pair(-1.0f, -1.0f);
  });
  ASSERT_TRUE(scrolled);
  EXPECT_GT(scrolled->second, 0.0f) << "the list is taller than its area";
  EXPECT_NEAR(scrolled->first, scrolled->second, 1.0f) << "the folder left is out of view";
  key(XK_Up);
  EXPECT_NE(anchor(), last);
  EXPECT_NE(anchor(), kNoNode);
  key(XK_Down);
  EXPECT_EQ(anchor(), last) << "Up then Down came back elsewhere";
}

TEST_F(MenuKeysTest, OneClickOpensANumberFieldAndEnterInItSearches) {
  disk.file_of_size("raiz/grande.bin", 3'000'000);
  disk.file_of_size("raiz/pequeno.bin", 1'000);
  CommandLine line;
  line.path = disk.path("raiz");
  start(line);
  ASSERT_TRUE(window->wait_for_scan());

  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) { s.options_dialog = open_options_dialog(s.prefs, 0); }));
  // The cost field lies below the fold of the Exibir page: the wheel brings it up.
  std::optional<PixelRect> cost, column;
  for (int i = 0; i < 50 && !column; ++i) column = window->window_rect("opcoes-pagina-exibir");
  ASSERT_TRUE(column) << "the options dialog was never drawn";
  for (int i = 0; i < 20; ++i) {
    cost = window->item_rect("opcoes-pagina-exibir", "##custo");
    ASSERT_TRUE(cost);
    if (cost->top >= column->top && cost->bottom <= column->bottom) break;
    act([&] { window->scroll(mid_x(*column), mid_y(*column), 2); });
  }
  act([&] { window->click(mid_x(*cost), mid_y(*cost)); });
  ASSERT_TRUE(typing()) << "one click left the cost field closed to typing";
  act([&] { window->type("12"); });
  RealWindow::keep_picture(window->pixels(), "campo-numerico-opcoes");
  EXPECT_TRUE(window->eventually(
      [](AppState& s) { return s.options_dialog && s.options_dialog->prefs.custo_por_gb == 12.0; }))
      << "the typed digits did not change the cost";
  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) {
    s.options_dialog.reset();
    s.view = ViewTab::Buscar;
  }));
  window->settle();

  const auto size = window->item_rect("/##pagina_", "##megabytes");
  ASSERT_TRUE(size);
  act([&] { window->click(mid_x(*size), mid_y(*size)); });
  ASSERT_TRUE(typing()) << "one click left the size field closed to typing";
  act([&] { window->type("2"); });
  EXPECT_EQ(window->read<double>([](AppState& s, Toolkit&) { return s.find.min_mb; }), std::optional(2.0));
  key(XK_Return);
  EXPECT_EQ(hit_names(), std::vector<std::string>{"grande.bin"}) << "Enter in the size field did not search";
  RealWindow::keep_picture(window->pixels(), "enter-no-tamanho-minimo");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// Pixels of the picture within 2 of the rectangle's edges whose colour is
// `c` (each channel within 24: the outline is anti-aliased).
size_t outline_pixels(const RgbaImage& image, const PixelRect& r, Rgb c) {
  size_t n = 0;
  for (int y = r.top - 2; y <= r.bottom + 2; ++y)
    for (int x = r.left - 2; x <= r.right + 2; ++x) {
      if (x < 0 || y < 0 || x >= int(image.width) || y >= int(image.height)) continue;
      const bool edge = std::abs(x - r.left) <= 2 || std::abs(x - r.right) <= 2 || std::abs(y - r.top) <= 2 ||
                        std::abs(y - r.bottom) <= 2;
      if (!edge) continue;
      const uint8_t* p = &image.pixels[(size_t(y) * image.width + size_t(x)) * 4];
      if (std::abs(p[0] - c.r) <= 24 && std::abs(p[1] - c.g) <= 24 && std::abs(p[2] - c.b) <= 24) ++n;
    }
  return n;
}

// Tab shows the focus outline round a ribbon button, the target field, a
// view tab and a breadcrumb, in the dark and the light theme.
TEST_F(KeysWindowTest, TheFocusOutlineGoesRoundEachKindOfControlInBothThemes) {
  disk.file_of_size("raiz/sub/a.bin", 5'000);
  CommandLine line;
  line.path = disk.path("raiz");
  line.dark_switch = true;
  start(line);
  ASSERT_TRUE(window->wait_for_scan());
  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) {
    const auto tree = s.analysis->tree->read();
    for (NodeId c : tree->children(0))
      if (tree->name(c) == "sub") s.current = c;
  }));
  window->settle();

  for (const bool dark : {true, false}) {
    const std::string theme = dark ? "escuro" : "claro";
    SCOPED_TRACE(theme);
    if (!dark) {
      ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit& t) {
        Preferences prefs = clone_preferences(s.prefs);
        prefs.tema = Theme::Claro;
        apply_options(s, t, std::move(prefs));
      }));
      window->settle();
    }
    const Palette& colours = palette(dark);
    const auto options = testing::ribbon_control_rect(*window, "Opções");
    ASSERT_TRUE(options);
    struct Case {
      const char* name;
      std::function<bool()> reach;
      Rgb outline;
    };
    const Case cases[] = {
        // From the breadcrumb of the round before, Shift+Tab is the shorter way.
        {"botao-da-faixa", [&] { return tab_into(*options, !dark); }, colours.accent},
        {"alvo", [&] { return tab_to_item("##alvo", {"##alvo"}); }, colours.accent},
        {"aba",
         [&] {
           return tab_to_item("##central", {int(ViewTab::Extensoes), "##aba"});
         },
         colours.accent},
        {"caminho",
         [&] {
           return tab_to([](const Focus& f, AppState& s) {
             const auto tree = s.analysis->tree->read();
             const auto segments = build_breadcrumb_segments(*tree, s.current);
             for (size_t i = 0; i < segments.size(); ++i)
               if (segments[i].node == NodeId{0})
                 return f.id == item_id("##navegacao", {"endereco", int(i), "##nivel"});
             return false;
           });
         },
         colours.accent},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(c.reach()) << "Tab never reached it";
      window->settle();
      const auto f = focus();
      ASSERT_TRUE(f);
      const RgbaImage image = window->pixels();
      RealWindow::keep_picture(image, "foco-" + theme + "-" + c.name);
      // A one-pixel line round the control, its corners rounded.
      EXPECT_GT(outline_pixels(image, f->rect, c.outline), size_t(f->rect.width() + f->rect.height()) / 2)
          << "no outline round the focused control";
    }
  }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

using testing::drawn_texts_in;

// Pixels inside `r` grown by `margin` that differ between two pictures of
// the same size (some channel by more than 40).
size_t changed_pixels(const RgbaImage& a, const RgbaImage& b, const PixelRect& r, int margin) {
  size_t n = 0;
  for (int y = r.top - margin; y < r.bottom + margin; ++y)
    for (int x = r.left - margin; x < r.right + margin; ++x) {
      if (x < 0 || y < 0 || x >= int(a.width) || y >= int(a.height)) continue;
      const size_t at = (size_t(y) * a.width + size_t(x)) * 4;
      if (std::abs(a.pixels[at] - b.pixels[at]) > 40 || std::abs(a.pixels[at + 1] - b.pixels[at + 1]) > 40 ||
          std::abs(a.pixels[at + 2] - b.pixels[at + 2]) > 40)
        ++n;
    }
  return n;
}

// The places of the window a keyboard reaches, and the focus a user sees,
// driven by keys alone after the start.
class ReachWindowTest : public KeysWindowTest {
 protected:
  // A folder of a few dozen files of several ages, and one file deep in
  // folders of long names, the largest.
  void make_disk() {
    for (int i = 1; i <= 24; ++i) disk.file_of_size("raiz/fotos/f" + std::to_string(i) + ".bin", 10'000 * i);
    for (int i = 1; i <= 6; ++i) disk.set_mtime("raiz/fotos/f" + std::to_string(i) + ".bin", 1'400'000'000);
    disk.file_of_size("raiz/docs/a.txt", 5'000);
    disk.file_of_size(kDeep + "/grande.iso", 2'000'000);
  }
  const std::string kDeep = "raiz/uma pasta com um nome bem comprido para o caminho não caber/e mais uma subpasta";

  void go_to_view(ViewTab view) {
    ASSERT_TRUE(tab_to_item("##central", {int(view), "##aba"})) << "Tab never reached the view's tab";
    key(XK_Return);
    ASSERT_TRUE(window->eventually([&](AppState& s) { return s.view == view; }));
    window->settle();
  }
  void set_theme(bool dark) {
    ASSERT_TRUE(window->on_gui([&](AppState& s, Toolkit& t) {
      Preferences prefs = clone_preferences(s.prefs);
      prefs.tema = dark ? Theme::Escuro : Theme::Claro;
      apply_options(s, t, std::move(prefs));
    }));
    window->settle();
  }
  bool popup_shown() {
    return window->read<bool>([](AppState&, Toolkit&) { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); })
        .value_or(false);
  }
  // The focus shows in a popup (an entry of a menu).
  bool focus_in_popup() {
    return window
        ->read<bool>([](AppState&, Toolkit&) {
          const ImGuiContext& g = *ImGui::GetCurrentContext();
          return focus_on_gui() && g.NavWindow && (g.NavWindow->Flags & ImGuiWindowFlags_Popup);
        })
        .value_or(false);
  }

  // Item 2: the focus on "Analisar" changes at least as many pixels round it
  // as a ribbon button's outline changes round the button.
  void play_button_focus_shows(const std::string& theme) {
    const auto ribbon = testing::ribbon_control_rect(*window, "Selecionar\npasta ou unidade");
    const auto play = window->item_rect("##alvo", "Analisar");
    ASSERT_TRUE(ribbon && play);
    ASSERT_TRUE(tab_into(*ribbon)) << "Tab never reached the ribbon's first button";
    window->settle();
    const RgbaImage on_ribbon = window->pixels();
    ASSERT_TRUE(tab_to_item("##alvo", {"Analisar"})) << "Tab never reached Analisar";
    window->settle();
    const RgbaImage on_play = window->pixels();
    RealWindow::keep_picture(on_play, "analisar-foco-" + theme);
    const size_t ribbon_outline = changed_pixels(on_ribbon, on_play, *ribbon, 3);
    const size_t play_outline = changed_pixels(on_ribbon, on_play, *play, 6);
    EXPECT_GT(ribbon_outline, 50u);
    EXPECT_GE(play_outline, ribbon_outline) << "the focus on Analisar is hard to see";
  }

  // Item 3: Tab goes through every header that sorts, each one scrolled into
  // view; once the focus leaves them for the list, the table is back where
  // it was sideways.
  void headers_are_reached_and_the_table_comes_back(const std::string& theme) {
    // Where the list draws the name of its first folder, "fotos", and how
    // far the table is scrolled sideways.
    auto first_column = [&] {
      return window
          ->read<float>([](AppState&, Toolkit&) {
            const ImGuiTable* t = testing::table_drawn_with(int(kListColumnCount));
            if (!t || !t->InnerWindow || t->InnerWindow->Scroll.x != 0.0f) return -1.0f;
            for (const testing::DrawnText& d : drawn_texts_in("/detalhes_"))
              if (d.text == "fotos" && !d.clipped) return d.min.x;
            return -1.0f;
          })
          .value_or(-1.0f);
    };
    const float before = first_column();
    ASSERT_GE(before, 0.0f) << "the list is not drawn, or stays scrolled sideways";
    const auto wanted = window->read<std::vector<int>>([](AppState& s, Toolkit&) {
      std::vector<int> sortable;
      for (ListColumn c : detail_columns(s.prefs))
        if (header_clickable(s.detail_sort, c)) sortable.push_back(int(c));
      return sortable;
    });
    ASSERT_TRUE(wanted);
    // The header under the focus (on the GUI thread), and whether it lies
    // inside the table's view.
    struct Header {
      int column = -1;
      bool in_view = false;
    };
    auto header_of = [](const Focus& f) {
      const ImGuiTable* t = testing::table_drawn_with(int(kListColumnCount));
      const float x = float(mid_x(f.rect)), y = float(mid_y(f.rect));
      if (!t || y < t->OuterRect.Min.y || y > t->OuterRect.Min.y + 24 * ui_zoom() || x < t->OuterRect.Min.x ||
          x > t->OuterRect.Max.x)
        return Header{};
      for (int c = 0; c < t->ColumnsCount; ++c)
        if (x > t->Columns[c].MinX && x < t->Columns[c].MaxX)
          return Header{c, f.rect.left >= t->InnerClipRect.Min.x - 1 && f.rect.right <= t->InnerClipRect.Max.x + 1};
      return Header{};
    };
    auto header = [&] {
      return window
          ->read<Header>([&](AppState&, Toolkit&) {
            const auto f = focus_on_gui();
            return f ? header_of(*f) : Header{};
          })
          .value_or(Header{});
    };
    ASSERT_TRUE(tab_to([&](const Focus& f, AppState&) { return header_of(f).column >= 0; }))
        << "Tab never reached the list's headers";
    std::vector<int> reached;
    for (int i = 0; i < 20; ++i) {
      const Header h = header();
      if (h.column < 0) break;
      reached.push_back(h.column);
      EXPECT_TRUE(h.in_view) << "header " << h.column << " was focused out of view";
      if (reached.size() == wanted->size()) {
        RealWindow::keep_picture(window->pixels(), "cabecalho-ultimo-" + theme);
        break;
      }
      key(XK_Tab, 0, Ms(40));
    }
    EXPECT_EQ(reached, *wanted) << "not every header that sorts was reached, in order";
    // The rows come before the headers in the Tab order: Down goes back to them.
    key(XK_Down);
    ASSERT_TRUE(window->eventually([](AppState&) { return focused_stop() == StopKind::List; }, Ms(3000)))
        << "Down on the last header did not reach the list";
    window->settle();
    RealWindow::keep_picture(window->pixels(), "cabecalho-depois-lista-" + theme);
    EXPECT_FLOAT_EQ(first_column(), before) << "the table stayed scrolled sideways";
  }
};

// At the smallest window, keys alone: the quick search on the tab row, the
// focus on "Analisar", every sorting header of Detalhes and the table back
// in place after them, End to the last row, Shift+F10 and the Menu key on
// the list and the tree, a tree row that does not look focused, the bands
// of Idade dos arquivos; the looks in both themes.
TEST_F(ReachWindowTest, EveryPlaceIsReachedByKeysAtTheSmallestWindow) {
  make_disk();
  CommandLine line;
  line.path = disk.path("raiz");
  line.dark_switch = true;
  start(line, 820, 520);
  ASSERT_TRUE(window->wait_for_scan());
  window->settle();
  ASSERT_TRUE(window->read<bool>([](AppState& s, Toolkit&) { return s.view == ViewTab::Detalhes; }).value_or(false));

  // The quick search, beside "Ferramentas de Detalhes".
  ASSERT_TRUE(tab_to_item("##abas", {"##busca-rapida"})) << "Tab never reached the quick search";
  ASSERT_TRUE(typing()) << "the quick search reached by Tab takes no text";
  RealWindow::keep_picture(window->pixels(), "busca-rapida-820");
  act([&] { window->type("grande"); });
  key(XK_Return);
  EXPECT_TRUE(window->eventually([](AppState& s) { return s.view == ViewTab::Buscar; }));
  EXPECT_EQ(hit_names(), std::vector<std::string>{"grande.iso"});
  go_to_view(ViewTab::Detalhes);

  for (const bool dark : {true, false}) {
    const std::string theme = dark ? "escuro" : "claro";
    SCOPED_TRACE(theme);
    if (!dark) set_theme(false);
    play_button_focus_shows(theme);
    headers_are_reached_and_the_table_comes_back(theme);

    // The list has the focus and no row is chosen: End goes to the last row.
    ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) {
      s.selection.clear();
      s.anchor.reset();
    }));
    key(XK_End);
    const auto last_selected = window->read<bool>([](AppState& s, Toolkit&) {
      return !s.listed_rows.empty() && s.selection == std::unordered_set<NodeId>{s.listed_rows.back()};
    });
    EXPECT_TRUE(last_selected.value_or(false)) << "End did not select the last row";

    // Shift+F10 on the list: the row's menu, its first entry focused.
    key(XK_F10, testing::kShift);
    EXPECT_TRUE(popup_shown()) << "Shift+F10 opened no menu on the list";
    EXPECT_TRUE(focus_in_popup()) << "the menu's first entry shows no focus";
    RealWindow::keep_picture(window->pixels(), "menu-por-tecla-lista-" + theme);
    key(XK_Escape);
    EXPECT_FALSE(popup_shown());
    EXPECT_TRUE(window->eventually([](AppState&) { return focused_stop() == StopKind::List; }, Ms(3000)))
        << "the focus did not come back to the list";

    // The tree's current row, while the list has the focus, has no frame
    // in the focus outline's colour.
    if (dark) {
      const auto rows = window->window_rect("##arvore-linhas");
      ASSERT_TRUE(rows);
      const PixelRect first_row{rows->left, rows->top, rows->right, rows->top + int(22 * 1.0f)};
      const RgbaImage image = window->pixels();
      RealWindow::keep_picture(image, "arvore-linha-atual-" + theme);
      EXPECT_LT(outline_pixels(image, first_row, palette(true).accent), size_t(first_row.width() / 2))
          << "the current row looks focused";
    }

    // The Menu key on the tree.
    ASSERT_TRUE(tab_to([](const Focus&, AppState&) { return focused_stop() == StopKind::Tree; }, true))
        << "Shift+Tab never reached the tree";
    key(XK_Menu);
    EXPECT_TRUE(popup_shown()) << "the Menu key opened no menu on the tree";
    EXPECT_TRUE(focus_in_popup());
    RealWindow::keep_picture(window->pixels(), "menu-por-tecla-arvore-" + theme);
    key(XK_Escape);
    EXPECT_FALSE(popup_shown());
  }

  // Idade dos arquivos: the page takes the focus and End brings the last
  // band of its table into view.
  go_to_view(ViewTab::Idade);
  ASSERT_TRUE(tab_to([](const Focus&, AppState&) { return focused_stop() == StopKind::Page; }))
      << "Tab never reached the page";
  RealWindow::keep_picture(window->pixels(), "idade-pagina-foco");
  const auto last_band = window->read<std::string>(
      [](AppState& s, Toolkit&) { return age_band_label(s.prefs.idade_faixas, s.prefs.idade_faixas.size() - 1); });
  ASSERT_TRUE(last_band);
  auto last_band_in_view = [&] {
    return window
        ->read<bool>([&](AppState&, Toolkit&) {
          ImGuiWindow* page = drawn_window("/##pagina_");
          if (!page) return false;
          for (const testing::DrawnText& t : drawn_texts_in("/idades_"))
            if (t.text == *last_band && !t.clipped && t.min.y >= page->InnerRect.Min.y &&
                t.max.y <= page->InnerRect.Max.y)
              return true;
          return false;
        })
        .value_or(false);
  };
  EXPECT_FALSE(last_band_in_view()) << "the page shows its whole table at the start";
  key(XK_End);
  EXPECT_TRUE(last_band_in_view()) << "End did not bring the last band into view";
  RealWindow::keep_picture(window->pixels(), "idade-fim");
  key(XK_Home);
  EXPECT_FALSE(last_band_in_view()) << "Home did not go back to the top";
  key(XK_Next);
  key(XK_Next);
  EXPECT_TRUE(last_band_in_view()) << "Page Down did not scroll the page";
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// Where the focus is, keys alone, in the main window and the windows over
// it: Buscar's fields after Enter (and a number field that takes digits
// and searches again), the help window, a message box, the file menu,
// Opções and the trash confirmation, each as it comes up and as it goes;
// and a long folder cut with "…" in Arquivos principais. Both themes.
// The tree keeps its current row whole in view while the arrows walk it
// down and back up to its root, in both themes.
TEST_F(ReachWindowTest, TheTreeKeepsItsCurrentRowWholeInViewInBothThemes) {
  for (int i = 10; i < 50; ++i) disk.file_of_size("raiz/p" + std::to_string(i) + "/a.bin", 1000 + i);
  CommandLine line;
  line.path = disk.path("raiz");
  line.dark_switch = true;
  line.dark_switch = false;
  line.light_switch = true;
  start(line);
  ASSERT_TRUE(window->wait_for_scan());
  window->settle();
  // Empty when the current row lies whole inside what the rows' area and
  // every box round it show; otherwise where it lies.
  auto row_out_of_view = [&] {
    return window
        ->read<std::string>([](AppState& s, Toolkit&) -> std::string {
          ImGuiWindow* rows = drawn_window("##arvore-linhas");
          if (!rows) return "no rows drawn";
          const auto tree = s.analysis->tree->read();
          const std::optional<size_t> at = current_tree_row(s.tree_view, s, *tree);
          if (!at) return "no current row";
          const float height = px(s.prefs.linha_compacta ? 18.0f : 22.0f);
          const float top = rows->DC.CursorStartPos.y + static_cast<float>(*at) * height;
          ImRect shown = rows->InnerClipRect;
          for (ImGuiWindow* w = rows->ParentWindow; w; w = w->ParentWindow) shown.ClipWith(w->InnerClipRect);
          if (top >= shown.Min.y - 0.5f && top + height <= shown.Max.y + 0.5f) return "";
          return "row " + std::to_string(*at) + " at " + std::to_string(top) + "-" + std::to_string(top + height) +
                 ", shown " + std::to_string(shown.Min.y) + "-" + std::to_string(shown.Max.y);
        })
        .value_or("no frame");
  };
  for (const bool dark : {false, true}) {
    const std::string theme = dark ? "escuro" : "claro";
    SCOPED_TRACE(theme);
    set_theme(dark);
    ASSERT_TRUE(tab_to([](const Focus&, AppState&) { return focused_stop() == StopKind::Tree; }))
        << "Tab never reached the tree";
    for (const unsigned long arrow : {XK_Down, XK_Up}) {
      for (int i = 0; i < 30; ++i) {
        key(arrow);
        const std::string out = row_out_of_view();
        EXPECT_EQ(out, "") << (arrow == XK_Down ? "down " : "up ") << i;
        if (!out.empty()) break;
      }
    }
    EXPECT_TRUE(*window->read<bool>([](AppState& s, Toolkit&) { return s.current == 0; })) << "back at the root";
    RealWindow::keep_picture(window->pixels(), "arvore-raiz-depois-" + theme);
  }
}

TEST_F(ReachWindowTest, TheFocusShowsWhereItIs) {
  make_disk();
  CommandLine line;
  line.path = disk.path("raiz");
  line.dark_switch = true;
  start(line);
  ASSERT_TRUE(window->wait_for_scan());
  window->settle();

  // A picture of what the window shows once it has drawn all it was asked.
  auto picture = [&](const std::string& name) {
    window->settle();
    RealWindow::keep_picture(window->pixels(), name);
  };
  // Arquivos principais: the deep folder's path runs past the table's edge
  // and gives up its start to "…" where it stops showing.
  go_to_view(ViewTab::Maiores);
  const std::string folder = disk.path(kDeep);
  const auto cut = window->read<std::string>([&](AppState&, Toolkit&) {
    for (const testing::DrawnText& t : drawn_texts_in("/maiores_"))
      if (t.text.ends_with("/e mais uma subpasta")) return t.text + (t.clipped ? " (cortado na borda)" : "");
    return std::string("(nenhum)");
  });
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->starts_with("…") && testing::shows_end_of(*cut, folder, "/e mais uma subpasta")) << *cut;
  picture("maiores-pasta-cortada");
  go_to_view(ViewTab::Detalhes);

  // The control that shows the focus, as its window's name and its id.
  struct Shown {
    std::string window;
    ImGuiID id = 0;
  };
  auto shown = [&] {
    return window
        ->read<Shown>([](AppState&, Toolkit&) {
          const auto f = focus_on_gui();
          if (!f) return Shown{};
          return Shown{ImGui::GetCurrentContext()->NavWindow->RootWindow->Name, f->id};
        })
        .value_or(Shown{});
  };
  auto shows_in = [&](std::string_view part) { return shown().window.find(part) != std::string::npos; };

  for (const bool dark : {true, false}) {
    const std::string theme = dark ? "escuro" : "claro";
    SCOPED_TRACE(theme);
    if (!dark) set_theme(false);

    // Buscar: Enter in the name field searches, and the field keeps the
    // focus, shown, taking typing.
    key(XK_f, testing::kCtrl);
    ASSERT_TRUE(typing());
    act([&] { window->type("f2"); });
    key(XK_Return);
    EXPECT_EQ(hit_names().size(), 6u) << "f2, f20 … f24";
    const auto name_field =
        window->read<ImGuiID>([](AppState&, Toolkit&) { return item_id("/##pagina_", {"##nome"}); });
    EXPECT_EQ(shown().id, name_field.value_or(1)) << "the name field searched from shows no focus";
    EXPECT_TRUE(typing());
    picture("busca-nome-depois-do-enter-" + theme);
    key(XK_BackSpace);  // one at a time: the toolkit misses a press that
    key(XK_BackSpace);  // follows a release of the same key within a frame
    EXPECT_EQ(window->read<std::string>([](AppState& s, Toolkit&) { return s.find.query.text; }), std::string())
        << "the name field took no typing after Enter";

    // The size field: digits, Enter; digits again, Enter again.
    ASSERT_TRUE(tab_to_item("/##pagina_", {"##megabytes"})) << "Tab never reached the size field";
    ASSERT_TRUE(typing());
    act([&] { window->type("1"); });
    key(XK_Return);
    EXPECT_EQ(hit_names(), std::vector<std::string>{"grande.iso"}) << "Enter did not search from 1 MB";
    act([&] { window->type("0"); });
    EXPECT_EQ(window->read<double>([](AppState& s, Toolkit&) { return s.find.min_mb; }), std::optional(0.0))
        << "the field dropped the digit typed after Enter";
    key(XK_Return);
    EXPECT_EQ(hit_names().size(), 26u) << "the second Enter did not search";
    picture("busca-tamanho-segundo-enter-" + theme);

    // The help window comes up from F1 with its button focused; Esc gives
    // the focus back to the size field, shown.
    const ImGuiID size_field = shown().id;
    key(XK_F1);
    ASSERT_TRUE(window->eventually([](AppState& s) { return s.show_help; }));
    window->settle();
    EXPECT_TRUE(shows_in("##janela-ajuda")) << "the help window shows no focus";
    picture("ajuda-aberta-" + theme);
    key(XK_Escape);
    ASSERT_TRUE(window->eventually([](AppState& s) { return !s.show_help; }));
    window->settle();
    EXPECT_EQ(shown().id, size_field) << "no focus shown after the help window closed";
    picture("ajuda-fechada-" + theme);

    // A message box: "OK" focused; Enter closes it, and the focus shows
    // where it was.
    ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) { show_message(s, "Aviso", "Um aviso para fechar."); }));
    window->settle();
    const auto ok = window->read<ImGuiID>([](AppState&, Toolkit&) { return item_id("##janela-mensagem", {"OK"}); });
    EXPECT_EQ(shown().id, ok.value_or(1)) << "the message box's OK shows no focus";
    picture("mensagem-aberta-" + theme);
    key(XK_Return);
    ASSERT_TRUE(window->eventually([](AppState& s) { return !s.notice; }));
    window->settle();
    EXPECT_EQ(shown().id, size_field) << "no focus shown after the message box closed";

    // The file menu: Enter on "Arquivo" opens it with its first entry
    // focused; Esc closes it, "Arquivo" focused.
    ASSERT_TRUE(tab_to_item("##abas", {"  Arquivo  "}));
    const ImGuiID file_button = shown().id;
    key(XK_Return);
    ASSERT_TRUE(window->eventually([](AppState& s) { return s.file_menu == 0; }));
    window->settle();
    EXPECT_TRUE(shows_in("##pagina-arquivo")) << "the file menu shows no focus";
    picture("arquivo-aberto-" + theme);
    key(XK_Escape);
    ASSERT_TRUE(window->eventually([](AppState& s) { return s.file_menu == 255; }));
    window->settle();
    EXPECT_EQ(shown().id, file_button) << "no focus shown after the file menu closed";
    picture("arquivo-fechado-" + theme);

    // Opções: Enter opens it with a control focused.
    const auto options = testing::ribbon_control_rect(*window, "Opções");
    ASSERT_TRUE(options);
    ASSERT_TRUE(tab_into(*options));
    key(XK_Return);
    ASSERT_TRUE(window->eventually([](AppState& s) { return s.options_dialog.has_value(); }));
    window->settle();
    EXPECT_TRUE(shows_in("##janela-opcoes")) << "Opções shows no focus";
    picture("opcoes-aberto-" + theme);
    key(XK_Escape);
    ASSERT_TRUE(window->eventually([](AppState& s) { return !s.options_dialog; })) << "Esc did not close Opções";

    // The trash confirmation: "Cancelar", which Enter presses, shows it.
    ASSERT_TRUE(tab_to([](const Focus&, AppState&) { return focused_stop() == StopKind::List; }));
    key(XK_Down);
    key(XK_Delete);
    ASSERT_TRUE(window->eventually([](AppState& s) { return s.recycle_confirmation.has_value(); }));
    window->settle();
    const auto cancel =
        window->read<ImGuiID>([](AppState&, Toolkit&) { return item_id("##janela-lixeira", {"Cancelar"}); });
    EXPECT_EQ(shown().id, cancel.value_or(1)) << "Cancelar shows no focus";
    picture("lixeira-cancelar-" + theme);
    key(XK_Return);
    EXPECT_TRUE(window->eventually([](AppState& s) { return !s.recycle_confirmation && !s.jobs.find<RecycleJob>(); }));
    EXPECT_TRUE(std::filesystem::exists(disk.path(kDeep + "/grande.iso")));
    EXPECT_TRUE(window->eventually([](AppState&) { return focused_stop() == StopKind::List; }, Ms(3000)));
  }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

using testing::ChooserOnScreen;

// "Salvar a análise" by keys alone, through the desktop's file chooser: a
// name typed without an extension is saved with ".trwk"; when that file is
// there already, the chooser asks before replacing it (Esc keeps it and
// leaves the chooser up, Enter replaces it).
TEST_F(KeysWindowTest, SavingToANameWithoutExtensionWritesATrwkFile) {
  disk.file_of_size("raiz/a.bin", 40'000);
  disk.file_of_size("raiz/sub/b.bin", 10'000);
  CommandLine line;
  line.path = disk.path("raiz");
  start(line);
  ASSERT_TRUE(window->wait_for_scan());
  window->settle();
  const testing::CloseThenReleaseFonts release_fonts(window);
  ChooserOnScreen chooser(GTK_RESPONSE_CANCEL);

  const std::string bare = scratch.path("salva");
  const std::string saved = bare + ".trwk";
  const auto entries = file_menu_entries(true, true);
  int save_at = -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].command == std::optional<Command>(SaveIndex{})) save_at = int(i);
  ASSERT_GE(save_at, 0);
  // Arquivo → "Salvar a análise…", then the bare name typed into the
  // chooser's name field, and Enter.
  auto open_chooser_and_type = [&] {
    ASSERT_TRUE(tab_to_item("##abas", {"  Arquivo  "})) << "Tab never reached Arquivo";
    key(XK_Return);
    ASSERT_TRUE(window->eventually([](AppState& s) { return s.file_menu == 0; }));
    window->settle();
    ASSERT_TRUE(tab_to_item("##arquivo-coluna", {save_at, "##entrada"})) << "Tab never reached the entry";
    window->key_unwaited(XK_Return);  // the frame that opens the chooser ends when it closes
    ASSERT_TRUE(chooser.wait(Ms(60000))) << "the chooser never came up";
    window->key_unwaited(XK_a, testing::kCtrl);
    window->type_unwaited(bare);
    RealWindow::keep_picture(window->screen_pixels(), "salvar-nome-digitado");
    window->key_unwaited(XK_Return);
  };
  auto closed = [&] {
    bool gone = false;  // no tick of the watcher sees a chooser for a second
    for (int i = 0; i < 30 && !gone; ++i) gone = !chooser.still_up(Ms(1000));
    chooser.forget();
    return gone && window->settle() && window->eventually([](AppState& s) { return !s.jobs.find<SaveJob>(); }, Ms(30000));
  };

  // The notice that says where the file went, closed with Enter.
  auto saved_notice = [&] {
    const auto notice = window->read<std::string>([](AppState& s, Toolkit&) { return s.notice ? s.notice->text : ""; });
    if (!notice || notice->empty()) return std::string();
    key(XK_Return);
    EXPECT_TRUE(window->eventually([](AppState& s) { return !s.notice; }));
    return *notice;
  };

  open_chooser_and_type();
  ASSERT_TRUE(closed()) << "the chooser did not close on Enter";
  EXPECT_EQ(saved_notice(), "Arquivo salvo em:\n" + saved);
  EXPECT_TRUE(std::filesystem::exists(saved)) << "no " << saved;
  EXPECT_FALSE(std::filesystem::exists(bare)) << "saved without the extension";
  const std::string written = read_text(saved);
  EXPECT_GT(written.size(), 100u);

  // The file is there: the chooser asks; Esc keeps the file and the chooser.
  { std::ofstream(saved, std::ios::trunc) << "antes"; }
  open_chooser_and_type();
  ASSERT_TRUE(chooser.question(true, Ms(20000))) << "no question before replacing " << saved;
  std::this_thread::sleep_for(Ms(300));
  RealWindow::keep_picture(window->screen_pixels(), "salvar-pergunta");
  window->key_unwaited(XK_Escape);
  ASSERT_TRUE(chooser.question(false, Ms(20000)));
  EXPECT_TRUE(chooser.still_up(Ms(3000))) << "Esc at the question closed the chooser";
  EXPECT_EQ(read_text(saved), "antes");
  window->key_unwaited(XK_Escape);
  ASSERT_TRUE(closed());
  EXPECT_EQ(read_text(saved), "antes");

  // Enter at the question replaces it.
  open_chooser_and_type();
  ASSERT_TRUE(chooser.question(true, Ms(20000)));
  std::this_thread::sleep_for(Ms(300));
  window->key_unwaited(XK_Return);
  ASSERT_TRUE(closed());
  EXPECT_EQ(saved_notice(), "Arquivo salvo em:\n" + saved);
  EXPECT_EQ(read_text(saved), written);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// In the folder tree, Page Down and Page Up move the current row by the
// rows the pane shows whole, End and Home to the last and the first row,
// as in the statistics tables; the row reached is scrolled into view.
TEST_F(KeysWindowTest, PageKeysHomeAndEndWalkTheFolderTree) {
  constexpr int kFolders = 60;
  for (int i = 0; i < kFolders; ++i)
    disk.file_of_size("raiz/p" + std::to_string(100 + i) + "/f.bin", 1000 + static_cast<uint64_t>(i));
  CommandLine line;
  line.path = disk.path("raiz");
  start(line);
  ASSERT_TRUE(window->wait_for_scan());
  ASSERT_TRUE(window->settle());
  const auto rows = window->window_rect("##arvore-linhas");
  ASSERT_TRUE(rows);
  const int page = rows->height() / 22;  // rows of 22 pixels at zoom 1
  ASSERT_GT(page, 3);
  ASSERT_LT(page, kFolders / 2);
  // The current row's place, and whether it shows in the pane.
  struct Place {
    int row = -1;
    bool in_view = false;
  };
  const auto place = [&] {
    return window
        ->read<Place>([](AppState& s, Toolkit&) {
          const auto tree = s.analysis->tree->read();
          const std::optional<size_t> at = current_tree_row(s.tree_view, s, *tree);
          const ImGuiWindow* pane = drawn_window("##arvore-linhas");
          if (!at || !pane) return Place{};
          const float top = static_cast<float>(*at) * 22.0f - pane->Scroll.y;
          return Place{static_cast<int>(*at), top >= 0 && top + 22.0f <= pane->InnerRect.GetHeight() + 0.5f};
        })
        .value_or(Place{});
  };
  struct Step {
    unsigned long key;
    int row;
  };
  const Step steps[] = {{XK_Next, page},    {XK_Next, 2 * page},         {XK_Prior, page},
                        {XK_End, kFolders}, {XK_Prior, kFolders - page}, {XK_Home, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    key(step.key);
    const Place now = place();
    EXPECT_EQ(now.row, step.row);
    EXPECT_TRUE(now.in_view) << "the row reached is out of view";
  }
}

}  // namespace
}  // namespace tarnwick
