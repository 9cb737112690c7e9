// Pictures of the main window for looking at, in the states a user meets
// first: the ribbon and its menus, the file page, the first steps, the
// target bar's menu, the folder tree and list with their menus, and the
// pages of the views (Comparação, Histórico, Idade, Extensões, Buscar with
// its hits, Duplicados with a group, the treemap), with the status bar,
// each in the dark and the light theme, at 1600 × 900 and at the smallest
// size, 820 × 520. The real window on a display of its own, real X events.
//   looks_shots OUTDIR [SCENE...]
// Writes OUTDIR/{size}-{theme}-{scene}.png and, for details, crops of it
// enlarged (…-{crop}.png).
#include <imgui.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "desktop/atomic_file.h"
#include "settings/prefs.h"
#include "support/real_window.h"
#include "support/window_probes.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/shell/fonts.h"
#include "ui/shell/png_codec.h"
#include "ui/state/app_state.h"
#include "ui/state/display_prefs.h"

using namespace tarnwick;
using tarnwick::testing::drag;
using tarnwick::testing::PixelRect;
using tarnwick::testing::RealWindow;
using tarnwick::testing::ribbon_control_rect;
using tarnwick::testing::TempTree;
using Ms = std::chrono::milliseconds;

namespace {

// Output folder taken from the first argument; every picture is written under it.
std::string g_out;
// Scene names from the remaining arguments. When the set is empty, every scene runs; otherwise
// only the scenes named here run.
std::set<std::string> g_only;

// A picture that fails to encode is not written. The result of the file write is discarded, so the
// remaining scenes still run.
void write_png(const RgbaImage& image, const std::string& name) {
  auto png = encode_png(image);
  if (png) (void)write_file_atomically(g_out + "/" + name + ".png", *png);
}

// The part `r` of the picture, each pixel `scale` × `scale`.
RgbaImage crop(const RgbaImage& image, PixelRect r, int scale) {
  // Clamps the rectangle into the picture and keeps right ≥ left and bottom ≥ top, so width and
  // height are never negative. For example, {-10, 0, 2000, 50} on a 1600-wide picture becomes {0,
  // 0, 1600, 50}.
  r.left = std::clamp(r.left, 0, static_cast<int>(image.width));
  r.right = std::clamp(r.right, r.left, static_cast<int>(image.width));
  r.top = std::clamp(r.top, 0, static_cast<int>(image.height));
  r.bottom = std::clamp(r.bottom, r.top, static_cast<int>(image.height));
  RgbaImage out;
  // Each dimension is multiplied by the scale: a 160 × 16 region at scale 8 gives 1280 × 128.
  out.width = static_cast<uint32_t>(r.width() * scale);
  out.height = static_cast<uint32_t>(r.height() * scale);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) {
      // Nearest-neighbour enlargement at four bytes per pixel. Output column x reads source column
      // r.left + x / scale, so at scale 2 both x = 4 and x = 5 read r.left + 2.
      const size_t from = ((static_cast<size_t>(r.top) + y / scale) * image.width + r.left + x / scale) * 4;
      std::copy_n(&image.pixels[from], 4, &out.pixels[(static_cast<size_t>(y) * out.width + x) * 4]);
    }
  return out;
}

// Scans only the direct children of `parent`. It returns the first child whose name matches, or
// kNoNode when none does.
NodeId child_named(const Tree& tree, NodeId parent, std::string_view name) {
  for (NodeId c = tree.first_child(parent); c != kNoNode; c = tree.next_sibling(c))
    if (tree.name(c) == name) return c;
  return kNoNode;
}

// A detail to cut from a scene's picture. `where` is called after the scene has settled, so it
// measures the window as it is then; if it returns nullopt, that crop is skipped.
struct Crop {
  std::string name;
  std::function<std::optional<PixelRect>()> where;
  int scale = 2;
};

// Runs scenes on one window under a file-name prefix. Each scene goes through reset, setup,
// settle, input, settle, and then a single capture that all its crops are cut from.
class Session {
 public:
  Session(RealWindow& window, std::string prefix) : w_(window), prefix_(std::move(prefix)) {}

  // Puts the window back to the Detalhes page of the root, nothing open.
  void reset() {
    // Parks the pointer in the top-left corner so that hover left over from the previous scene's
    // input does not carry over.
    w_.move(5, 5);
    w_.on_gui([](AppState& s, Toolkit&) {
      // Closes every open popup before the state below is overwritten.
      if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
      s.file_menu = 255;
      s.show_first_steps = false;
      s.ribbon_tab = 0;
      s.view = ViewTab::Detalhes;
      s.current = 0;
      s.current_mode = 0;
      s.selection.clear();
      s.unit = SizeUnit::Auto;
      s.metric = SizeMetric::Alocado;
      s.detail_sort = ListSort{kDescending, ListColumn::Alocado};
    });
    // reset() sets only the fields above. Preferences and dialogs changed by a scene stay in place
    // until the caller restores them, as run() does after some scenes.
    settle();
  }

  void settle() {
    // Runs four empty GUI callbacks before waiting. The accessibility test notes that a view is
    // drawn only from the frame after the one that chose it, so a change needs a few more frames
    // to show in the layout.
    for (int i = 0; i < 4; ++i) w_.on_gui([](AppState&, Toolkit&) {});
    w_.settle(Ms(300), Ms(5000));
  }

  void scene(const std::string& name, const std::function<void(AppState&, Toolkit&)>& setup,
             const std::function<void()>& input, const std::vector<Crop>& crops) {
    // Skips the scene entirely, without even a reset, when a filter is given and does not name it.
    if (!g_only.empty() && !g_only.contains(name)) return;
    reset();
    // A null setup or input is allowed; that step is simply skipped.
    if (setup) w_.on_gui(setup);
    settle();
    if (input) input();
    settle();
    // One capture per scene. Every crop below is cut from this same image, so the crops always
    // match the full picture.
    const RgbaImage image = w_.pixels();
    write_png(image, prefix_ + "-" + name);
    for (const Crop& c : crops)
      if (auto r = c.where()) write_png(crop(image, *r, c.scale), prefix_ + "-" + name + "-" + c.name);
    // Prints each finished scene and flushes, so progress appears at once even when stdout is a
    // pipe.
    std::printf("%s-%s\n", prefix_.c_str(), name.c_str());
    std::fflush(stdout);
  }

  std::optional<PixelRect> rect(std::string_view part) { return w_.window_rect(part); }

  RealWindow& w_;
  std::string prefix_;
};

// Uses the integer centre of the rectangle. Button 1 is the default; the context-menu scenes pass
// 3.
void click_centre(RealWindow& w, const PixelRect& r, int button = 1) {
  w.click((r.left + r.right) / 2, (r.top + r.bottom) / 2, button);
}

// Opens a fresh window on `disk`'s "raiz" folder at one size and theme and then runs every scene
// in it. `scratch` holds the window's own files for this run only.
void run(int width, int height, bool dark, const TempTree& disk) {
  TempTree scratch;
  RealWindow::Options options;
  options.line.path = disk.path("raiz");
  options.line.dark_switch = dark;
  // Exactly one of the two theme switches is set.
  options.line.light_switch = !dark;
  options.line.no_elevation = true;
  options.width = width;
  options.height = height;
  RealWindow w(scratch, options);
  // When the window or its scan fails, this run is abandoned with a message and main goes on to
  // the next size and theme.
  if (!w.ok() || !w.wait_for_scan()) {
    std::fprintf(stderr, "the window did not come up: %s\n", w.failure().c_str());
    return;
  }
  // The prefix is size and theme, for example "1600-escuro" or "820-claro".
  Session s(w, std::to_string(width) + "-" + (dark ? "escuro" : "claro"));
  auto page = [&] { return s.rect("##pagina"); };
  // Widens each side by dx and dy and passes nullopt through. With 8, 8, {10, 20, 110, 220}
  // becomes {2, 12, 118, 228}.
  auto grow = [](std::optional<PixelRect> r, int dx, int dy) -> std::optional<PixelRect> {
    if (r) r = PixelRect{r->left - dx, r->top - dy, r->right + dx, r->bottom + dy};
    return r;
  };

  // 1, 2: the ribbon's separator, the tab row and the list header.
  s.scene("janela", nullptr, nullptr,
          {{"separador",
            [&]() -> std::optional<PixelRect> {
              auto b = s.rect("##faixa");
              if (!b) return b;
              // A strip 16 pixels tall, 6 above the ribbon's bottom edge and 10 below it, from x 0
              // to 160, enlarged 8 times.
              return PixelRect{0, b->bottom - 6, 160, b->bottom + 10};
            },
            8},
           {"abas",
            [&]() -> std::optional<PixelRect> {
              auto b = s.rect("##abas");
              if (!b) return b;
              // Limited to the window width, although both sizes here, 1600 and 820, exceed 760.
              return PixelRect{0, 0, std::min(width, 760), b->bottom + 4};
            },
            2},
           {"cabecalho",
            [&]() -> std::optional<PixelRect> {
              auto p = page();
              if (!p) return p;
              // The first 80 pixels of the page, at most 780 wide.
              return PixelRect{p->left, p->top, std::min(p->right, p->left + 780), p->top + 80};
            },
            2}});

  // 4: the Expandir menus of tab 0 and tab 3, opened by a click.
  for (uint8_t tab : {uint8_t{0}, uint8_t{3}}) {
    s.scene(
        tab == 0 ? "expandir-inicio" : "expandir-visualizar", [tab](AppState& st, Toolkit&) { st.ribbon_tab = tab; },
        [&] {
          // If the control is not found, nothing is clicked and the scene is still captured.
          if (auto r = ribbon_control_rect(w, "Expandir")) click_centre(w, *r);
        },
        {{"menu",
          [&]() -> std::optional<PixelRect> {
            auto b = s.rect("##faixa");
            if (!b) return b;
            // A 600-wide area aligned to the right edge, clamped to x 0; at a width of 820 it
            // starts at 220.
            return PixelRect{std::max(0, width - 600), b->top, width, b->bottom + 190};
          },
          2}});
  }
  // 6: Aumentar and Diminuir.
  s.scene("zoom", [](AppState& st, Toolkit&) { st.ribbon_tab = 3; }, nullptr,
          {{"icones",
            [&]() -> std::optional<PixelRect> {
              auto a = ribbon_control_rect(w, "Aumentar");
              auto d = ribbon_control_rect(w, "Diminuir");
              if (!a || !d) return std::nullopt;
              // The crop spans from the Aumentar icon to the Diminuir icon, with 4 pixels to each
              // side and 20 pixels below.
              return PixelRect{a->left - 4, a->top, d->right + 4, a->bottom + 20};
            },
            4}});

  // 3: the file page after a click on "Opções", the first steps after a
  // press on a task let go elsewhere.
  s.scene(
      "menu-arquivo", [](AppState& st, Toolkit&) { st.file_menu = 0; },
      [&] {
        if (auto col = s.rect("##arquivo-coluna")) {
          // The pause lets the click be handled before the pointer leaves for the far corner.
          // Parking the pointer there keeps hover highlights off the file page.
          w.click(col->left + 80, col->top + 291 + 18);
          std::this_thread::sleep_for(Ms(200));
        }
        w.move(width - 5, height - 5);
      },
      {{"menu", [&]() -> std::optional<PixelRect> { return grow(s.rect("##arquivo-coluna"), 8, 8); }, 2}});
  s.scene(
      "primeiros-passos", [](AppState& st, Toolkit&) { st.show_first_steps = true; },
      [&] {
        auto wnd = s.rect("##janela-primeiros-passos");
        if (!wnd) return;
        // Presses inside the first-steps window, drags 90 pixels up while holding, and releases
        // there. The pauses keep each X event separate.
        w.move(wnd->left + 120, wnd->top + 100);
        std::this_thread::sleep_for(Ms(80));
        w.button(1, true);
        std::this_thread::sleep_for(Ms(80));
        w.move(wnd->left + 120, wnd->top + 10);
        std::this_thread::sleep_for(Ms(80));
        w.button(1, false);
      },
      {});

  // 5: the target bar's drop-down, the pointer at the right end of an entry.
  s.scene(
      "alvo-menu",
      [](AppState& st, Toolkit&) {
        // Gives the drop-down two recent entries to list.
        st.store.recent = {"/usr/share/doc", "/tmp"};
      },
      [&] {
        auto bar = s.rect("##alvo");
        if (!bar) return;
        // Measures the label with the window's own font on the GUI side, so the click follows the
        // theme and font actually drawn.
        const auto label = w.read<float>([](AppState&, Toolkit&) { return ImGui::CalcTextSize("Alvo da análise:").x; });
        // Adds the label's measured width to fixed offsets from the bar's left edge. A label 120
        // wide puts the click at bar.left + 327.
        const int x = bar->left + static_cast<int>(*label) + 4 + 190 + 4 + 9;
        w.click(x, (bar->top + bar->bottom) / 2);
        std::this_thread::sleep_for(Ms(100));
        w.move(x + 230, bar->bottom + 14);
      },
      {{"menu",
        [&]() -> std::optional<PixelRect> {
          auto bar = s.rect("##alvo");
          if (!bar) return bar;
          return PixelRect{bar->left, bar->top, std::min(width, bar->left + 620), bar->bottom + 150};
        },
        2}});

  // 7: the folder tree's context menu next to the list's.
  auto tree_menu_crop = Crop{"arvore",
                             [&]() -> std::optional<PixelRect> {
                               auto t = s.rect("##arvore-linhas");
                               if (!t) return t;
                               // Goes 60 pixels past the tree's right edge so the menu beside it
                               // shows, and covers at most 240 pixels of height.
                               return PixelRect{t->left, t->top, t->right + 60, std::min(t->bottom, t->top + 240)};
                             },
                             2};
  s.scene("arvore-menu", nullptr,
          [&] {
            // Button 3 opens the context menu.
            if (auto t = s.rect("##arvore-linhas")) w.click(t->left + 200, t->top + 22 + 11, 3);
          },
          {tree_menu_crop});
  s.scene("lista-menu", nullptr,
          [&] {
            if (auto t = s.rect("detalhes_")) w.click(t->left + 60, t->top + 24 + 11, 3);
          },
          {{"lista",
            [&]() -> std::optional<PixelRect> {
              auto t = s.rect("detalhes_");
              if (!t) return t;
              return PixelRect{t->left, t->top, std::min(t->right, t->left + 420), std::min(t->bottom, t->top + 240)};
            },
            2}});

  // 8: a long comparison scrolled to its end, the pointer over a row.
  s.scene(
      "comparacao",
      [](AppState& st, Toolkit&) {
        Comparison c;
        c.saved_file = "/tmp/antes.trwk";
        c.heading = "Comparação com /tmp/antes.trwk";
        // A root with an empty name. Each of the 3000 rows hangs under its own "pasta-N/sub" pair,
        // so the page is long enough to need scrolling.
        const uint32_t root = c.rows.add_folder(ComparisonRows::kNoFolder, "");
        for (int i = 0; i < 3000; ++i) {
          const uint32_t sub = c.rows.add_folder(c.rows.add_folder(root, "pasta-" + std::to_string(10000 + i)), "sub");
          // Gives each row before and after sizes and counts. For i = 4 that is 4000 → 6007 and 4
          // → 8; for i = 3, where i % 3 is 0, it is 3000 → 4500 and 3 → 6.
          c.rows.add_row(ComparisonRow{sub, uint64_t(i) * 1000, uint64_t(i) * 1500 + (i % 3 == 0 ? 0 : 7), uint64_t(i),
                                       uint64_t(i + i % 5)});
        }
        st.comparison = std::move(c);
        st.view = ViewTab::Comparacao;
      },
      [&] {
        w.on_gui([](AppState&, Toolkit&) {
          // Matches the comparison window by substring because the window's full name contains
          // more than "comparacao_". A scroll of 1e9 is clamped by Dear ImGui to the largest
          // scroll, which is the end of the list.
          for (ImGuiWindow* win : ImGui::GetCurrentContext()->Windows)
            if (std::string_view(win->Name).find("comparacao_") != std::string_view::npos) ImGui::SetScrollY(win, 1e9f);
        });
        if (auto p = page()) w.move(p->left + 200, p->top + 200);
      },
      {{"pagina", page, 1}});

  // 9: Histórico with records, and empty.
  s.scene("historico",
          [](AppState& st, Toolkit&) {
            std::vector<HistoryRecord> rows;
            // Six records spaced 86400 × 9 seconds apart, with both sizes and the count growing
            // with each record.
            for (int i = 0; i < 6; ++i)
              rows.push_back(HistoryRecord{1700000000 + i * 86400 * 9, uint64_t(1000000000) + uint64_t(i) * 350000000,
                                           uint64_t(1100000000) + uint64_t(i) * 360000000, uint64_t(12000 + i * 800)});
            st.history.rows = std::move(rows);
            st.view = ViewTab::Historico;
          },
          nullptr, {{"pagina", page, 1}});
  s.scene("historico-vazio",
          [](AppState& st, Toolkit&) {
            st.history.rows = std::vector<HistoryRecord>{};
            st.view = ViewTab::Historico;
          },
          nullptr, {{"pagina", page, 1}});

  // 10: long age bands; the statistics tables.
  s.scene("idade",
          [](AppState& st, Toolkit& t) {
            st.prefs.idade_faixas = {0, 12345, 45678, 99999};
            // Pushes the changed preference into the display state; changing prefs alone does not
            // update it.
            apply_display_preferences(st, t);
            st.view = ViewTab::Idade;
          },
          nullptr, {{"pagina", page, 1}});
  s.scene("extensoes", [](AppState& st, Toolkit&) { st.view = ViewTab::Extensoes; }, nullptr, {{"pagina", page, 1}});
  s.scene(
      "extensoes-arrastada", [](AppState& st, Toolkit&) { st.view = ViewTab::Extensoes; },
      [&] {
        // The first column's right edge, where the table helper drags it.
        const auto edge = w.read<ImVec2>([](AppState&, Toolkit&) {
          const ImGuiTable* t = tarnwick::testing::table_drawn_with(6);
          return t ? ImVec2(t->Columns[0].MaxX, t->OuterRect.Min.y + 12) : ImVec2(-1, -1);
        });
        // Reads -1 when no table was found, and the drag is then skipped.
        if (edge && edge->x >= 0) drag(w, static_cast<int>(edge->x), static_cast<int>(edge->y), 500);
      },
      {{"pagina", page, 1}});

  // 11: sorted by narrow columns, dates with seconds.
  for (auto [name, column] :
       {std::pair{"ordem-pastas", ListColumn::Pastas}, std::pair{"ordem-arquivos", ListColumn::Arquivos},
        std::pair{"ordem-data", ListColumn::Modificado}}) {
    s.scene(name,
            [column](AppState& st, Toolkit& t) {
              // The three scenes differ only in the sort column; all of them show dates with
              // seconds.
              st.detail_sort = ListSort{kDescending, column};
              st.prefs.formato_data = DateFormat::Segundos;
              apply_display_preferences(st, t);
            },
            nullptr, {{"pagina", page, 1}});
  }
  // Restores the date format and age bands, because reset() leaves preferences untouched and later
  // scenes would otherwise inherit these.
  w.on_gui([](AppState& st, Toolkit& t) {
    st.prefs.formato_data = DateFormat::Data;
    st.prefs.idade_faixas = default_age_bands();
    apply_display_preferences(st, t);
  });

  // 12: a selected folder row in the tree, with its bar.
  s.scene("arvore-selecao",
          [](AppState& st, Toolkit&) {
            // Holds the tree's read lock while it looks up "Documentos" under node 0. If the
            // folder is missing, current becomes kNoNode.
            const auto locked = st.analysis->tree->read();
            st.current = child_named(*locked, 0, "Documentos");
          },
          nullptr, {tree_menu_crop});

  // The same with the blue and the grey bars, as pale as the selection.
  for (TreeBarColor colour : {TreeBarColor::Azul, TreeBarColor::Cinza}) {
    s.scene(colour == TreeBarColor::Azul ? "arvore-selecao-azul" : "arvore-selecao-cinza",
            [colour](AppState& st, Toolkit&) {
              const auto locked = st.analysis->tree->read();
              st.current = child_named(*locked, 0, "Documentos");
              st.prefs.arvore_cor = colour;
            },
            nullptr, {tree_menu_crop});
  }
  // Restores the bar colour so later scenes keep the theme colour.
  w.on_gui([](AppState& st, Toolkit&) { st.prefs.arvore_cor = TreeBarColor::Tema; });

  // 13: a folder of three rows.
  s.scene("tres-linhas",
          [](AppState& st, Toolkit&) {
            const auto locked = st.analysis->tree->read();
            st.current = child_named(*locked, 0, "tres");
          },
          nullptr, {{"pagina", page, 1}});

  // Fields and check boxes (outlined on the light theme), buttons without.
  s.scene("opcoes", [](AppState& st, Toolkit&) { st.options_dialog = open_options_dialog(st.prefs, 0); }, nullptr, {});
  // Closes the dialog here because reset() does not.
  w.on_gui([](AppState& st, Toolkit&) { st.options_dialog.reset(); });
  s.scene("buscar", [](AppState& st, Toolkit&) { st.view = ViewTab::Buscar; }, nullptr, {{"pagina", page, 1}});

  // Paths cut to their room: Buscar's Pasta column, the copies of one file
  // in Duplicados, with the status bar; the treemap's hint line.
  auto status = [&] { return s.rect("##status"); };
  s.scene("buscar-resultados",
          [](AppState& st, Toolkit&) {
            st.view = ViewTab::Buscar;
            // An empty query with rerun set.
            st.find.query.text.clear();
            st.find.rerun = true;
          },
          nullptr, {{"pagina", page, 1}, {"status", status, 2}});
  s.scene(
      "duplicados",
      [](AppState& st, Toolkit&) {
        st.view = ViewTab::Duplicados;
        // Starts the search with the tree under its read lock. The input step then waits for a
        // result with no Duplicates job left running before the capture.
        start_duplicates_search(st, *st.analysis->tree->read());
      },
      [&] { w.eventually([](AppState& st) { return st.duplicates.result && !st.jobs.running(JobKind::Duplicates); }); },
      {{"pagina", page, 1}, {"status", status, 2}});
  s.scene("mapa",
          [](AppState& st, Toolkit&) {
            st.view = ViewTab::Grafico;
            st.prefs.grafico = ChartKind::Mapa;
            // More fields than the smallest window's status bar holds.
            st.selection.insert(0);
            // Takes the tree's write lock just long enough to set the count.
            st.analysis->tree->write()->set_error_count(3);
          },
          nullptr, {{"pagina", page, 1}, {"status", status, 2}});

  // The KB unit in the tree and the list.
  s.scene(
      "kb",
      [](AppState& st, Toolkit&) {
        st.unit = SizeUnit::KB;
        st.metric = SizeMetric::Tamanho;
      },
      nullptr,
      {{"arvore", [&]() -> std::optional<PixelRect> { return s.rect("##arvore-linhas"); }, 1}, {"pagina", page, 1}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    // With no output folder, prints the usage and exits with status 2.
    std::fprintf(stderr, "looks_shots OUTDIR [SCENE...]\n");
    return 2;
  }
  g_out = argv[1];
  for (int i = 2; i < argc; ++i) g_only.insert(argv[i]);
  TempTree disk;
  // Builds one tree that all four runs analyse; the long names test how paths are cut to fit.
  disk.file_of_size("raiz/Documentos/relatorio-anual-com-um-nome-bem-comprido.pdf", 420000);
  disk.file_of_size("raiz/Documentos/planilha.xlsx", 90000);
  disk.file_of_size("raiz/Documentos/notas.txt", 3000);
  disk.file_of_size("raiz/Fotos de viagem com um nome muito comprido/IMG_0001.jpg", 2600000);
  disk.file_of_size("raiz/Fotos de viagem com um nome muito comprido/IMG_0002.jpg", 2400000);
  // Two copies of one photo, far down folders with long names.
  for (const char* month : {"março", "abril"})
    disk.file_of_size(std::string("raiz/Documentos/Análise Disco/Cópia de segurança de ") + month +
                          "/fotos da viagem/foto-da-viagem.jpg",
                      777777, 'f');
  disk.file_of_size("raiz/tres/a.txt", 1200);
  disk.file_of_size("raiz/tres/b.log", 5400);
  disk.file_of_size("raiz/tres/sub/c.bin", 77000);
  const char* extensions[] = {"mp3", "mkv", "iso", "tar", "gz",  "zip", "png", "svg", "html",     "css", "js",  "json",
                              "cpp", "h",   "py",  "md",  "csv", "db",  "log", "deb", "so.1.2.3", "pyc", "wav", "flac"};
  int n = 0;
  for (const char* ext : extensions) {
    // Sizes grow with the index: the first extension gets 4700 bytes and the 24th gets 89800.
    disk.file_of_size("raiz/varios/arquivo-" + std::to_string(n) + "." + ext, 1000 + 3700 * (n + 1));
    ++n;
  }
  // Large sizes without the bytes: sparse files.
  for (auto [name, size] : {std::pair{"raiz/imagens/disco-inteiro.img", 53687091200ull},
                            std::pair{"raiz/imagens/particao.img", 7516192768ull}}) {
    const std::string p = disk.file(name);
    // Extends the empty file to the full size without writing data. If it fails, the error is
    // printed and the run continues.
    if (::truncate(p.c_str(), static_cast<off_t>(size)) != 0) std::perror("truncate");
  }
  // Four runs in this order: 1600 dark, 1600 light, 820 dark, 820 light.
  for (auto [w, h] : {std::pair{1600, 900}, std::pair{820, 520}})
    for (bool dark : {true, false}) run(w, h, dark, disk);
  return 0;
}
