// The keyboard in the real window, driven with real X events: a user who
// never touches the pointer goes from the first-steps window to the end of
// the program; the focus outline shows on each kind of control in both
// themes; Esc with a menu or list open only closes it, also while a slowed
// scan runs; a number field takes typing after one click, and Enter in
// Buscar's fields searches.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <X11/keysym.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <thread>
#include <variant>

#include "analysis.h"
#include "focus.h"
#include "fonts.h"
#include "home.h"
#include "jobs.h"
#include "listing_seam.h"
#include "nav_bar.h"
#include "options_dialog.h"
#include "support/real_window.h"
#include "support/window_probes.h"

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

  void start(CommandLine line = {}) {
    RealWindow::Options options;
    options.line = std::move(line);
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
          if (!s.find_result) return names;
          const auto tree = s.analysis->tree->read();
          for (NodeId id : s.find_result->ids) names.emplace_back(tree->name(id));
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

  // The first steps: Tab reaches the first task row, then on to "Fechar".
  key(XK_Tab);
  const auto first_task = window->read<ImGuiID>(
      [](AppState&, Toolkit&) { return item_id("##tarefas", {int(first_steps_tasks()[0][0].id), "##tarefa"}); });
  ASSERT_TRUE(first_task);
  const auto f = focus();
  ASSERT_TRUE(f) << "Tab showed no focus in the first steps";
  EXPECT_EQ(f->id, *first_task) << "Tab did not reach the first task";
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

  // The list: Down selects its first row, the largest file.
  ASSERT_TRUE(tab_to([](const Focus&, AppState&) { return focused_stop() == StopKind::List; }))
      << "Tab never reached the list";
  key(XK_Down);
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

// One click without a drag opens a number field for typing, in Opções and in
// Buscar; Enter in Buscar's size field runs the search.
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
  EXPECT_EQ(window->read<double>([](AppState& s, Toolkit&) { return s.find_min_mb; }), std::optional(2.0));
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
        {"alvo", [&] { return tab_to_item("##alvo", {"##alvo"}); }, colours.selection_outline},
        {"aba", [&] { return tab_to_item("##central", {int(ViewTab::Extensoes), "##aba"}); }, colours.accent},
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
