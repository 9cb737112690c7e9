// The main job done by ear: the real program on a display of its own, on
// the accessibility bus of a private session bus, with a real screen reader
// (orca, speaking to speech-dispatcher's dummy module) and an independent
// client of the bus (pyatspi). Driven by keys only, as a blind user drives
// it; what is asserted is what the reader says: the first-steps window, the
// target field and what was typed in it, the end of an analysis with its
// total, a tree row with its size and level, a search's count and a hit,
// the trash confirmation with the item's path, and the options dialog with
// its pages, a check box and a number field. The client checks what a
// reader's own key handling, a table's model and the desktop's file chooser
// need of the bus, and finds the desktop's file chooser under the
// application. A reader ended from outside fails a test with that reason.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "base/format.h"
#include "desktop/app_paths.h"
#include "settings/profile.h"
#include "support/accessibility_client.h"
#include "support/by_ear.h"
#include "support/chooser_on_screen.h"
#include "support/real_window.h"
#include "support/screen_reader.h"
#include "ui/access/accessibility.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/panels/tree_view.h"
#include "ui/state/analysis.h"
#include "ui/views/duplicate_rows.h"

namespace tarnwick {
namespace {

using testing::AccessibilityClient;
using testing::ChooserOnScreen;
using testing::kSay;
using testing::RealWindow;
using testing::ScreenReader;
using testing::TempTree;
using Ms = std::chrono::milliseconds;

// A walk to a control with Tab gives up after this many presses, or at the
// first Tab whose focus the reader does not say within kSay: a program that
// says nothing fails the test in minutes, not hours.
constexpr int kMostTabs = 60;

// The text with every run of blanks made one blank, as the reader says a
// name.
std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

class ScreenReaderUse : public testing::ByEarTest {
 protected:
  void SetUp() override {
    files_.file_of_size("amostra/fotos/ferias.jpg", 100000);
    files_.file_of_size("amostra/docs/carta.txt", 1000);
    ByEarTest::SetUp();
    start();
  }

  // Presses a key and waits until the reader has said something after it
  // that is not the key's own echo (a key that moves the focus is followed
  // by what it moved to). The mark before the press.
  size_t press(unsigned long keysym, unsigned modifiers = 0) {
    const size_t from = reader_->mark();
    window_->key(keysym, modifiers);
    reader_->wait_for(from, [&](const std::string& s) { return !echo_of(s); }, Ms(3000));
    return from;
  }

  // The name of the object the window's focus is on, as the window last
  // told the bus; empty for none.
  std::string focused_name() {
    return window_
        ->read<std::string>([](AppState&, Toolkit&) {
          const AccessibilityLayer* layer = accessibility_layer();
          const AccessibleNode* focus = layer ? layer->focused() : nullptr;
          return focus ? focus->name : std::string();
        })
        .value_or(std::string());
  }

  // Waits until the reader has said, after the mark `from`, the object the
  // window's focus is on; false after kSay. The focus is asked for once and
  // then left alone: a window kept drawing frames answers the bus between
  // them only, and a reader whose questions wait speaks late.
  bool said_focus(size_t from) {
    const auto names = [&](const std::string& name) {
      return [name = one_line(name)](const std::string& s) {
        return !echo_of(s) && one_line(s).find(name) != std::string::npos;
      };
    };
    const std::string name = focused_name();
    if (reader_->wait_for(from, names(name), kSay)) return true;
    // A focus that settled a frame after the one asked.
    const std::string later = focused_name();
    return later != name && reader_->wait_for(from, names(later), Ms(0));
  }

  // Tab until the reader names a control holding `text`; false after
  // kMostTabs presses, or when the reader does not say where a Tab put the
  // focus. Each Tab waits until the reader has said the object the focus
  // went to: a reader that lags behind the window (a busy machine) would
  // otherwise be heard naming the control of the Tab before while the next
  // Tab has already left it, and the walk would stop one control too far.
  // With `back`, Shift+Tab.
  bool tab_to(std::string_view text, bool back = false) {
    for (int i = 0; i < kMostTabs; ++i) {
      const size_t at = reader_->mark();
      window_->key(XK_Tab, back ? testing::kShift : 0u);
      if (!said_focus(at)) return false;
      if (reader_->wait_for(at, text, Ms(0))) return true;
    }
    return false;
  }

  // What the bus says has the focus: the source of its last focus event.
  // Read from the client's events, which cost the program nothing.
  struct Focus {
    std::string role, name;
  };
  using FocusTest = std::function<bool(const Focus&)>;
  static FocusTest object(std::string role, std::string name) {
    return [=](const Focus& f) { return f.role == role && f.name == name; };
  }

  // Whether the focus is, or comes within `limit`, on an object `wanted`
  // accepts (any focus that came, with `wanted` null).
  bool focus_is(const FocusTest& wanted, Ms limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
      bool came = false;
      for (const testing::SeenEvent& e : client_.events())
        if (e.type == "object:state-changed:focused" && e.detail1 == 1) {
          focus_ = {e.role, e.name};
          came = true;
        }
      if (wanted ? wanted(focus_) : came) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(Ms(50));
    }
  }

  // Tab until the bus has the focus on an object `wanted` accepts: the bus
  // follows the keys frame by frame, where the reader may lag behind them.
  // The reader's mark before the last press; none after kMostTabs presses.
  std::optional<size_t> tab_to_focus(const FocusTest& wanted) {
    client_.events();  // what came before
    for (int i = 0; i < kMostTabs; ++i) {
      const size_t from = reader_->mark();
      window_->key(XK_Tab);
      focus_is(nullptr, kSay);  // each Tab moves the focus to a control on the bus
      if (wanted(focus_)) return from;
    }
    return std::nullopt;
  }

  Focus focus_;  // as focus_is() last read it
};

TEST_F(ScreenReaderUse, AnalysesFindsAndDeletesByEar) {
  RealWindow& window = *window_;
  ScreenReader& reader = *reader_;
  const std::string root = files_.path("amostra");

  // [SECTION] The first-steps window: its title and its first choice, which
  // holds the focus as it comes up, with no key pressed
  size_t from = 0;
  EXPECT_TRUE(reader.wait_for(from, "O que você gostaria de fazer? dialog", kSay)) << said(from);
  EXPECT_TRUE(reader.wait_for(from, "Analisar o espaço em disco e exportar um relatório push button", kSay))
      << said(from);
  window.key(XK_Escape);
  ASSERT_TRUE(window.eventually([](AppState& s) { return !s.show_first_steps; }));

  // [SECTION] The target field: its name, then what was typed, read back by
  // the reader's own command (Where Am I, keypad Enter), which the reader
  // takes: the program never sees that Enter, so no analysis starts.
  from = reader.mark();
  ASSERT_TRUE(tab_to("Alvo da análise entry")) << said(from);
  from = reader.mark();
  window.type(root);
  EXPECT_TRUE(reader.wait_for(from, "slash ", kSay)) << "typed keys are echoed" << said(from);
  quiet_reader(from, root.size());  // a key the reader is still behind on would not be its own
  from = reader.mark();
  window.key_unwaited(XK_KP_Enter);
  EXPECT_TRUE(reader.wait_for(from, "Alvo da análise entry " + root, kSay)) << said(from);
  ASSERT_TRUE(window.settle());
  EXPECT_TRUE(*window.read<bool>([](AppState& s, Toolkit&) { return !s.analysis; })) << "the reader's key went on";

  // [SECTION] The end of the analysis, told with its total
  from = reader.mark();
  window.key(XK_Return);
  ASSERT_TRUE(window.wait_for_scan());
  // In the size mode shown, the space allocated.
  const std::string total =
      format_size(*window.read<uint64_t>([](AppState& s, Toolkit&) { return s.analysis->tree->read()->allocated(0); }),
                  SizeUnit::Auto);
  EXPECT_TRUE(reader.wait_for(
      from,
      [&](const std::string& s) {
        return s.find("notification Análise concluída") != std::string::npos &&
               s.find(total + " de espaço alocado em 2 arquivos") != std::string::npos;
      },
      kSay))
      << total << said(from);

  // [SECTION] The Detalhes table counts the folder's entries
  std::pair<int, int> size = client_.table_size("table", "Detalhes");
  for (int i = 0; i < 100 && size.first != 2; ++i) {
    std::this_thread::sleep_for(Ms(100));
    size = client_.table_size("table", "Detalhes");
  }
  EXPECT_EQ(size.first, 2) << "rows of the table of the analysed folder";

  // [SECTION] The tree: Down reads the row below with its size and level;
  // a keystroke listener of the bus hears the keys
  from = reader.mark();
  ASSERT_TRUE(tab_to("Árvore de pastas tree")) << said(from);
  EXPECT_TRUE(reader.wait_for(from, "tree level 1", kSay)) << said(from);
  // The row of the largest folder, in the size mode in force (space allocated).
  const std::string photos = *window.read<std::string>([](AppState& s, Toolkit&) {
    const auto tree = s.analysis->tree->read();
    for (NodeId child : tree->children(0))
      if (tree->name(child) == "fotos") return "fotos " + format_size(tree->allocated(child), s.unit);
    return std::string("fotos?");
  });
  client_.keys();
  from = press(XK_Down);
  EXPECT_TRUE(reader.wait_for(from, photos, kSay)) << photos << said(from);
  EXPECT_TRUE(reader.wait_for(from, "tree level 2", kSay)) << said(from);
  const std::vector<std::string> heard = client_.keys();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "press:Down"), heard.end()) << ::testing::PrintToString(heard);

  // [SECTION] A search from the analysed folder: its count, then a hit
  press(XK_Up);
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.current == 0; }));
  from = press(XK_f, testing::kCtrl);
  EXPECT_TRUE(reader.wait_for(from, "Nome entry", kSay)) << said(from);
  window.type("carta");
  from = reader.mark();
  window.key(XK_Return);
  EXPECT_TRUE(reader.wait_for(from, "notification 1 encontrado(s)", kSay)) << said(from);
  // Tab into the hits lands on the first one, which Space selects.
  ASSERT_TRUE(tab_to("carta.txt")) << said(from);
  EXPECT_TRUE(reader.wait_for(from, "table with 1 row", kSay)) << said(from);
  window.key(XK_space);
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.selection.size() == 1; }));

  // [SECTION] Delete on the hit: the question, the item's path, Cancelar
  from = reader.mark();
  window.key(XK_Delete);
  EXPECT_TRUE(reader.wait_for(from, "Mover para a Lixeira? dialog", kSay)) << said(from);
  EXPECT_TRUE(reader.wait_for(from, root + "/docs/carta.txt", kSay)) << said(from);
  EXPECT_TRUE(reader.wait_for(from, "Cancelar push button", kSay)) << said(from);
  window.key(XK_Escape);
  ASSERT_TRUE(window.eventually([](AppState& s) { return !s.recycle_confirmation; }));
  EXPECT_TRUE(std::filesystem::exists(root + "/docs/carta.txt")) << "nothing moved";

  // [SECTION] Opções: the dialog, a page of its list, a check box with its
  // state, a number field with its label and value
  from = reader.mark();
  ASSERT_TRUE(tab_to("Opções push button")) << said(from);
  from = press(XK_Return);
  EXPECT_TRUE(reader.wait_for(from, "Opções dialog", kSay)) << said(from);
  // The dialog comes up on its first page's tab, which it says as the
  // keys come back to it.
  from = reader.mark();
  ASSERT_TRUE(tab_to("Árvore de pastas page tab")) << said(from);
  from = reader.mark();
  ASSERT_TRUE(tab_to("Exibir page tab", /*back=*/true)) << said(from);
  from = reader.mark();
  ASSERT_TRUE(tab_to("Usar altura de linha compacta check box not checked")) << said(from);
  from = reader.mark();
  ASSERT_TRUE(tab_to("Mostrar em vermelho caminhos com mais de 260 caracteres spin button")) << said(from);
  // One Esc closes the dialog from the field, which takes the typing.
  window.key(XK_Escape);
  EXPECT_TRUE(window.eventually([](AppState& s) { return !s.options_dialog; })) << "one Esc left the dialog up";

  // [SECTION] The desktop's file chooser, which the program opens in its
  // own process, hangs under the application (a plain GTK program shows it
  // as its child), and is closed from there.
  const uint64_t before = window.frames();
  window.key_unwaited(XK_o, testing::kCtrl);  // the chooser holds the GUI thread
  std::vector<std::string> children;
  const auto until = std::chrono::steady_clock::now() + Ms(60000);
  auto has_chooser = [&] {
    return std::any_of(children.begin(), children.end(),
                       [](const std::string& c) { return c.rfind("file chooser:", 0) == 0; });
  };
  while (!has_chooser() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(Ms(200));
    children = client_.children();
  }
  EXPECT_TRUE(has_chooser()) << ::testing::PrintToString(children);
  EXPECT_FALSE(client_.find_prefix("push button", "Cancelar", Ms(20000)).empty());
  bool closed = false;
  for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
    client_.act("push button", "Cancelar");
    closed = window.drawn_after(before + 1, Ms(3000));
  }
  EXPECT_TRUE(closed) << "the chooser closed from the bus";
  if (!closed) {
    // Answered from the GUI thread's own loop, so that the window can end.
    g_timeout_add(
        50,
        [](gpointer) -> gboolean {
          GList* windows = gtk_window_list_toplevels();
          for (GList* w = windows; w; w = w->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(w->data)) gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
          g_list_free(windows);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    window.drawn_after(before + 1, Ms(20000));
  }
}

// Keys typed in the desktop's file chooser are heard as in the main
// window: the reader echoes them, and its own keys stay with it. Where Am
// I (keypad Enter) over a half-typed path reads the chooser and accepts
// nothing: the chooser stays up, and once it is closed no analysis has
// started.
TEST_F(ScreenReaderUse, KeysInTheFileChooserAreHeardAndTheReadersOwnStayWithIt) {
  RealWindow& window = *window_;
  ScreenReader& reader = *reader_;
  window.key(XK_Escape);  // the first-steps window
  ASSERT_TRUE(window.eventually([](AppState& s) { return !s.show_first_steps; }));
  ASSERT_TRUE(window.settle());
  ChooserOnScreen chooser(GTK_RESPONSE_CANCEL);  // answers a chooser a failed test leaves up

  const uint64_t before = window.frames();
  size_t from = reader.mark();
  window.key_unwaited(XK_o, testing::kCtrl);  // the chooser holds the GUI thread
  ASSERT_TRUE(chooser.wait(Ms(60000))) << "the chooser never came up";
  ASSERT_TRUE(reader.wait_for(from, "Escolha a pasta ou unidade para analisar file chooser", kSay)) << said(from);

  // A folder's name that another begins with: the chooser adds nothing to
  // it as it is typed, and Enter would choose it. In the home folder, so
  // that the path typed is short wherever the test runs: a reader that is
  // still echoing keys when its own comes may answer that one too late to
  // keep it.
  const std::string home = scratch_.path("janela-real/home");
  ASSERT_TRUE(std::filesystem::create_directories(home + "/amostra"));
  ASSERT_TRUE(std::filesystem::create_directories(home + "/amostra-antiga"));
  const std::string typed = "~/amostra";
  from = reader.mark();
  ASSERT_TRUE(chooser.type_path(window, typed))
      << "the location entry never held the typed path, but " << chooser.entry();
  EXPECT_TRUE(reader.wait_for(from, "slash ", kSay)) << "typed keys are echoed" << said(from);
  quiet_reader(from, typed.size());

  from = reader.mark();
  window.key_unwaited(XK_KP_Enter);
  EXPECT_TRUE(reader.wait_for(from, "text.", kSay)) << "Where Am I reads the field" << said(from);
  EXPECT_TRUE(reader.wait_for(from, typed, kSay)) << said(from);
  EXPECT_FALSE(window.drawn_after(before + 1, Ms(3000))) << "the reader's key reached the chooser, which answered";

  // The first Esc may only close the list of the name's completions.
  bool gone = false;  // no tick of the watcher sees a chooser for a second
  for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
    window.key_unwaited(XK_Escape);
    for (int i = 0; i < 5 && !gone; ++i) gone = !chooser.still_up(Ms(1000));
  }
  ASSERT_TRUE(gone) << "Esc closes the chooser";  // else the watcher answers it
  chooser.forget();
  ASSERT_TRUE(window.drawn_after(before + 1, Ms(30000)));
  ASSERT_TRUE(window.settle());
  EXPECT_TRUE(*window.read<bool>([](AppState& s, Toolkit&) { return !s.analysis; }))
      << "the reader's key was taken as Enter";
}

// The reader follows the desktop's file chooser as a window of its own
// toolkit, each time it opens: "/" brings up its location field, which
// Where Am I reads with its text, and the keys walk its list of places,
// whose rows the reader says as the keyboard comes to them.
TEST_F(ScreenReaderUse, TheFileChoosersFieldAndPlacesAreSaidEachTimeItOpens) {
  RealWindow& window = *window_;
  ScreenReader& reader = *reader_;
  window.key(XK_Escape);  // the first-steps window
  ASSERT_TRUE(window.eventually([](AppState& s) { return !s.show_first_steps; }));
  ChooserOnScreen chooser(GTK_RESPONSE_CANCEL);  // answers a chooser a failed test leaves up
  // A key for the chooser, which holds the GUI thread: waits until the
  // reader has said something after it that is not its echo. The mark
  // before the press.
  const auto press_in_chooser = [&](unsigned long keysym) {
    const size_t from = reader.mark();
    window.key_unwaited(keysym);
    reader.wait_for(
        from, [](const std::string& s) { return !echo_of(s); }, Ms(3000));
    return from;
  };

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("chooser " + std::to_string(round));
    ASSERT_TRUE(window.settle());
    const uint64_t before = window.frames();
    size_t from = reader.mark();
    window.key_unwaited(XK_o, testing::kCtrl);
    ASSERT_TRUE(chooser.wait(Ms(60000))) << "the chooser never came up";
    ASSERT_TRUE(reader.wait_for(from, "file chooser", kSay)) << said(from);
    ASSERT_TRUE(chooser.has_keyboard(Ms(20000)));

    // [SECTION] "/" and Where Am I: the field and its text
    window.type_unwaited("/");
    ASSERT_TRUE(chooser.entry_holds("/", Ms(20000))) << chooser.entry();
    quiet_reader();
    from = reader.mark();
    window.key_unwaited(XK_KP_Enter);
    EXPECT_TRUE(reader.wait_for(from, "text.", kSay)) << "Where Am I names the field" << said(from);
    EXPECT_TRUE(reader.wait_for(
        from, [](const std::string& s) { return s == "/"; }, kSay))
        << said(from);

    // [SECTION] The places: Esc leaves the field for the files, Tab goes on
    // to the list of places, and the arrows walk its rows
    press_in_chooser(XK_Escape);
    const size_t places_from = reader.mark();
    const auto on_row = [](const std::string& focus) { return focus.rfind("list item:", 0) == 0; };
    const auto name_of = [](const std::string& focus) { return focus.substr(focus.find(':') + 1); };
    // Waits until the reader has said `text` after the mark `from`; false
    // after kSay, or once the list of places has been made anew since
    // `made` (what the reader says of rows taken out is not the test's).
    const auto heard_unless_remade = [&](const std::string& text, uint64_t made) {
      const auto until = std::chrono::steady_clock::now() + kSay;
      while (!reader.wait_for(from, text, Ms(250)))
        if (chooser.places_remade() != made || std::chrono::steady_clock::now() >= until) return false;
      return chooser.places_remade() == made;
    };
    // Tab until the keyboard is on a row of the places and the reader has
    // said it. Each Tab waits until the chooser's focus has moved: a reader
    // that lags behind would otherwise let the walk press on past the list.
    // False when the list was made anew meanwhile.
    const auto into_places = [&] {
      const uint64_t made = chooser.places_remade();
      from = reader.mark();
      for (int i = 0; i < 10 && !on_row(chooser.focus()); ++i) {
        const std::string was = chooser.focus();
        press_in_chooser(XK_Tab);
        chooser.focus_is([&](const std::string& f) { return f != was; }, Ms(20000));
      }
      const std::string row = chooser.focus();
      if (!on_row(row) || !heard_unless_remade(name_of(row) + ".", made)) return false;
      quiet_reader();
      return chooser.places_remade() == made;
    };
    // The toolkit makes the list's rows anew a few seconds after a first
    // chooser comes up, later on a busy machine, and the keyboard is then
    // on nothing: the walk and the key start again, three times at most.
    bool in_places = false;
    for (int attempt = 0; attempt < 3 && !in_places; ++attempt) in_places = into_places();
    ASSERT_TRUE(in_places) << "Tab reaches the list of places, not " << chooser.focus() << said(from);
    for (const unsigned long key : {XK_Down, XK_Up}) {
      bool moved = false;
      std::string row, now;
      for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
        if (attempt > 0 && !into_places()) continue;
        const uint64_t made = chooser.places_remade();
        row = chooser.focus();
        from = press_in_chooser(key);
        if (!chooser.focus_is([&](const std::string& f) { return on_row(f) && f != row; }, Ms(20000))) continue;
        now = chooser.focus();
        moved = heard_unless_remade(name_of(now) + ".", made);
      }
      EXPECT_TRUE(moved) << "the keyboard stayed on " << row << ", or the reader did not say " << now << said(from);
    }
    EXPECT_TRUE(reader.wait_for(places_from, "List with", Ms(0)))
        << "the reader names the list as the keyboard enters it" << said(places_from);

    // Esc from the list closes the chooser.
    bool gone = false;  // no tick of the watcher sees a chooser for a second
    for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
      window.key_unwaited(XK_Escape);
      for (int i = 0; i < 5 && !gone; ++i) gone = !chooser.still_up(Ms(1000));
    }
    ASSERT_TRUE(gone) << "Esc closes the chooser";
    chooser.forget();
    ASSERT_TRUE(window.drawn_after(before + 1, Ms(30000)));
  }
}

// A reader ended from outside while the test runs (as "orca --replace",
// started by another program, ends every orca of the user) fails the test
// with that reason, naming the likely cause, rather than with a walk that
// heard nothing.
TEST_F(ScreenReaderUse, AReaderEndedFromOutsideIsNamedAsTheCause) {
  window_->key(XK_Escape);  // the first-steps window
  ASSERT_TRUE(window_->eventually([](AppState& s) { return !s.show_first_steps; }));
  ASSERT_GT(reader_->pid(), 0);
  ASSERT_EQ(::kill(reader_->pid(), SIGKILL), 0);
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(tab_to("Opções push button")),
                          "the screen reader ended before the test did (killed by SIGKILL): another program on this "
                          "machine may have started \"orca --replace\"");
}

// Up in a number field steps its value, and the reader says the new one.
TEST_F(ScreenReaderUse, UpInANumberFieldSaysTheNewValue) {
  RealWindow& window = *window_;
  ScreenReader& reader = *reader_;
  window.key(XK_Escape);
  ASSERT_TRUE(window.eventually([](AppState& s) { return !s.show_first_steps; }));
  window.read<bool>([](AppState& s, Toolkit&) {
    s.options_dialog = open_options_dialog(s.prefs, 0);
    return true;
  });
  size_t from = reader.mark();
  ASSERT_TRUE(tab_to("Mostrar em vermelho caminhos com mais de 260 caracteres spin button")) << said(from);
  const auto limit = [](AppState& s, Toolkit&) { return s.options_dialog->prefs.caminho_longo_tamanho; };
  const auto before = *window.read<decltype(Preferences::caminho_longo_tamanho)>(limit);
  // What is said begins with the value ("261 caracteres"), not the
  // field's name, which holds the first value.
  const auto says_value = [](std::string value) {
    return [value](const std::string& s) { return s.rfind(value, 0) == 0; };
  };
  from = press(XK_Up);
  EXPECT_TRUE(reader.wait_for(from, says_value(std::to_string(before + 1)), kSay)) << said(from);
  EXPECT_EQ(*window.read<decltype(Preferences::caminho_longo_tamanho)>(limit), before + 1);
  from = press(XK_Down);
  EXPECT_TRUE(reader.wait_for(from, says_value(std::to_string(before)), kSay)) << said(from);
}

// Under "[2 arquivos]" the keys walk onto the files, and the reader says
// each file as the focus comes to it, and the group again on the way back.
TEST_F(ScreenReaderUse, TheFileRowsOfTheTreeAreSaid) {
  files_.file_of_size("amostra/grande.txt", 5000);
  files_.file_of_size("amostra/pequeno.txt", 100);
  analyse("amostra");
  // An analysis that no control asked for ends with the keyboard on the
  // tree, which the reader says; then the root's files, open, their group
  // row the current one, which the reader says too.
  ASSERT_TRUE(reader_->wait_for(0, "Árvore de pastas tree", kSay)) << said(0);
  quiet_reader();
  size_t from = reader_->mark();
  ASSERT_TRUE(window_->on_gui([](AppState& s, Toolkit&) {
    const auto tree = s.analysis->tree->read();
    apply_tree_toggle(s.tree_view, TreeToggle{0, true, true});
    apply_tree_move(s, *tree, TreeMove{0, true, true});
  }));
  ASSERT_TRUE(window_->on_gui([](AppState&, Toolkit&) {}));  // a frame that draws the change
  ASSERT_TRUE(reader_->wait_for(from, "[2 arquivos]", kSay)) << said(from);
  from = press(XK_Down);
  EXPECT_TRUE(reader_->wait_for(from, "grande.txt", kSay)) << said(from);
  from = press(XK_Down);
  EXPECT_TRUE(reader_->wait_for(from, "pequeno.txt", kSay)) << said(from);
  from = press(XK_Up);
  EXPECT_TRUE(reader_->wait_for(from, "grande.txt", kSay)) << said(from);
  from = press(XK_Up);
  EXPECT_TRUE(reader_->wait_for(from, "[2 arquivos]", kSay)) << said(from);
}

// The duplicate groups are a list that Tab reaches: the arrows go to a
// copy, said as a check box, and Space ticks it, which is said too.
TEST_F(ScreenReaderUse, ADuplicateCopyIsTickedByKeysAndTheTickIsSaid) {
  files_.file_of_size("amostra/copias/primeira.bin", 4096, 'x');
  files_.file_of_size("amostra/copias/segunda.bin", 4096, 'x');
  analyse("amostra");
  ASSERT_TRUE(window_->on_gui([](AppState& s, Toolkit&) {
    s.view = ViewTab::Duplicados;
    start_duplicates_search(s, *s.analysis->tree->read());
  }));
  ASSERT_TRUE(window_->eventually([](AppState& s) {
    return s.duplicates.result && s.duplicates.result->size() == 1 && !s.jobs.running(JobKind::Duplicates);
  }));
  size_t from = reader_->mark();
  ASSERT_TRUE(tab_to("Grupos de duplicados")) << said(from);
  from = press(XK_Down);  // the group's heading
  from = press(XK_Down);  // its first copy
  EXPECT_TRUE(reader_->wait_for(from, "check box not checked", kSay)) << said(from);
  const auto marked = [&] {
    return *window_->read<size_t>([](AppState& s, Toolkit&) { return s.duplicates.marks.marked.size(); });
  };
  EXPECT_EQ(marked(), 0u);
  from = press(XK_space);
  EXPECT_TRUE(reader_->wait_for(
      from,
      [](const std::string& s) { return s.find("checked") != std::string::npos && s.find("not") == std::string::npos; },
      kSay))
      << said(from);
  EXPECT_EQ(marked(), 1u) << "Space ticked no copy";
  from = press(XK_space);
  EXPECT_TRUE(reader_->wait_for(from, "not checked", kSay)) << said(from);
  EXPECT_EQ(marked(), 0u);
}

// Where Am I on a copy says its place among the list's rows and its tick,
// before and after Space ticks it; Space itself says the new tick.
TEST_F(ScreenReaderUse, WhereAmIOnADuplicateCopySaysItsPlaceAndTick) {
  // Two groups: three copies (listed first, more to free), then two.
  for (const char* copy : {"a", "b", "c"}) files_.file_of_size("dup/tres/" + std::string(copy) + ".bin", 8192, 'x');
  for (const char* copy : {"a", "b"}) files_.file_of_size("dup/duas/" + std::string(copy) + ".bin", 4096, 'y');
  analyse("dup");
  ASSERT_TRUE(window_->on_gui([](AppState& s, Toolkit&) {
    s.view = ViewTab::Duplicados;
    start_duplicates_search(s, *s.analysis->tree->read());
  }));
  ASSERT_TRUE(window_->eventually([](AppState& s) {
    return s.duplicates.result && s.duplicates.result->size() == 2 && !s.jobs.running(JobKind::Duplicates);
  }));
  size_t from = reader_->mark();
  ASSERT_TRUE(tab_to("Grupos de duplicados")) << said(from);
  press(XK_Down);         // the first heading
  press(XK_Down);         // its first copy
  from = press(XK_Down);  // its second copy, the list's third row
  ASSERT_TRUE(reader_->wait_for(from, "check box not checked", kSay)) << said(from);
  // The place said on its own ("3 of 7", not "13 of 7").
  const auto at_place = [](const std::string& s) { return s.rfind("3 of 7", 0) == 0; };
  const auto where_am_i = [&] {
    quiet_reader();
    const size_t at = reader_->mark();
    window_->key_unwaited(XK_KP_Enter);
    return at;
  };
  from = where_am_i();
  EXPECT_TRUE(reader_->wait_for(from, at_place, kSay)) << said(from);
  EXPECT_TRUE(reader_->wait_for(from, "not checked", Ms(0))) << said(from);

  const auto ticked = [](const std::string& s) {
    return s.find("checked") != std::string::npos && s.find("not checked") == std::string::npos;
  };
  from = press(XK_space);
  EXPECT_TRUE(reader_->wait_for(from, ticked, kSay)) << said(from);
  EXPECT_EQ(*window_->read<size_t>([](AppState& s, Toolkit&) { return s.duplicates.marks.marked.size(); }), 1u);
  from = where_am_i();
  EXPECT_TRUE(reader_->wait_for(from, at_place, kSay)) << said(from);
  EXPECT_TRUE(reader_->wait_for(from, ticked, Ms(0))) << said(from);
  EXPECT_FALSE(reader_->wait_for(from, "not checked", Ms(0))) << said(from);
}

// Tab into Detalhes lands on a row, which the reader says first; the
// headers are above it (Up), and Down comes back to the rows.
TEST_F(ScreenReaderUse, TabIntoDetalhesSaysARowFirst) {
  analyse("amostra");
  ASSERT_TRUE(window_->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Detalhes; }));
  std::vector<testing::SeenObject> focused;
  const size_t from = reader_->mark();
  size_t before_last_tab = from;
  for (int i = 0; i < kMostTabs; ++i) {
    before_last_tab = press(XK_Tab);
    focused = client_.focused();
    if (focused.size() == 1 &&
        (focused[0].role == "table cell" || focused[0].role == "column header" || focused[0].role == "table"))
      break;
  }
  ASSERT_EQ(focused.size(), 1u) << said(from);
  EXPECT_EQ(focused[0].role, "table cell") << focused[0].name << said(from);
  EXPECT_EQ(focused[0].name, "fotos") << said(from);
  EXPECT_TRUE(reader_->wait_for(before_last_tab, "fotos", kSay)) << said(before_last_tab);
  size_t at = press(XK_Up);
  EXPECT_TRUE(reader_->wait_for(at, "column header", kSay)) << said(at);
  at = press(XK_Down);
  EXPECT_TRUE(reader_->wait_for(at, "fotos", kSay)) << said(at);
}

// An analysis that starts with the window (a folder on the command line, or
// the start paths of the options), with the reader already running as a
// user has it: its end is said with its total, as one started from the
// window is. The folder is small: its scan ends within the first frames.
// Each case in a process of its own: the desktop's toolkit stays on the
// display of the first window it met.
class ScreenReaderAtStart : public ::testing::TestWithParam<bool> {};

TEST_P(ScreenReaderAtStart, AnAnalysisStartedWithTheWindowIsToldWhenItEnds) {
  const bool command_line = GetParam();
  TempTree files;
  TempTree scratch;
  files.file_of_size("amostra/fotos/ferias.jpg", 100000);
  files.file_of_size("amostra/docs/carta.txt", 1000);
  const std::string root = files.path("amostra");
  AccessibilityClient& client = AccessibilityClient::shared();
  ASSERT_TRUE(client.ok()) << client.failure();
  std::unique_ptr<ScreenReader> reader;
  RealWindow::Options options;
  options.session_bus = client.bus();
  if (command_line) options.line.path = root;
  options.before_window = [&](const std::string& display) {
    if (!command_line) {
      AppDataStore store = open_app_data(app_data_folder());
      set_preferences(store, {{"ao_iniciar", "caminhos"}, {"caminhos_iniciais", root}});
    }
    reader = std::make_unique<ScreenReader>(client.bus(), display);
  };
  RealWindow window(scratch, options);
  ASSERT_TRUE(window.ok()) << window.failure();
  ASSERT_TRUE(reader && reader->ok()) << (reader ? reader->failure() : "no reader");
  ASSERT_TRUE(window.wait_for_scan());
  // The total in the size mode shown at first, the space allocated.
  const auto total = window.read<std::string>([](AppState& s, Toolkit&) {
    return s.metric == SizeMetric::Alocado ? format_size(s.analysis->tree->read()->allocated(0), s.unit) : "?";
  });
  ASSERT_TRUE(total);
  ASSERT_NE(*total, "?") << "the space allocated is the mode shown at first";
  EXPECT_TRUE(reader->wait_for(
      0,
      [&](const std::string& s) {
        return s.find("notification Análise concluída") != std::string::npos &&
               s.find(*total + " de espaço alocado em 2 arquivos") != std::string::npos;
      },
      kSay))
      << *total << "\nsaid: " << reader->said_since(0);
  reader.reset();
}

INSTANTIATE_TEST_SUITE_P(From, ScreenReaderAtStart, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "TheCommandLine" : "TheStartPaths";
                         });

// A folder on the command line with the reader already running, as a file
// manager's entry starts the program: the reader says the window or where
// the keyboard is, and Where Am I (keypad Enter) names the folder tree's
// row, not "no current location". Several starts, each in a process of its
// own: the window comes up before or after the reader knows of it.
class ScreenReaderUnderway : public testing::ByEarTest, public ::testing::WithParamInterface<int> {};

TEST_P(ScreenReaderUnderway, AStartFromTheCommandLineIsSaidAndWhereAmINamesTheTreesRow) {
  files_.file_of_size("amostra/fotos/ferias.jpg", 100000);
  files_.file_of_size("amostra/docs/carta.txt", 1000);
  start_under_reader({.path = files_.path("amostra")});
  ASSERT_TRUE(window_->wait_for_scan());
  // The keyboard is on the tree's row of the analysed folder once the scan ended.
  const auto focus = [](AppState&, Toolkit&) {
    const AccessibilityLayer* layer = accessibility_layer();
    const AccessibleNode* f = layer ? layer->focused() : nullptr;
    return f && f->role == AccessibleRole::TreeItem ? f->name : std::string();
  };
  std::string row;
  for (int i = 0; i < 200 && row.empty(); ++i) {
    row = window_->read<std::string>(focus).value_or(std::string());
    if (row.empty()) std::this_thread::sleep_for(Ms(100));
  }
  ASSERT_FALSE(row.empty()) << "the keyboard is on a row of the tree";
  const std::string title = *window_->read<std::string>([](AppState& s, Toolkit&) { return s.last_title; });
  EXPECT_TRUE(reader_->wait_for(
      0, [&](const std::string& s) { return s.find(title) != std::string::npos || s.find(row) != std::string::npos; },
      kSay))
      << title << " / " << row << said(0);
  quiet_reader();
  const size_t from = reader_->mark();
  window_->key_unwaited(XK_KP_Enter);
  EXPECT_TRUE(reader_->wait_for(from, row, kSay)) << row << said(from);
  EXPECT_FALSE(reader_->wait_for(from, "Could not find current location", Ms(0))) << said(from);
}

INSTANTIATE_TEST_SUITE_P(Start, ScreenReaderUnderway, ::testing::Range(1, 4));

// Enter on a folder's row of Detalhes and Alt+Up replace the list under
// the keyboard: the reader says the row the keyboard lands on in the new
// list, without the window's title before it; Alt+Up lands on the folder
// left, whatever its row.
TEST_F(ScreenReaderUse, ANewListUnderTheKeyboardSaysItsRow) {
  analyse("amostra");
  ASSERT_TRUE(window_->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Detalhes; }));
  ASSERT_TRUE(tab_to_focus(object("table cell", "fotos"))) << "Tab into the list lands on its first row";
  quiet_reader();
  const std::string title = *window_->read<std::string>([](AppState& s, Toolkit&) { return s.last_title; });
  struct Step {
    const char* what;
    unsigned long key;
    unsigned modifiers;
    std::string row;  // where the keyboard lands, said
  };
  const Step steps[] = {
      {"Enter on the first row, a folder", XK_Return, 0, "ferias.jpg"},
      {"Alt+Up back to it", XK_Up, testing::kAlt, "fotos"},
      {"Down to the second row", XK_Down, 0, "docs"},
      {"Enter on the second row, a folder", XK_Return, 0, "carta.txt"},
      {"Alt+Up back to the second row", XK_Up, testing::kAlt, "docs"},
  };
  for (const Step& step : steps) {
    const size_t from = reader_->mark();
    window_->key(step.key, step.modifiers);
    EXPECT_TRUE(focus_is(object("table cell", step.row), kSay)) << step.what << ": the keyboard is on " << focus_.name;
    EXPECT_TRUE(reader_->wait_for(
        from, [&](const std::string& s) { return !echo_of(s) && s.find(step.row) != std::string::npos; }, kSay))
        << step.what << said(from);
    quiet_reader();
    const std::string heard = reader_->said_since(from);
    EXPECT_EQ(heard.find(title), std::string::npos) << step.what << ": the window's title before the row" << said(from);
  }
}

// Page Down, End and Home in a tree taller than its pane scroll it: the
// reader says the row the keyboard lands on, not the window and the tree
// again before it. Typing in "Alvo da análise" with an analysis open
// (the window's title follows it) echoes the keys, not the title.
TEST_F(ScreenReaderUse, KeysThatScrollTheTreeOrTypeTheTargetSayNoTitle) {
  for (int i = 10; i < 70; ++i) files_.file_of_size("longa/pasta" + std::to_string(i) + "/f.bin", 1000 * i);
  analyse("longa");
  ASSERT_TRUE(reader_->wait_for(0, "Árvore de pastas tree", kSay)) << said(0);
  quiet_reader();
  const auto title = [&] { return *window_->read<std::string>([](AppState& s, Toolkit&) { return s.last_title; }); };
  const auto tree_row = [](const Focus& f) { return f.role == "tree item"; };
  client_.events();
  for (const unsigned long key : {XK_Page_Down, XK_Page_Down, XK_End, XK_Home}) {
    const std::string was = focused_name();
    const size_t from = reader_->mark();
    window_->key(key);
    ASSERT_TRUE(focus_is([&](const Focus& f) { return tree_row(f) && f.name != was; }, kSay)) << key << said(from);
    EXPECT_TRUE(reader_->wait_for(from, one_line(focus_.name), kSay)) << key << said(from);
    quiet_reader();
    const std::string heard = reader_->said_since(from);
    EXPECT_EQ(heard.find(title()), std::string::npos) << key << said(from);
    EXPECT_EQ(heard.find("Árvore de pastas"), std::string::npos) << key << said(from);
  }

  size_t from = reader_->mark();
  ASSERT_TRUE(tab_to("Alvo da análise entry")) << said(from);
  window_->key(XK_End);
  quiet_reader();
  from = reader_->mark();
  window_->type("/x");
  quiet_reader(from, 2);
  EXPECT_TRUE(title().find("/x - Tarnwick") != std::string::npos) << title();
  EXPECT_EQ(reader_->said_since(from).find(" - Tarnwick"), std::string::npos) << said(from);
}

// Where Am I (keypad Enter) on a row of Detalhes counts it among the
// folder's rows as the user sees them: the first one is row 1, the last one
// (End, past the rows drawn at first) row N, N the folder's rows, every one
// of them, not only those drawn.
TEST_F(ScreenReaderUse, WhereAmIInDetalhesCountsTheRowsAsShown) {
  constexpr int kRows = 60;
  for (int i = 0; i < kRows; ++i) files_.file_of_size("lista/f" + std::to_string(100 + i) + ".dat", 4096 * (i + 1));
  analyse("lista");
  ASSERT_TRUE(window_->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Detalhes; }));
  const std::string total = " of " + std::to_string(kRows);
  ASSERT_TRUE(tab_to_focus(object("table cell", "f159.dat"))) << "Tab into the list lands on its first row";
  quiet_reader();
  size_t from = reader_->mark();
  window_->key_unwaited(XK_KP_Enter);
  EXPECT_TRUE(reader_->wait_for(from, "row 1" + total, kSay)) << said(from);
  quiet_reader();
  window_->key(XK_End);
  ASSERT_TRUE(focus_is(object("table cell", "f100.dat"), kSay));
  quiet_reader();
  from = reader_->mark();
  window_->key_unwaited(XK_KP_Enter);
  EXPECT_TRUE(reader_->wait_for(from, "row " + std::to_string(kRows) + total, kSay)) << said(from);
}

// The duplicate list reports every row it holds, drawn or not: a client
// finds an item at each place, numbered as shown, the reader counts them
// all, and Where Am I on a group's heading says its place among them.
TEST_F(ScreenReaderUse, TheDuplicateListReportsEveryRowAndItsPlace) {
  constexpr int kGroups = 30, kRows = 3 * kGroups;  // a heading and two copies each
  for (int g = 0; g < kGroups; ++g)
    for (const char* copy : {"a", "b"})
      files_.file_of_size("dup/g" + std::to_string(10 + g) + "/" + copy + ".bin", 4096 + g, 'x');
  analyse("dup");
  ASSERT_TRUE(window_->on_gui([](AppState& s, Toolkit&) {
    s.view = ViewTab::Duplicados;
    start_duplicates_search(s, *s.analysis->tree->read());
  }));
  ASSERT_TRUE(window_->eventually([&](AppState& s) {
    return s.duplicates.result && s.duplicates.result->size() == kGroups && !s.jobs.running(JobKind::Duplicates);
  }));
  ASSERT_TRUE(window_->settle());
  // A place said on its own ("1 of 90", not "11 of 90").
  const auto place = [](int row) {
    return [said = std::to_string(row) + " of " + std::to_string(kRows)](const std::string& s) {
      return s.rfind(said, 0) == 0;
    };
  };
  const std::optional<size_t> reached = tab_to_focus(object("list", "Grupos de duplicados"));
  ASSERT_TRUE(reached);
  EXPECT_TRUE(reader_->wait_for(*reached, "List with " + std::to_string(kRows) + " items", kSay)) << said(*reached);

  const std::vector<std::pair<std::string, int>> items = client_.items("list", "Grupos de duplicados");
  ASSERT_EQ(items.size(), size_t{kRows});
  for (int i = 0; i < kRows; ++i)
    EXPECT_EQ(items[static_cast<size_t>(i)], std::make_pair(std::string("list item"), i)) << i;

  const auto heading = [](const Focus& f) {
    return f.role == "list item" && f.name.find("cópias") != std::string::npos;
  };
  window_->key(XK_Down);  // the first group's heading
  ASSERT_TRUE(focus_is(heading, kSay));
  quiet_reader();
  size_t from = reader_->mark();
  window_->key_unwaited(XK_KP_Enter);
  EXPECT_TRUE(reader_->wait_for(from, place(1), kSay)) << said(from);
  // The last heading, two rows above the last copy, drawn only once the
  // list has scrolled to its end.
  window_->key(XK_End);  // the last copy, whose row shows the focus
  ASSERT_TRUE(focus_is([&](const Focus& f) { return f.role == "list item" && !heading(f); }, kSay));
  window_->key(XK_Up);
  window_->key(XK_Up);
  ASSERT_TRUE(focus_is(heading, kSay));
  quiet_reader();
  from = reader_->mark();
  window_->key_unwaited(XK_KP_Enter);
  EXPECT_TRUE(reader_->wait_for(from, place(kRows - 2), kSay)) << said(from);
}

}  // namespace
}  // namespace tarnwick
