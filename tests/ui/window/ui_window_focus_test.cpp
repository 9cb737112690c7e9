// Where the keyboard is after an action, by ear: the real program on a
// display of its own, on the accessibility bus of a private session bus,
// with a real screen reader (orca) and an independent client of the bus
// (pyatspi). After an action that takes away the control that had the
// keyboard, or an analysis that no control asked for, the client finds the
// focus on a named control of the window, and the reader says it.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "support/accessibility_client.h"
#include "support/by_ear.h"
#include "support/chooser_on_screen.h"
#include "support/real_window.h"
#include "support/screen_reader.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/jobs/move_job.h"
#include "ui/state/analysis.h"

namespace tarnwick {
namespace {

using testing::AccessibilityClient;
using testing::ChooserOnScreen;
using testing::kSay;
using testing::RealWindow;
using testing::ScreenReader;
using testing::SeenObject;
using testing::TempTree;
using Ms = std::chrono::milliseconds;

// A walk with Tab gives up after this many presses.
constexpr int kMostTabs = 70;

class FocusByEar : public testing::ByEarTest {
 protected:
  void SetUp() override {
    files_.file_of_size("amostra/fotos/ferias.jpg", 100000);
    files_.file_of_size("amostra/docs/carta.txt", 1000);
    ByEarTest::SetUp();
  }

  // The one object that holds the keyboard focus on the bus once it
  // satisfies `wanted`, asked again until `limit` has passed; none (and
  // what held it last, in `last`) otherwise.
  std::optional<SeenObject> focus_on(const std::function<bool(const SeenObject&)>& wanted, Ms limit = kSay) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
      const std::vector<SeenObject> focused = client_.focused();
      last_ = focused.empty()      ? "nothing"
              : focused.size() > 1 ? "several objects"
                                   : focused[0].role + " " + focused[0].name;
      if (focused.size() == 1 && wanted(focused[0])) return focused[0];
      std::this_thread::sleep_for(Ms(100));
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
  }

  // Tab until the focused object satisfies `wanted` (Shift+Tab with
  // `back`); false after kMostTabs presses. Each press waits for the focus
  // to move (or a few seconds).
  bool tab_to(const std::function<bool(const SeenObject&)>& wanted, bool back = false) {
    for (int i = 0; i < kMostTabs; ++i) {
      const std::string before = last_;
      window_->key(XK_Tab, back ? unsigned{testing::kShift} : 0u);
      const auto moved = focus_on([&](const SeenObject& o) { return o.role + " " + o.name != before; }, Ms(3000));
      if (moved && wanted(*moved)) return true;
    }
    return false;
  }

  static std::function<bool(const SeenObject&)> is(std::string role, std::string name_part) {
    return [role, name_part](const SeenObject& o) {
      return o.role == role && o.name.find(name_part) != std::string::npos;
    };
  }

  std::string said(size_t from) const { return "\nfocus on: " + last_ + "\nsaid: " + reader_->said_since(from); }

  // Ctrl+O, then Esc in the desktop's folder chooser: the keyboard comes
  // back to what `back_on` names, and the reader says its name.
  void chooser_hands_back(const std::function<bool(const SeenObject&)>& back_on) {
    ChooserOnScreen chooser(GTK_RESPONSE_CANCEL);  // answers a chooser a failed test leaves up
    const uint64_t before = window_->frames();
    window_->key_unwaited(XK_o, testing::kCtrl);  // the chooser holds the GUI thread
    const auto place = chooser.wait(Ms(60000));
    ASSERT_TRUE(place) << "the chooser never came up";
    window_->focus(place->window);
    ASSERT_TRUE(chooser.has_keyboard(Ms(20000)));
    const size_t from = reader_->mark();
    bool gone = false;
    for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
      window_->key_unwaited(XK_Escape);
      for (int i = 0; i < 5 && !gone; ++i) gone = !chooser.still_up(Ms(1000));
    }
    ASSERT_TRUE(gone) << "Esc closes the chooser";
    chooser.forget();
    ASSERT_TRUE(window_->drawn_after(before + 1, Ms(30000)));
    const std::optional<SeenObject> focus = focus_on(back_on);
    ASSERT_TRUE(focus) << "after Esc in the chooser" << said(from);
    EXPECT_TRUE(reader_->wait_for(from, focus->name, kSay)) << "after Esc in the chooser" << said(from);
  }

  std::string last_ = "nothing";
};

// Enter on a row of Extensões opens Buscar with that extension's files: the
// keyboard is on the first hit, which the reader says.
TEST_F(FocusByEar, EnterOnAnExtensionRowGivesTheKeyboardToTheFirstHit) {
  start();
  analyse("amostra");
  ASSERT_TRUE(window_->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Extensoes; }));
  ASSERT_TRUE(tab_to(is("table cell", ".jpg"))) << "Tab never reached the row of .jpg" << said(0);
  const size_t from = reader_->mark();
  window_->key(XK_Return);
  ASSERT_TRUE(window_->eventually([](AppState& s) { return s.view == ViewTab::Buscar; }));
  EXPECT_TRUE(focus_on(is("table cell", "ferias.jpg"))) << said(from);
  EXPECT_TRUE(reader_->wait_for(from, "ferias.jpg", kSay)) << said(from);
}

// A copy ticked in Duplicados and moved to the trash from the button, the
// move confirmed: the keyboard is on the list of groups (on the copy that
// took the moved one's place), which the reader says.
TEST_F(FocusByEar, AConfirmedMoveFromDuplicadosLeavesTheKeyboardOnTheGroups) {
  for (const char* name : {"primeira", "segunda", "terceira"})
    files_.file_of_size(std::string("amostra/copias/") + name + ".bin", 4096, 'x');
  start();
  analyse("amostra");
  ASSERT_TRUE(window_->on_gui([](AppState& s, Toolkit&) {
    s.view = ViewTab::Duplicados;
    start_duplicates_search(s, *s.analysis->tree->read());
  }));
  ASSERT_TRUE(window_->eventually([](AppState& s) {
    return s.duplicates.result && s.duplicates.result->size() == 1 && !s.jobs.running(JobKind::Duplicates);
  }));
  ASSERT_TRUE(tab_to(is("list", "Grupos de duplicados"))) << said(0);
  window_->key(XK_Down);  // the group's heading
  window_->key(XK_Down);  // its first copy
  ASSERT_TRUE(focus_on(is("list item", "primeira.bin"))) << said(0);  // the row shows the focus of its box
  window_->key(XK_space);
  ASSERT_TRUE(window_->eventually([](AppState& s) { return s.duplicates.marks.marked.size() == 1; }));
  ASSERT_TRUE(tab_to(is("push button", "Mover marcados"), /*back=*/true)) << said(0);
  window_->key(XK_Return);
  ASSERT_TRUE(window_->eventually([](AppState& s) { return s.recycle_confirmation.has_value(); }));
  ASSERT_TRUE(tab_to(is("push button", "Mover para a Lixeira"))) << said(0);
  const size_t from = reader_->mark();
  window_->key(XK_Return);
  ASSERT_TRUE(window_->eventually(
      [](AppState& s) { return !s.recycle_confirmation && !s.jobs.find<RecycleJob>() && s.recycling_ids.empty(); }));
  EXPECT_FALSE(std::filesystem::exists(files_.path("amostra/copias/primeira.bin"))) << "the copy was moved";
  const std::optional<SeenObject> focus = focus_on([](const SeenObject& o) {
    return (o.role == "list item" && o.name.find("/copias/") != std::string::npos) ||
           (o.role == "list" && o.name == "Grupos de duplicados");
  });
  ASSERT_TRUE(focus) << said(from);
  const std::string says = focus->role == "list" ? focus->name : std::filesystem::path(focus->name).filename().string();
  EXPECT_TRUE(reader_->wait_for(from, says, kSay)) << says << said(from);
}

// The first steps' first choice, a folder typed into the desktop's chooser:
// when the analysis ends, the keyboard is on the folder tree, and the
// reader says its row. A chooser opened then and closed with Esc gives it
// back to the tree.
TEST_F(FocusByEar, AnAnalysisFromTheFirstStepsLeavesTheKeyboardOnTheTree) {
  start();
  size_t from = 0;
  ASSERT_TRUE(reader_->wait_for(from, "Analisar o espaço em disco e exportar um relatório push button", kSay))
      << said(from);
  // A folder's name that another begins with: the chooser adds nothing to
  // it as it is typed. In the home folder, so that the path typed is short
  // wherever the test runs (the chooser's completions race a long one on a
  // busy machine).
  const std::string home = scratch_.path("janela-real/home");
  ASSERT_TRUE(std::filesystem::create_directories(home + "/amostra"));
  ASSERT_TRUE(std::filesystem::create_directories(home + "/amostra-antiga"));
  const std::string typed = "~/amostra";
  {
    ChooserOnScreen chooser(GTK_RESPONSE_CANCEL);
    const uint64_t before = window_->frames();
    window_->key_unwaited(XK_Return);  // the first choice, which holds the focus
    const auto place = chooser.wait(Ms(60000));
    ASSERT_TRUE(place) << "the chooser never came up";
    window_->focus(place->window);
    from = reader_->mark();
    ASSERT_TRUE(chooser.type_path(*window_, typed)) << "the entry never held the path, but " << chooser.entry();
    quiet_reader(from, typed.size());
    from = reader_->mark();
    window_->key_unwaited(XK_Return);
    bool up = true;
    for (int tick = 0; tick < 40 && up; ++tick) up = chooser.still_up(Ms(1000));
    if (up && chooser.entry_holds(typed, Ms(0))) window_->key_unwaited(XK_Return);
    ASSERT_TRUE(window_->drawn_after(before + 1, Ms(30000))) << "the chooser stayed up";
    chooser.forget();
  }
  ASSERT_TRUE(window_->wait_for_scan());
  const std::optional<SeenObject> focus = focus_on(is("tree item", "amostra"));
  ASSERT_TRUE(focus) << said(from);
  EXPECT_TRUE(reader_->wait_for(from, focus->name, kSay)) << said(from);
  chooser_hands_back(is("tree item", "amostra"));
}

// The same for a folder named on the command line.
TEST_F(FocusByEar, AnAnalysisFromTheCommandLineLeavesTheKeyboardOnTheTree) {
  CommandLine line;
  line.path = files_.path("amostra");
  start(line);
  ASSERT_TRUE(window_->wait_for_scan());
  const std::optional<SeenObject> focus = focus_on(is("tree item", "amostra"));
  ASSERT_TRUE(focus) << said(0);
  // Started after the window, the reader reads the focus it finds, or is
  // told of it when the analysis ends.
  EXPECT_TRUE(reader_->wait_for(0, focus->name, kSay)) << said(0);
  chooser_hands_back(is("tree item", "amostra"));
}

}  // namespace
}  // namespace tarnwick
