// The windows over the main window as a user meets them in the real window:
// drawn whole without further input, nothing behind them reacting to the
// pointer, their drop-down lists above them, the options page list staying
// put under the pointer, and one Esc in a text field closing the dialog.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <X11/keysym.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>

#include "support/chooser_on_screen.h"
#include "support/real_window.h"
#include "support/window_probes.h"
#include "ui/commands/commands_files.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/ui_support.h"

// Last: Xlib, which GDK's X11 header brings, defines macros such as None.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace tarnwick {
namespace {

using testing::ChooserOnScreen;
using testing::PixelRect;
using testing::RealWindow;
using testing::TempTree;
using Ms = std::chrono::milliseconds;


// Pixels of `rgb` (each channel within 2) in the picture.
size_t count_colour(const RgbaImage& image, uint32_t rgb) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const int r = image.pixels[i], g = image.pixels[i + 1], b = image.pixels[i + 2];
    if (std::abs(r - int(rgb >> 16 & 0xFF)) <= 2 && std::abs(g - int(rgb >> 8 & 0xFF)) <= 2 &&
        std::abs(b - int(rgb & 0xFF)) <= 2)
      ++n;
  }
  return n;
}

// The fill of the accent buttons ("OK"), at rest and while it shows the
// keyboard focus (the message box's "OK" comes up with it): nothing else in
// the window has either undimmed while a window is up.
constexpr uint32_t kAccent = 0xFFB02E;
constexpr uint32_t kAccentFocused = 0xFFBE50;
size_t count_accent(const RgbaImage& image) {
  return count_colour(image, kAccent) + count_colour(image, kAccentFocused);
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the window drew of one of the windows over it, frame by frame, as
// recorded from the frames it drew by itself.
struct DrawnWindow {
  bool drawn = false;  // in the last frame: shown (not hidden)
  PixelRect rect;      // where, in the last frame it was shown
  std::string shown;   // the notice's title in the last frame it was shown
  // Titles shown in a frame whose size did not fit what the frame put in it
  // (a window drawn at the size of what it showed before).
  std::vector<std::string> misfits;
  uint64_t frames = 0;
};

// Records `name` (a toolkit window) after every frame's update.
void record(DrawnWindow& out, ImGuiWindow* w, const AppState& s) {
  ++out.frames;
  out.drawn = w && w->Active && !w->Hidden;
  if (!out.drawn) return;
  out.rect = PixelRect{int(w->Pos.x), int(w->Pos.y), int(w->Pos.x + w->Size.x), int(w->Pos.y + w->Size.y)};
  out.shown = s.notice ? s.notice->title : std::string();
  // The contents this frame put in, against those the size was made for.
  const ImVec2 content(std::floor(std::max(w->DC.CursorMaxPos.x, w->DC.IdealMaxPos.x) - w->DC.CursorStartPos.x),
                       std::floor(std::max(w->DC.CursorMaxPos.y, w->DC.IdealMaxPos.y) - w->DC.CursorStartPos.y));
  if (std::abs(content.x - w->ContentSizeIdeal.x) > 1 || std::abs(content.y - w->ContentSizeIdeal.y) > 1)
    out.misfits.push_back(out.shown);
}

class DialogWindowTest : public ::testing::Test {
 protected:
  TempTree disk;
  TempTree scratch;
  std::unique_ptr<RealWindow> window;

  // The window, analysing `folder` of `disk` (none: nothing).
  void start(const char* folder = nullptr) {
    RealWindow::Options options;
    if (folder) options.line.path = disk.path(folder);
    window = std::make_unique<RealWindow>(scratch, options);
    ASSERT_TRUE(window->ok()) << window->failure();
    if (folder) {
      ASSERT_TRUE(window->wait_for_scan());
    }
    ASSERT_TRUE(window->settle());
  }
  // The window with nothing analysed, the first steps closed if they came up.
  void start_past_the_first_steps() {
    start();
    if (*window->read<bool>([](AppState& s, Toolkit&) { return s.show_first_steps; })) {
      key(XK_Escape);
      ASSERT_TRUE(window->eventually([](AppState& s) { return !s.show_first_steps; }));
    }
  }
  std::string prefs_file() const { return scratch.path("janela-real/appdata/Tarnwick/preferencias.txt"); }

  // Sends input and waits until the window has drawn what it caused.
  void act(const std::function<void()>& input, Ms quiet = Ms(150)) { testing::act(*window, input, quiet); }
  void click(const PixelRect& r) { testing::click_middle(*window, r); }
  void key(unsigned long keysym) {
    act([&] { window->key(keysym); });
  }

  // Opens the drop-down list `combo` with a click, keeps a picture of it
  // (named `picture`), and clicks its entry `pick` of `entries`. False when
  // the list did not show or stayed open.
  bool pick_from_list(const PixelRect& combo, int entries, int pick, const std::string& picture) {
    click(combo);
    // A list is measured, unseen, in the frame it opens.
    std::optional<PixelRect> list;
    for (int i = 0; i < 10 && !list; ++i) list = window->window_rect("##Combo_");
    if (!list) {
      ADD_FAILURE() << "the list did not open";
      return false;
    }
    RealWindow::keep_picture(window->pixels(), picture);
    // The entries share the list's height: the middle of entry `pick`.
    const auto entry = window->read<float>([&](AppState&, Toolkit&) {
      ImGuiWindow* w = ImGui::FindWindowByName("##Combo_00");
      if (!w) return -1.0f;
      const ImGuiStyle& style = ImGui::GetStyle();
      const float row = (w->ContentSize.y + style.ItemSpacing.y) / float(entries);
      return style.WindowPadding.y + row * float(pick) + (row - style.ItemSpacing.y) / 2;
    });
    if (!entry || *entry <= 0) return false;
    click(PixelRect{list->left + 20, list->top + int(*entry), list->left + 40, list->top + int(*entry) + 1});
    bool open = true;
    for (int i = 0; i < 10 && open; ++i) open = window->window_rect("##Combo_").has_value();
    if (open) {
      ADD_FAILURE() << "the list stayed open";
      return false;
    }
    return true;
  }

  // Opens the options dialog at `page` and waits until it is drawn.
  PixelRect open_options(uint8_t page) {
    EXPECT_TRUE(
        window->on_gui([page](AppState& s, Toolkit&) { s.options_dialog = open_options_dialog(s.prefs, page); }));
    const PixelRect r = drawn("##janela-opcoes");
    // Once drawn, an idle dialog asks for no more frames.
    EXPECT_TRUE(window->settle()) << "the open dialog keeps asking for frames";
    return r;
  }
  // The rectangle of a window once it is drawn (frames are asked for).
  PixelRect drawn(std::string_view name) {
    for (int i = 0; i < 50; ++i) {
      if (auto r = window->window_rect(name)) return *r;
      std::this_thread::sleep_for(Ms(20));
    }
    ADD_FAILURE() << "the window " << name << " was never drawn";
    return {};
  }
  template <class T>
  T dialog_value(T (*get)(const OptionsDialogState&)) {
    auto v = window->read<T>([get](AppState& s, Toolkit&) { return s.options_dialog ? get(*s.options_dialog) : T{}; });
    return v ? *v : T{};
  }
  bool dialog_open() {
    auto v = window->read<bool>([](AppState& s, Toolkit&) { return s.options_dialog.has_value(); });
    return v && *v;
  }
  // An item of the options page column, scrolled into view with the wheel.
  PixelRect page_item(const char* page_window, const char* label) {
    const PixelRect column = drawn(page_window);
    for (int i = 0; i < 30; ++i) {
      const auto r = window->item_rect(page_window, label);
      if (!r) break;
      if (inside(column, *r)) return *r;
      act([&] { window->scroll(mid_x(column), mid_y(column), r->top < column.top ? -2 : 2); });
    }
    ADD_FAILURE() << label << " not found in view in " << page_window;
    return {};
  }
};

// A window that a job result opens, with no input after the key that
// started the job, is drawn whole by the frames the window asks for itself;
// the next notice of the queue, longer than the first, is never drawn at
// the first one's size.
TEST_F(DialogWindowTest, NoticeOfAJobIsDrawnWholeWithoutInput) {
  disk.file_of_size("pasta/sub/a.bin", 5000);
  start("pasta");
  // The pointer rests away from the box, over the dimmed area to come.
  act([&] { window->move(30, 300); });

  DrawnWindow box;
  bool notice = false;
  window->every_frame([&](AppState& s, Toolkit&) {
    record(box, ImGui::FindWindowByName("##janela-mensagem"), s);
    notice = s.notice.has_value();
  });
  disk.remove("pasta");
  window->key(XK_r, testing::kCtrl);
  ASSERT_TRUE(window->wait_until([&] { return notice; }, Ms(20000))) << "no notice after Ctrl+R";
  // No frame is asked for: only those the window draws by itself show it.
  EXPECT_TRUE(window->wait_until([&] { return box.drawn; }, Ms(20000)))
      << "without input the box is never drawn (" << box.frames << " frames)";
  ASSERT_TRUE(window->shown());
  const RgbaImage image = window->pixels();
  window->every_frame({});
  RealWindow::keep_picture(image, "aviso-sem-entrada");
  EXPECT_TRUE(box.drawn) << "the box was drawn, then hidden (" << box.frames << " frames)";
  EXPECT_EQ(box.shown, "A pasta analisada não existe mais");
  EXPECT_GT(count_accent(image), 1500u) << "no OK button on the screen";
  EXPECT_TRUE(box.misfits.empty()) << box.misfits.front();
  EXPECT_TRUE(window->settle()) << "the box keeps asking for frames";
  // The size it was left at is its size.
  const auto settled = window->window_rect("##janela-mensagem");
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->width(), box.rect.width());
  EXPECT_EQ(settled->height(), box.rect.height());

  // A long notice waits behind a short one; OK on the short one.
  DrawnWindow next;
  window->on_gui([](AppState& s, Toolkit&) {
    s.notice = Notice{"Curto", "Uma linha."};
    std::string text;
    for (int i = 0; i < 12; ++i) text += "Linha " + std::to_string(i) + " de um aviso longo que ocupa várias linhas.\n";
    s.notice_queue.push_back(Notice{"Longo", text});
  });
  drawn("##janela-mensagem");
  ASSERT_TRUE(window->settle());
  window->every_frame([&](AppState& s, Toolkit&) { record(next, ImGui::FindWindowByName("##janela-mensagem"), s); });
  window->key(XK_Return);
  (void)window->wait_until([&] { return next.drawn && next.shown == "Longo"; }, Ms(20000));
  ASSERT_TRUE(window->shown());
  const RgbaImage long_image = window->pixels();
  window->every_frame({});
  RealWindow::keep_picture(long_image, "aviso-longo");
  EXPECT_TRUE(next.drawn);
  EXPECT_EQ(next.shown, "Longo");
  EXPECT_TRUE(next.misfits.empty()) << "drawn at another size while showing " << next.misfits.front();
  EXPECT_GT(next.rect.height(), box.rect.height());
}

// A path list whose one line is the whole megabyte, imported in the real
// window: the notice comes up quoting the line cut short, and the window
// goes on.
TEST_F(DialogWindowTest, APathListOfOneLongLineShowsItsNoticeAndTheWindowGoesOn) {
  start();
  testing::FakeFileDialogs dialogs;
  dialogs.choose(scratch.file("lista.txt", "/" + std::string(kPathListLimit - 2, 'a') + "\n"));
  FileDialogs* own = nullptr;
  ASSERT_TRUE(window->on_gui([&](AppState& s, Toolkit& t) {
    own = t.file_dialogs;
    t.file_dialogs = &dialogs;
    execute_command(s, t, ImportPathList{});
  }));
  ASSERT_TRUE(window->eventually([](AppState& s) { return s.notice.has_value(); })) << "no notice";
  drawn("##janela-mensagem");
  EXPECT_TRUE(window->settle());
  RealWindow::keep_picture(window->pixels(), "aviso-linha-longa");
  const auto text = window->read<std::string>([&](AppState& s, Toolkit& t) {
    t.file_dialogs = own;
    return s.notice ? s.notice->text : std::string();
  });
  ASSERT_TRUE(text) << "the window no longer answers";
  EXPECT_NE(text->find("Linha 1: /" + std::string(199, 'a') + "… ("), std::string::npos) << text->substr(0, 400);
  key(XK_Return);
  EXPECT_TRUE(window->eventually([](AppState& s) { return !s.notice; })) << "Enter did not close the box";
}

// A double click on the options dialog where the drives list lies under it
// starts nothing, and hovering there shows nothing of the list.
TEST_F(DialogWindowTest, DoubleClickOnTheDialogDoesNotReachTheDrivesList) {
  disk.file_of_size("pasta/a.bin", 5000);
  start("pasta");
  const PixelRect dialog = open_options(0);
  window->on_gui([](AppState& s, Toolkit&) { s.options_dialog.reset(); });
  ASSERT_TRUE(window->settle());

  // A point of the first drive's row that the dialog covers: the row shows
  // its hint there while nothing covers it.
  const PixelRect drives = drawn("/unidades_");
  const int x = std::max(drives.left, dialog.left) + 20;
  ASSERT_TRUE(inside(dialog, x, drives.top + 2) || inside(dialog, x, drives.bottom - 2))
      << "the dialog covers no drive";
  std::optional<int> y;
  for (int at = drives.top + 4; at < drives.bottom && !y; at += 4) {
    if (!inside(dialog, x, at)) continue;
    act([&] { window->move(x, at); });
    if (window->window_rect("##Tooltip")) y = at;
  }
  ASSERT_TRUE(y) << "no drive row under the dialog";
  act([&] { window->move(x, drives.top - 200); });

  const auto before = window->read<std::vector<std::string>>([](AppState& s, Toolkit&) { return s.roots; });
  open_options(0);
  act([&] { window->move(x, *y); });
  RealWindow::keep_picture(window->pixels(), "opcoes-sobre-unidades");
  EXPECT_FALSE(window->window_rect("##Tooltip")) << "the drives list under the dialog shows its hint";
  act([&] { window->double_click(x, *y); }, Ms(300));
  const auto after = window->read<std::vector<std::string>>([](AppState& s, Toolkit&) { return s.roots; });
  ASSERT_TRUE(before && after);
  EXPECT_EQ(*after, *before) << "an analysis started under the dialog";
  EXPECT_TRUE(dialog_open());
}

// Each drop-down list of the Exibir page opens above the dialog and takes a
// choice; OK writes the choices to the preferences file.
TEST_F(DialogWindowTest, ExibirListsOpenAndTheirChoicesAreSaved) {
  start();
  open_options(0);
  struct Case {
    const char* id;
    int entries;
    int pick;
    const char* saved;
  };
  const Case cases[] = {
      {"##negrito_unidade", 2, 1, "negrito_unidade=mb"},
      {"##formato_data", 3, 2, "formato_data=segundos"},
      {"##formato_usuario", 2, 1, "formato_usuario=curto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const PixelRect combo = page_item("opcoes-pagina-exibir", c.id);
    EXPECT_TRUE(pick_from_list(combo, c.entries, c.pick, std::string("lista-aberta-") + (c.id + 2)));
  }
  EXPECT_TRUE(dialog_value<bool>([](const OptionsDialogState& d) { return d.prefs.negrito_unidade; }));
  EXPECT_EQ(dialog_value<int>([](const OptionsDialogState& d) { return int(d.prefs.formato_data); }), 2);
  EXPECT_TRUE(dialog_value<bool>([](const OptionsDialogState& d) { return d.prefs.formato_usuario; }));

  const auto ok = window->item_rect("##janela-opcoes", "OK");
  ASSERT_TRUE(ok);
  click(*ok);
  ASSERT_TRUE(window->eventually([](AppState& s) { return !s.options_dialog; })) << "OK did not close the dialog";
  const std::string saved = read_text(prefs_file());
  for (const Case& c : cases) EXPECT_NE(saved.find(c.saved), std::string::npos) << c.saved << " in\n" << saved;
}

// The other drop-down lists of the dialog and those of the main window's
// Buscar and Duplicados pages open above what holds them and take a choice.
TEST_F(DialogWindowTest, OtherListsOpenAndTakeAChoice) {
  disk.file_of_size("pasta/a.bin", 5000);
  start("pasta");
  struct Case {
    const char* name;
    std::function<void(AppState&)> open;
    const char* holder;  // the window that draws the list's box
    const char* id;
    int entries;
    int pick;
    std::function<int(const AppState&)> value;
    int picked;
  };
  const auto options_at = [](uint8_t page) {
    return [page](AppState& s) { s.options_dialog = open_options_dialog(s.prefs, page); };
  };
  const auto view = [](ViewTab tab) {
    return [tab](AppState& s) {
      s.options_dialog.reset();
      s.view = tab;
    };
  };
  const Case cases[] = {
      {"cor-das-barras", options_at(1), "opcoes-pagina-arvore", "##arvore_cor", 4, 2,
       [](const AppState& s) { return s.options_dialog ? int(s.options_dialog->prefs.arvore_cor) : -1; }, 2},
      {"formato-do-anexo", options_at(16), "opcoes-pagina-email", "##email_formato", 7, 6,
       [](const AppState& s) { return s.options_dialog ? int(s.options_dialog->prefs.email_formato) : -1; },
       int(ReportFormat::Xml)},
      {"tipo-da-busca", view(ViewTab::Buscar), "/##pagina_", "##tipo", 3, 1,
       [](const AppState& s) { return int(s.find.query.kind); }, 1},
      {"criterio-dos-duplicados", view(ViewTab::Duplicados), "/##pagina_", "##criterio", 4, 2,
       [](const AppState& s) { return int(s.duplicates.criterion); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(window->on_gui([&](AppState& s, Toolkit&) { c.open(s); }));
    drawn(c.holder);
    const PixelRect combo = page_item(c.holder, c.id);
    EXPECT_TRUE(pick_from_list(combo, c.entries, c.pick, std::string("lista-aberta-") + c.name));
    const auto value = window->read<int>([&](AppState& s, Toolkit&) { return c.value(s); });
    EXPECT_EQ(value, std::optional(c.picked));
  }
}

// Two clicks at one point of the page list pick the same page; a page the
// dialog opens at is scrolled into view.
TEST_F(DialogWindowTest, PageListStaysStillUnderThePointer) {
  start();
  open_options(17);
  const auto opened = window->read<float>([](AppState&, Toolkit&) {
    ImGuiWindow* w = ImGui::FindWindowByName("##janela-opcoes");
    for (ImGuiWindow* c : w ? w->DC.ChildWindows : ImVector<ImGuiWindow*>())
      if (std::string_view(c->Name).find("##opcoes-lista") != std::string_view::npos) return c->Scroll.y;
    return -1.0f;
  });
  ASSERT_TRUE(opened);
  EXPECT_GT(*opened, 0.0f) << "the page the dialog opened at was not scrolled into view";

  window->on_gui([](AppState& s, Toolkit&) { s.options_dialog = open_options_dialog(s.prefs, 0); });
  const PixelRect list = drawn("##opcoes-lista");
  const int x = list.left + 60, y = list.bottom - 40;
  uint8_t picked[2] = {};
  for (uint8_t& page : picked) {
    act([&] { window->click(x, y); }, Ms(200));
    page = dialog_value<uint8_t>([](const OptionsDialogState& d) { return d.page; });
    // Two single clicks, not a double click.
    std::this_thread::sleep_for(Ms(600));
  }
  RealWindow::keep_picture(window->pixels(), "lista-de-paginas");
  EXPECT_NE(picked[0], 0) << "the click picked no page";
  EXPECT_EQ(picked[1], picked[0]) << "the list moved under the pointer";
}

// Esc while the cost field is edited closes the dialog at once, as it does
// from anywhere in it: nothing is saved, neither what was typed nor the
// other change, and no field is left taking the typing.
TEST_F(DialogWindowTest, EscapeInAFieldClosesTheDialogUnsaved) {
  start();
  open_options(0);
  const PixelRect compact = page_item("opcoes-pagina-exibir", "Usar altura de linha compacta");
  act([&] { window->click(compact.left + 8, mid_y(compact)); });
  ASSERT_TRUE(
      window->eventually([](AppState& s) { return s.options_dialog && s.options_dialog->prefs.linha_compacta; }));

  const PixelRect cost = page_item("opcoes-pagina-exibir", "##custo");
  // Ctrl+click opens the field for typing (a double click would too, but a
  // busy machine can draw too few frames to tell its two clicks apart).
  act([&] {
    window->hold(testing::kCtrl, true);
    window->click(mid_x(cost), mid_y(cost));
    window->hold(testing::kCtrl, false);
  });
  const auto typing = window->read<bool>([](AppState&, Toolkit&) { return ImGui::GetIO().WantTextInput; });
  ASSERT_EQ(typing, std::optional(true)) << "the field took no text";
  act([&] { window->type("7"); });
  RealWindow::keep_picture(window->pixels(), "custo-editado");
  key(XK_Escape);
  RealWindow::keep_picture(window->pixels(), "custo-depois-do-esc");
  EXPECT_FALSE(dialog_open()) << "one Esc in the field left the dialog open";
  const auto active = window->read<bool>([](AppState&, Toolkit&) { return ImGui::IsAnyItemActive(); });
  EXPECT_EQ(active, std::optional(false)) << "the field stayed active";
  EXPECT_EQ(window->read<double>([](AppState& s, Toolkit&) { return s.prefs.custo_por_gb; }), std::optional(0.0));
  EXPECT_EQ(read_text(prefs_file()).find("linha_compacta=sim"), std::string::npos);
}

// The desktop's file chooser (Ctrl+O) answered as a user answers it: with a
// click on "Cancelar", then with Esc once the chooser has the keyboard.
// Each time, the first click on the main window after the chooser closed
// acts: a click on the Gráfico tab shows that view.
TEST_F(DialogWindowTest, TheFirstClickAfterTheFileChooserActs) {
  disk.file_of_size("pasta/sub/a.bin", 5000);
  start("pasta");
  const auto central = window->window_rect("##central");
  ASSERT_TRUE(central);
  const int tab_x = central->left + 20, tab_y = central->top + 12;  // Gráfico, the first tab
  auto view_is = [&](ViewTab view) { return window->eventually([&](AppState& s) { return s.view == view; }, Ms(3000)); };
  // The place is right: a click there before any chooser shows the view.
  window->click(tab_x, tab_y);
  ASSERT_TRUE(view_is(ViewTab::Grafico));

  const testing::CloseThenReleaseFonts release_fonts(window);
  ChooserOnScreen chooser(GTK_RESPONSE_CANCEL);
  for (const bool by_mouse : {true, false}) {
    SCOPED_TRACE(by_mouse ? "Cancelar clicked" : "Esc");
    ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Detalhes; }));
    window->move(tab_x + 300, tab_y + 200);
    ASSERT_TRUE(window->settle());
    const uint64_t before = window->frames();
    window->key_unwaited(XK_o, testing::kCtrl);
    // The frame that opened the chooser ends once it has closed; an answer
    // that went unheard on a busy machine is given again, as a user would.
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
      if (attempt > 0 && !chooser.still_up(Ms(2000))) {
        closed = window->drawn_after(before + 1, Ms(30000));  // gone: the frame finishes
        break;
      }
      const auto place = chooser.wait(Ms(60000));
      ASSERT_TRUE(place) << "the chooser came up with its Cancelar button";
      if (attempt == 0) RealWindow::keep_picture(window->screen_pixels(), by_mouse ? "seletor-cancelar" : "seletor-esc");
      if (by_mouse) {
        window->move_on_screen(place->x, place->y);
        std::this_thread::sleep_for(Ms(100));
        window->button(1, true);
        std::this_thread::sleep_for(Ms(100));
        window->button(1, false);
      } else {
        window->focus(place->window);
        std::this_thread::sleep_for(Ms(100));
        window->key_unwaited(XK_Escape);
      }
      closed = window->drawn_after(before + 1, Ms(6000));
    }
    ASSERT_TRUE(closed) << "the chooser closed";
    chooser.forget();
    ASSERT_TRUE(window->settle());
    const auto after = window->read<ViewTab>([](AppState& s, Toolkit&) { return s.view; });
    ASSERT_EQ(after, ViewTab::Detalhes) << "the answer reached nothing behind the chooser";

    window->click(tab_x, tab_y);
    EXPECT_TRUE(view_is(ViewTab::Grafico)) << "the first click after the chooser";
    RealWindow::keep_picture(window->pixels(), by_mouse ? "apos-cancelar" : "apos-esc");
  }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// With no window manager, as here, the desktop's file chooser (Ctrl+O)
// takes the keyboard as it comes up: an Esc typed with no focus given to
// it closes it; once it has closed the main window has the keyboard again
// (F1 opens the help). A file deleted after the analysis, double-clicked
// to be shown in the file manager, is said to be gone.
TEST_F(DialogWindowTest, TheChooserTakesTheKeyboardAndAGoneItemIsSaidToBeGone) {
  disk.file_of_size("pasta/sub/a.bin", 5000);
  disk.file_of_size("pasta/apagado.txt", 100);
  start("pasta");
  const testing::CloseThenReleaseFonts release_fonts(window);
  ChooserOnScreen chooser(GTK_RESPONSE_CANCEL);

  // The pointer rests outside the main window: a key goes to the window
  // that has the keyboard, and to none when none has it.
  window->move_on_screen(1275, 1020);
  const uint64_t before = window->frames();
  window->key_unwaited(XK_o, testing::kCtrl);
  ASSERT_TRUE(chooser.wait(Ms(60000))) << "the chooser never came up";
  RealWindow::keep_picture(window->screen_pixels(), "seletor-com-teclado");
  window->key_unwaited(XK_Escape);
  bool gone = false;  // no tick of the watcher sees a chooser for a second
  for (int i = 0; i < 20 && !gone; ++i) gone = !chooser.still_up(Ms(1000));
  chooser.forget();
  ASSERT_TRUE(gone) << "Esc never reached the chooser";
  ASSERT_TRUE(window->drawn_after(before + 1, Ms(30000)));
  ASSERT_TRUE(window->settle());
  key(XK_F1);
  EXPECT_TRUE(window->eventually([](AppState& s) { return s.show_help; }, Ms(5000)))
      << "the keyboard did not come back to the main window";
  key(XK_Escape);
  ASSERT_TRUE(window->eventually([](AppState& s) { return !s.show_help; }));

  // Deleted after the analysis, then shown.
  const NodeId node = window
                          ->read<NodeId>([](AppState& s, Toolkit&) {
                            const auto tree = s.analysis->tree->read();
                            for (NodeId c : tree->children(0))
                              if (tree->name(c) == "apagado.txt") return c;
                            return kNoNode;
                          })
                          .value_or(kNoNode);
  ASSERT_NE(node, kNoNode);
  const auto row = testing::list_row_rect(*window, node);
  ASSERT_TRUE(row);
  disk.remove("pasta/apagado.txt");
  act([&] { window->double_click(mid_x(*row), mid_y(*row)); });
  ASSERT_TRUE(window->eventually([](AppState& s) { return s.notice.has_value(); }, Ms(20000))) << "nothing was said";
  const auto text = window->read<std::string>([](AppState& s, Toolkit&) { return s.notice->text; });
  EXPECT_EQ(text, "O item não existe mais. Ele estava em:\n" + disk.path("pasta/apagado.txt"));
  RealWindow::keep_picture(window->pixels(), "mostrar-item-apagado");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The folder chooser (Ctrl+O) opens in a folder, where a path typed from
// the keyboard and Enter are taken: in the home folder while no analysis
// is open, then in the folder of the open analysis. Each typed folder is
// analysed.
TEST_F(DialogWindowTest, TheFolderChooserOpensInAFolderThatTakesATypedPath) {
  disk.file_of_size("pasta/sub/a.bin", 5000);
  disk.file_of_size("outra/b.bin", 100);
  // The chooser completes a typed name that only one folder's name begins
  // with, "/" included (OneEnterChoosesAFolderNameTheChooserCompleted):
  // here each typed name begins two, and the path stays as typed.
  disk.dir("pasta-velha");
  disk.dir("outra-velha");
  ASSERT_NO_FATAL_FAILURE(start_past_the_first_steps());
  const testing::CloseThenReleaseFonts release_fonts(window);
  ChooserOnScreen chooser(GTK_RESPONSE_CANCEL);
  const struct {
    std::string opens_in, typed;
  } steps[] = {
      {scratch.path("janela-real/home"), disk.path("pasta")},
      {disk.path("pasta"), disk.path("outra")},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE("typed " + step.typed);
    ASSERT_TRUE(window->settle());
    const uint64_t before = window->frames();
    window->key_unwaited(XK_o, testing::kCtrl);  // the frame that opens the chooser ends when it closes
    const auto place = chooser.wait(Ms(60000));
    ASSERT_TRUE(place) << "the chooser never came up";
    RealWindow::keep_picture(window->screen_pixels(), "seletor-de-pasta");
    EXPECT_EQ(place->folder, step.opens_in);
    window->focus(place->window);
    ASSERT_TRUE(chooser.type_path(*window, step.typed))
        << "the location entry never held the typed path, but " << chooser.entry();
    // A typed path is answered within a few ticks of the chooser's loop.
    // Enter that the list of the name's completions took leaves it up with
    // the path as typed, and Enter again is the user's next move. Under
    // AddressSanitizer in a full run, Enter once took the other folder's
    // name instead ("…/pasta-velha/") and listed that folder, as a
    // completion made from a listing read in part would: the user types the
    // path over what the field holds, and Enter again.
    for (int press = 0; press < 3; ++press) {
      window->key_unwaited(XK_Return);
      bool up = true;
      for (int tick = 0; tick < 40 && up; ++tick) up = chooser.still_up(Ms(1000));
      if (!up) break;
      if (!chooser.entry_holds(step.typed, Ms(0))) {
        window->key_unwaited(XK_a, testing::kCtrl);
        if (!chooser.type_path(*window, step.typed)) break;
      }
    }
    // The frame that opened the chooser ends once the chooser has answered.
    ASSERT_TRUE(window->drawn_after(before + 1, Ms(30000)))
        << "the typed path and Enter left the chooser up, its entry holding " << chooser.entry();
    chooser.forget();
    EXPECT_TRUE(window->eventually([&](AppState& s) { return s.roots == std::vector<std::string>{step.typed}; }))
        << "the typed folder is analysed, not "
        << ::testing::PrintToString(
               *window->read<std::vector<std::string>>([](AppState& s, Toolkit&) { return s.roots; }));
    ASSERT_TRUE(window->wait_for_scan());
  }
}

// A folder's name that no other one begins with: the chooser completes it
// with "/" as it is typed, and one Enter chooses that folder. Left to the
// chooser, the first Enter only takes the completion and lists the
// folders inside.
TEST_F(DialogWindowTest, OneEnterChoosesAFolderNameTheChooserCompleted) {
  disk.file_of_size("unica/dentro/a.bin", 100);
  ASSERT_NO_FATAL_FAILURE(start_past_the_first_steps());
  const testing::CloseThenReleaseFonts release_fonts(window);
  ChooserOnScreen chooser(GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(window->settle());
  const uint64_t before = window->frames();
  window->key_unwaited(XK_o, testing::kCtrl);  // the frame that opens the chooser ends when it closes
  const auto place = chooser.wait(Ms(60000));
  ASSERT_TRUE(place) << "the chooser never came up";
  window->focus(place->window);
  const std::string typed = disk.path("unica");
  ASSERT_TRUE(chooser.type_path(*window, typed, "/"))
      << "the location entry never held the typed path and its completion, but " << chooser.entry();
  window->key_unwaited(XK_Return);
  ASSERT_TRUE(window->drawn_after(before + 1, Ms(30000)))
      << "one Enter left the chooser up, its entry holding " << chooser.entry();
  chooser.forget();
  EXPECT_TRUE(window->eventually([&](AppState& s) { return s.roots == std::vector<std::string>{typed}; }))
      << ::testing::PrintToString(
             *window->read<std::vector<std::string>>([](AppState& s, Toolkit&) { return s.roots; }));
  ASSERT_TRUE(window->wait_for_scan());
}

}  // namespace
}  // namespace tarnwick
