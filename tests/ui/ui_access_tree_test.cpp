// The accessibility layer's kept tree, without the toolkit and the bus: what
// a frame's reports change in it and what the bridge is told, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/access/accessibility.h"

namespace tarnwick {

void PrintTo(const AccessiblePlace& place, std::ostream* out) {
  *out << "{row " << place.row << ", column " << place.column << "}";
}

namespace {

using Clock = AccessibilityLayer::Clock;
using namespace std::chrono_literals;

std::string who(const AccessibleNode* n) {
  if (!n) return "-";
  if (n->role == AccessibleRole::Application) return "app";
  return n->role == AccessibleRole::Frame ? "frame" : std::to_string(n->key);
}

// Writes down what the bridge is told, one line each.
class Recorder : public AccessibleSink {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> take() { return std::exchange(lines, {}); }

  void created(AccessibleNode& n) override { lines.push_back("made " + who(&n) + " " + n.name); }
  void added(AccessibleNode& p, size_t i, AccessibleNode& c) override {
    lines.push_back("add " + who(&p) + "[" + std::to_string(i) + "] " + who(&c));
  }
  void removed(AccessibleNode& p, size_t i, AccessibleNode& c) override {
    lines.push_back("remove " + who(&p) + "[" + std::to_string(i) + "] " + who(&c));
  }
  void destroyed(AccessibleNode& n) override { lines.push_back("gone " + who(&n)); }
  void renamed(AccessibleNode& n) override { lines.push_back("name " + who(&n) + " " + n.name); }
  void text_changed(AccessibleNode& n, std::string_view before) override {
    lines.push_back("text " + who(&n) + " " + std::string(before) + ">" + n.text);
  }
  void caret_moved(AccessibleNode& n) override { lines.push_back("caret " + who(&n) + " " + std::to_string(n.caret)); }
  void value_changed(AccessibleNode& n) override {
    lines.push_back("value " + who(&n) + " " + std::to_string(n.value ? n.value->current : -1));
  }
  void state_changed(AccessibleNode& n, AccessibleStates s, bool on) override {
    lines.push_back("state " + who(&n) + " " + std::to_string(s) + (on ? " on" : " off"));
  }
  void focus_moved(AccessibleNode* from, AccessibleNode* to) override {
    lines.push_back("focus " + who(from) + " " + who(to));
  }
  bool heard() const override { return listening; }
  bool listening = true;  // a client of the bus hears what is told
};

using Lines = std::vector<std::string>;
constexpr AccessibleKey kTree = 100;
const AccessibleWindow kWindow{"Tarnwick", true, 0, {}};

AccessibleReport button(AccessibleKey key, std::string_view name, bool enabled = true) {
  return {key, 0, AccessibleRole::PushButton, name, enabled ? kAccessibleEnabled : AccessibleStates(0), {}};
}
AccessibleReport row(AccessibleKey key, std::string_view name) {
  return {key, kTree, AccessibleRole::TreeItem, name, kAccessibleEnabled, {}};
}
AccessibleReport tree() { return {kTree, 0, AccessibleRole::Tree, "Árvore de pastas", kAccessibleEnabled, {}}; }

class KeptTree : public ::testing::Test {
 protected:
  // One frame of `reports`, the window as given.
  Lines frame(const std::vector<AccessibleReport>& reports, AccessibleWindow window = {"Tarnwick", true, 0, {}}) {
    layer.begin_frame();
    for (const AccessibleReport& r : reports) layer.report(r);
    due = layer.end_frame(window, now, sink);
    return sink.take();
  }
  std::vector<AccessibleKey> children(const AccessibleNode& n) {
    std::vector<AccessibleKey> keys;
    for (const AccessibleNode* c : n.children) keys.push_back(c->key);
    return keys;
  }

  AccessibilityLayer layer{"Tarnwick", "Tarnwick"};
  Recorder sink;
  Clock::time_point now = Clock::now();
  std::optional<Clock::time_point> due;
};

TEST_F(KeptTree, FirstFrameMakesEveryObjectThenNothingWhileNothingChanges) {
  EXPECT_EQ(frame({button(1, "Analisar"), tree(), row(11, "a 1 KB"), row(12, "b 2 KB"), button(2, "Voltar")}),
            (Lines{"made 1 Analisar", "made 100 Árvore de pastas", "made 11 a 1 KB", "made 12 b 2 KB", "made 2 Voltar",
                   "add frame[0] 1", "add frame[1] 100", "add frame[2] 2", "add 100[0] 11", "add 100[1] 12",
                   "state frame 64 on"}));
  EXPECT_EQ(children(layer.frame()), (std::vector<AccessibleKey>{1, kTree, 2}));
  EXPECT_EQ(layer.find(11)->parent, layer.find(kTree));
  EXPECT_EQ(layer.frame().parent, &layer.application());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(frame({button(1, "Analisar"), tree(), row(11, "a 1 KB"), row(12, "b 2 KB"), button(2, "Voltar")}),
              Lines{});
}

TEST_F(KeptTree, StatesAndNamesChangeInPlace) {
  frame({button(1, "Atualizar análise", false), button(2, "Pausar")});
  const AccessibleNode* first = layer.find(1);
  EXPECT_EQ(frame({button(1, "Atualizar análise", true), button(2, "Retomar")}),
            (Lines{"name 2 Retomar", "state 1 1 on"}));
  EXPECT_EQ(layer.find(1), first) << "the same object";
  AccessibleReport radio{3, 0, AccessibleRole::RadioButton, "Normal", kAccessibleEnabled | kAccessibleChecked, {}};
  frame({radio});
  radio.states = kAccessibleEnabled;
  EXPECT_EQ(frame({radio}), (Lines{"state 3 2 off"}));
}

TEST_F(KeptTree, NamesThatKeepChangingAreAnnouncedOnceAPause) {
  frame({row(11, "a 1 KB")});
  now += 2s;
  EXPECT_EQ(frame({row(11, "a 2 KB")}), (Lines{"name 11 a 2 KB"}));
  EXPECT_EQ(due, std::nullopt);
  now += 200ms;
  EXPECT_EQ(frame({row(11, "a 3 KB")}), Lines{}) << "held back";
  EXPECT_EQ(layer.find(11)->name, "a 3 KB") << "a query reads the latest";
  ASSERT_TRUE(due.has_value());
  EXPECT_EQ(*due, now - 200ms + AccessibilityLayer::kRenamePause);
  now += 200ms;
  EXPECT_EQ(frame({row(11, "a 4 KB")}), Lines{});
  now = *due;
  EXPECT_EQ(frame({row(11, "a 4 KB")}), (Lines{"name 11 a 4 KB"})) << "the latest, once the pause is over";
  EXPECT_EQ(due, std::nullopt);
  // A held name whose object goes is never announced.
  now += 2s;
  frame({row(11, "a 5 KB")});
  now += 100ms;
  frame({row(11, "a 6 KB")});
  EXPECT_EQ(frame({}), (Lines{"remove frame[0] 11", "gone 11"}));
  EXPECT_EQ(due, std::nullopt);
}

TEST_F(KeptTree, RowsScrolledAreRemovedAndAddedAtTheirPlaces) {
  frame({tree(), row(11, "a"), row(12, "b"), row(13, "c")});
  EXPECT_EQ(frame({tree(), row(12, "b"), row(13, "c"), row(14, "d")}),
            (Lines{"made 14 d", "remove 100[0] 11", "add 100[2] 14", "gone 11"}));
  EXPECT_EQ(frame({tree(), row(10, "z"), row(12, "b"), row(15, "e"), row(13, "c")}),
            (Lines{"made 10 z", "made 15 e", "remove 100[2] 14", "add 100[0] 10", "add 100[2] 15", "gone 14"}));
  EXPECT_EQ(children(*layer.find(kTree)), (std::vector<AccessibleKey>{10, 12, 15, 13}));
  // In another order: removed and added again, the same objects.
  const AccessibleNode* twelve = layer.find(12);
  EXPECT_EQ(frame({tree(), row(13, "c"), row(12, "b")}),
            (Lines{"remove 100[3] 13", "remove 100[2] 15", "remove 100[1] 12", "remove 100[0] 10", "add 100[0] 13",
                   "add 100[1] 12", "gone 10", "gone 15"}));
  EXPECT_EQ(layer.find(12), twelve);
  // Every row gone, the tree stays.
  EXPECT_EQ(frame({tree()}), (Lines{"remove 100[1] 12", "remove 100[0] 13", "gone 12", "gone 13"}));
}

TEST_F(KeptTree, ContainersAndKeysAsTheyCome) {
  // A parent that is not reported stands for the frame; a key reported
  // twice counts once; a container that goes takes its rows without
  // events on them.
  EXPECT_EQ(frame({row(11, "a"), button(1, "x"), button(1, "y")}),
            (Lines{"made 11 a", "made 1 x", "add frame[0] 11", "add frame[1] 1", "state frame 64 on"}));
  EXPECT_EQ(frame({tree(), row(11, "a"), button(1, "x")}),
            (Lines{"made 100 Árvore de pastas", "remove frame[0] 11", "add frame[0] 100", "add 100[0] 11"}));
  EXPECT_EQ(frame({button(1, "x")}), (Lines{"remove frame[0] 100", "gone 11", "gone 100"}));
  // Another kind of widget under the same id is another object.
  EXPECT_EQ(frame({AccessibleReport{1, 0, AccessibleRole::Label, "x", kAccessibleEnabled, {}}}),
            (Lines{"made 1 x", "remove frame[0] 1", "add frame[0] 1", "gone 1"}));
  EXPECT_EQ(layer.find(1)->role, AccessibleRole::Label);
  EXPECT_EQ(layer.size(), 1u);
}

TEST_F(KeptTree, NamesAreOneLineOfValidText) {
  frame({button(1, "Reiniciar como\nadministrador"), button(2,
                                                            "a\xff"
                                                            "b")});
  EXPECT_EQ(layer.find(1)->name, "Reiniciar como administrador");
  EXPECT_EQ(layer.find(2)->name,
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(KeptTree, ActionsWaitForTheNextFrameAndOnlyEnabledOnesAreTaken) {
  const AccessibleReport label{3, 0, AccessibleRole::Label, "tmp", kAccessibleEnabled, {}};
  frame({button(1, "Analisar"), button(2, "Atualizar análise", false), label});
  EXPECT_FALSE(layer.click(*layer.find(2))) << "disabled";
  EXPECT_FALSE(layer.click(*layer.find(3))) << "a label has no action";
  ASSERT_TRUE(layer.click(*layer.find(1)));
  EXPECT_FALSE(layer.take_click(1)) << "not before the frame";
  layer.begin_frame();
  EXPECT_FALSE(layer.take_click(2));
  EXPECT_TRUE(layer.take_click(1));
  EXPECT_FALSE(layer.take_click(1)) << "once";
  layer.report(button(1, "Analisar"));
  layer.end_frame({}, now, sink);
  // A click no widget took in its frame is dropped.
  ASSERT_TRUE(layer.click(*layer.find(1)));
  frame({button(1, "Analisar")});
  layer.begin_frame();
  EXPECT_FALSE(layer.take_click(1));
  layer.end_frame({}, now, sink);
}

TEST_F(KeptTree, FocusFollowsTheNavigationIdWhileTheWindowHasTheKeyboard) {
  const std::vector<AccessibleReport> reports{
      button(1, "Analisar"), button(2, "Voltar"), {3, 0, AccessibleRole::Label, "tmp", kAccessibleEnabled, {}}};
  frame(reports, {"Tarnwick", true, 0, {}});
  EXPECT_EQ(frame(reports, {"Tarnwick", true, 1, {}}), (Lines{"focus - 1"}));
  EXPECT_EQ(layer.focused(), layer.find(1));
  EXPECT_EQ(frame(reports, {"Tarnwick", true, 2, {}}), (Lines{"focus 1 2"}));
  EXPECT_EQ(frame(reports, {"Tarnwick", true, 3, {}}), (Lines{"focus 2 -"})) << "a label takes no focus";
  EXPECT_EQ(frame(reports, {"Tarnwick", true, 2, {}}), (Lines{"focus - 2"}));
  EXPECT_EQ(frame(reports, {"Tarnwick", false, 2, {}}), (Lines{"state frame 64 off", "focus 2 -"}));
  EXPECT_EQ(frame(reports, {"Tarnwick", true, 2, {}}), (Lines{"state frame 64 on", "focus - 2"}));
  // The focused object goes: nothing is focused. It stays readable, under
  // the container it was in, until another focused one goes.
  EXPECT_EQ(frame({button(1, "Analisar")}, {"Tarnwick", true, 2, {}}),
            (Lines{"remove frame[2] 3", "remove frame[1] 2", "gone 3", "focus 2 -"}));
  EXPECT_EQ(layer.focused(), nullptr);
  ASSERT_NE(layer.retired(), nullptr);
  EXPECT_EQ(layer.retired()->key, 2u);
  EXPECT_EQ(layer.retired()->parent, &layer.frame());
  EXPECT_EQ(layer.find(2), nullptr);
  EXPECT_EQ(frame({button(1, "Analisar")}, {"amostra - Tarnwick", true, 0, {}}),
            (Lines{"name frame amostra - Tarnwick"}));
}

TEST_F(KeptTree, ATreeOrTableHandsTheFocusToItsCurrentRow) {
  AccessibleReport current = row(12, "b");
  current.states |= kAccessibleCurrent;
  frame({tree(), row(11, "a"), current});
  EXPECT_EQ(frame({tree(), row(11, "a"), current}, {"Tarnwick", true, kTree, {}}), (Lines{"focus - 12"}));
  AccessibleReport moved = row(11, "a");
  moved.states |= kAccessibleCurrent;
  EXPECT_EQ(frame({tree(), moved, row(12, "b")}, {"Tarnwick", true, kTree, {}}),
            (Lines{"state 11 1024 on", "state 12 1024 off", "focus 12 11"}));
  // With no current row drawn the tree itself holds it; the row that had
  // it stays readable under the tree meanwhile.
  EXPECT_EQ(frame({tree(), row(12, "b")}, {"Tarnwick", true, kTree, {}}), (Lines{"remove 100[0] 11", "focus 11 100"}));
  ASSERT_NE(layer.retired(), nullptr);
  EXPECT_EQ(layer.retired()->parent, layer.find(kTree));
}

// The bridge passes nothing on until a client is known to it: the
// window's activation and the focus told before then are told again once
// it is (a reader running as the program starts learns which window is
// active), and only then.
TEST_F(KeptTree, TheActiveWindowAndTheFocusAreToldAgainOnceTheBridgeIsHeard) {
  const std::vector<AccessibleReport> reports{button(1, "Analisar"), button(2, "Voltar")};
  const AccessibleWindow window{"Tarnwick", true, 1, {}};
  sink.listening = false;
  frame(reports, window);
  EXPECT_EQ(frame(reports, window), Lines{});
  sink.listening = true;
  EXPECT_EQ(frame(reports, window), (Lines{"state frame 64 on", "focus - 1"}));
  EXPECT_EQ(frame(reports, window), Lines{});
  // Heard from the first frame: told once.
  AccessibilityLayer heard_at_once{"Tarnwick", "Tarnwick"};
  Recorder told;
  for (int i = 0; i < 2; ++i) {
    heard_at_once.begin_frame();
    for (const AccessibleReport& r : reports) heard_at_once.report(r);
    heard_at_once.end_frame(window, now, told);
  }
  EXPECT_EQ(std::count(told.lines.begin(), told.lines.end(), "focus - 1"), 1) << ::testing::PrintToString(told.lines);
}

// What replaces the focused row tells the reader of the row the focus is on
// now: the focused cell of another item's list under the same row number
// is a new object (a reader follows the focus from object to object), and
// the one the focus left, scrolled away or replaced, stays readable under
// its container until the next one goes.
TEST_F(KeptTree, WhatReplacesTheFocusedRowIsANewObjectAndTheOldOneStaysReadable) {
  constexpr AccessibleKey kTable = 200;
  AccessibleReport table{kTable, 0, AccessibleRole::Table, "Detalhes", kAccessibleEnabled, {}};
  table.rows = 2;
  table.columns = 1;
  auto cell = [](AccessibleKey key, int32_t row, std::string_view name, bool current) {
    AccessibleReport r{key, kTable, AccessibleRole::TableCell, name, kAccessibleEnabled, {}};
    r.states |= current ? kAccessibleCurrent : 0;
    r.row = row;
    r.column = 0;
    return r;
  };
  const AccessibleWindow on_table{"Tarnwick", true, kTable, {}};
  frame({table, cell(210, 0, "fotos", true), cell(211, 1, "docs", false)}, on_table);
  const AccessibleNode* before = layer.find(210);
  ASSERT_EQ(layer.focused(), before);
  // Another folder's list: the focused cell is made anew, the other one renamed in place.
  EXPECT_EQ(frame({table, cell(210, 0, "ferias.jpg", true), cell(211, 1, "outra", false)}, on_table),
            (Lines{"made 210 ferias.jpg", "focus 210 210"}));
  EXPECT_NE(layer.find(210), before);
  EXPECT_EQ(layer.focused(), layer.find(210));
  ASSERT_EQ(layer.retired(), before);
  EXPECT_EQ(layer.retired()->parent, layer.find(kTable));
  EXPECT_EQ(layer.find(211)->name, "outra");
  // A cell renamed without the focus, or the focused one unchanged: nothing.
  EXPECT_EQ(frame({table, cell(210, 0, "ferias.jpg", true), cell(211, 1, "mais", false)}, on_table), Lines{});
  // The focus comes to a cell renamed in the same frame: a new object too,
  // which a client reads afresh.
  const AccessibleNode* second = layer.find(211);
  EXPECT_EQ(frame({table, cell(210, 0, "x", false), cell(211, 1, "carta.txt", true)}, on_table),
            (Lines{"made 211 carta.txt", "gone 211", "state 210 1024 off", "focus 210 211"}));
  EXPECT_NE(layer.find(211), second);
  ASSERT_NE(layer.focused(), nullptr);
  EXPECT_EQ(layer.focused()->name, "carta.txt");

  // A tree scrolled by a page: the row the focus left stays readable; the
  // one before it goes now.
  AccessibleReport current = row(12, "b");
  current.states |= kAccessibleCurrent;
  const AccessibleWindow on_tree{"Tarnwick", true, kTree, {}};
  frame({tree(), row(11, "a"), current}, on_tree);
  AccessibleReport paged = row(14, "d");
  paged.states |= kAccessibleCurrent;
  const Lines scrolled = frame({tree(), row(13, "c"), paged}, on_tree);
  EXPECT_NE(std::find(scrolled.begin(), scrolled.end(), "focus 12 14"), scrolled.end())
      << ::testing::PrintToString(scrolled);
  EXPECT_NE(std::find(scrolled.begin(), scrolled.end(), "gone 11"), scrolled.end());
  EXPECT_EQ(std::find(scrolled.begin(), scrolled.end(), "gone 12"), scrolled.end()) << "still readable";
  ASSERT_NE(layer.retired(), nullptr);
  EXPECT_EQ(layer.retired()->key, 12u);
  EXPECT_EQ(layer.retired()->parent, layer.find(kTree));
  EXPECT_EQ(layer.find(kTree)->children.size(), 2u) << "not among the tree's rows";
  // Its container goes: it goes with it, and the row the focus was on
  // stays under the window.
  const Lines gone = frame({button(1, "Analisar")}, {"Tarnwick", true, kTree, {}});
  EXPECT_NE(std::find(gone.begin(), gone.end(), "gone 12"), gone.end()) << ::testing::PrintToString(gone);
  ASSERT_NE(layer.retired(), nullptr);
  EXPECT_EQ(layer.retired()->key, 14u);
  EXPECT_EQ(layer.retired()->parent, &layer.frame());
}

// A row chosen by the keys is drawn once the tree has scrolled to it: the
// tree holds the focus for a frame, and the row the focus left is the one
// that stays readable when it scrolls away.
TEST_F(KeptTree, TheRowTheFocusLeftForItsTreeStaysReadableWhenItScrollsAway) {
  AccessibleReport current = row(12, "b");
  current.states |= kAccessibleCurrent;
  const AccessibleWindow on_tree{"Tarnwick", true, kTree, {}};
  frame({tree(), row(11, "a"), current}, on_tree);
  EXPECT_EQ(frame({tree(), row(11, "a"), row(12, "b")}, on_tree), (Lines{"state 12 1024 off", "focus 12 100"}));
  AccessibleReport end = row(19, "z");
  end.states |= kAccessibleCurrent;
  const Lines scrolled = frame({tree(), row(18, "y"), end}, on_tree);
  EXPECT_NE(std::find(scrolled.begin(), scrolled.end(), "focus 100 19"), scrolled.end())
      << ::testing::PrintToString(scrolled);
  EXPECT_EQ(std::find(scrolled.begin(), scrolled.end(), "gone 12"), scrolled.end())
      << ::testing::PrintToString(scrolled);
  ASSERT_NE(layer.retired(), nullptr);
  EXPECT_EQ(layer.retired()->key, 12u);
  EXPECT_EQ(layer.retired()->name, "b");
}

// The title follows the target field's text: while the keyboard is in a
// text field of the window, the frame's new name is not told (a reader
// would say it after each key typed), though read when asked; it is told
// once the keyboard leaves the field, before the focus lands elsewhere.
TEST_F(KeptTree, TheTitleIsToldOnceTheKeyboardLeavesTheFieldTypedIn) {
  AccessibleReport field{5, 0, AccessibleRole::Entry, "Alvo da análise", kAccessibleEnabled | kAccessibleEditable, {}};
  frame({button(1, "Analisar"), field}, {"Tarnwick", true, 5, {}});
  field.text = "/t";
  EXPECT_EQ(frame({button(1, "Analisar"), field}, {"/t - Tarnwick", true, 5, {}}), (Lines{"text 5 >/t"}));
  EXPECT_EQ(layer.frame().name, "/t - Tarnwick") << "read when asked";
  field.text = "/tm";
  EXPECT_EQ(frame({button(1, "Analisar"), field}, {"/tm - Tarnwick", true, 5, {}}), (Lines{"text 5 /t>/tm"}));
  EXPECT_EQ(frame({button(1, "Analisar"), field}, {"/tm - Tarnwick", true, 1, {}}),
            (Lines{"name frame /tm - Tarnwick", "focus 5 1"}));
  // Back where it was: nothing to tell.
  frame({button(1, "Analisar"), field}, {"/tm - Tarnwick", true, 5, {}});
  frame({button(1, "Analisar"), field}, {"/tmx - Tarnwick", true, 5, {}});
  EXPECT_EQ(frame({button(1, "Analisar"), field}, {"/tm - Tarnwick", true, 1, {}}), (Lines{"focus 5 1"}));
}

TEST_F(KeptTree, AWindowOverTheMainOneTakesTheKeyboardAndGivesItBack) {
  constexpr AccessibleKey kDialog = 50;
  const AccessibleReport dialog{kDialog,
                                kAccessibleApplication,
                                AccessibleRole::Dialog,
                                "Mover para a Lixeira?",
                                kAccessibleEnabled | kAccessibleModal,
                                {}};
  AccessibleReport cancel = button(51, "Cancelar");
  cancel.parent = kDialog;
  cancel.states |= kAccessibleDefault;
  AccessibleReport move = button(52, "Mover para a Lixeira");
  move.parent = kDialog;
  frame({button(1, "Analisar")}, {"Tarnwick", true, 1, {}});
  // The dialog is the application's, beside the frame. Measured unseen in
  // its first frame, it takes nothing yet; once it shows it has the
  // keyboard, and its default button the focus while no control of it has
  // one.
  AccessibleReport measured = dialog;
  measured.states |= kAccessibleHidden;
  EXPECT_EQ(frame({button(1, "Analisar"), measured, cancel, move}, {"Tarnwick", true, 1, {}}),
            (Lines{"made 50 Mover para a Lixeira?", "made 51 Cancelar", "made 52 Mover para a Lixeira", "add app[1] 50",
                   "add 50[0] 51", "add 50[1] 52"}));
  EXPECT_EQ(frame({button(1, "Analisar"), dialog, cancel, move}, {"Tarnwick", true, 1, {}}),
            (Lines{"state 50 128 off", "state frame 64 off", "state 50 64 on", "focus 1 51"}));
  EXPECT_EQ(frame({button(1, "Analisar"), dialog, cancel, move}, {"Tarnwick", true, 52, {}}), (Lines{"focus 51 52"}));
  EXPECT_EQ(frame({button(1, "Analisar")}, {"Tarnwick", true, 1, {}}),
            (Lines{"remove app[1] 50", "gone 50", "gone 51", "gone 52", "state frame 64 on", "focus - 1"}));
}

TEST_F(KeptTree, AFieldTellsOfItsTextAfterTheFocusAndNotOfItsCaretWhenReached) {
  AccessibleReport field{5, 0, AccessibleRole::Entry, "Alvo da análise", kAccessibleEnabled | kAccessibleEditable, {}};
  field.text = "/tm";
  field.caret = 3;
  frame({button(1, "Analisar"), field}, {"Tarnwick", true, 1, {}});
  field.text = "/tmp";
  field.caret = 4;
  EXPECT_EQ(frame({button(1, "Analisar"), field}, {"Tarnwick", true, 5, {}}), (Lines{"focus 1 5", "text 5 /tm>/tmp"}));
  field.text = "/tmp/";
  field.caret = 5;
  EXPECT_EQ(frame({button(1, "Analisar"), field}, {"Tarnwick", true, 5, {}}),
            (Lines{"text 5 /tmp>/tmp/", "caret 5 5"}));
}

TEST_F(KeptTree, NumberFieldsTakeAValueSetFromTheBusInTheNextFrame) {
  AccessibleReport number{7, 0, AccessibleRole::SpinButton, "Quantidade de arquivos:", kAccessibleEnabled, {}};
  number.value = AccessibleValue{100, 10, 10000, 1};
  frame({number, button(1, "OK")});
  EXPECT_FALSE(layer.set_value(*layer.find(1), 5)) << "a button holds no value";
  ASSERT_TRUE(layer.set_value(*layer.find(7), 250));
  layer.begin_frame();
  EXPECT_EQ(layer.take_value(1), std::nullopt);
  EXPECT_EQ(layer.take_value(7), 250);
  EXPECT_EQ(layer.take_value(7), std::nullopt) << "once";
  number.value->current = 250;
  layer.report(number);
  layer.report(button(1, "OK"));
  layer.end_frame(kWindow, now, sink);
  EXPECT_EQ(sink.take(), (Lines{"value 7 250.000000"}));
  number.states = 0;
  frame({number});
  EXPECT_FALSE(layer.set_value(*layer.find(7), 3)) << "disabled";
}

TEST_F(KeptTree, OutcomesAreToldOnceAsNotificationsThatShow) {
  frame({button(1, "Analisar")});
  layer.begin_frame();
  layer.report(button(1, "Analisar"));
  layer.announce("Análise concluída");
  layer.announce("3 arquivos");
  layer.end_frame(kWindow, now, sink);
  const Lines told = sink.take();
  ASSERT_EQ(told.size(), 3u) << ::testing::PrintToString(told);
  EXPECT_EQ(told[0].rfind("made ", 0), 0u);
  EXPECT_NE(told[0].find("Análise concluída. 3 arquivos"), std::string::npos) << told[0];
  EXPECT_EQ(told[2].rfind("state ", 0), 0u);
  EXPECT_NE(told[2].find(" 128 off"), std::string::npos) << "made showing: " << told[2];
  EXPECT_EQ(frame({button(1, "Analisar")}), Lines{}) << "told once, kept for a reader that asks";
  for (size_t i = 0; i < AccessibilityLayer::kKeptAnnouncements; ++i) {
    layer.begin_frame();
    layer.announce("mais");
    layer.end_frame(kWindow, now, sink);
  }
  EXPECT_EQ(layer.frame().children.size(), AccessibilityLayer::kKeptAnnouncements) << "the oldest went";
  for (const AccessibleNode* told : layer.frame().children) EXPECT_EQ(told->name, "mais");
}

// Each outcome is an object of its own, also beyond the few kept: the
// fifth and later are made and shown like the first, and the ones still
// kept are never renamed to carry a newer text.
TEST_F(KeptTree, EveryNewOutcomeIsANewObjectThatIsTold) {
  constexpr size_t kTold = AccessibilityLayer::kKeptAnnouncements + 3;
  std::vector<AccessibleKey> keys;
  for (size_t i = 0; i < kTold; ++i) {
    SCOPED_TRACE(i);
    const std::string text = "resultado " + std::to_string(i);
    layer.begin_frame();
    layer.announce(text);
    layer.end_frame(kWindow, now, sink);
    const Lines told = sink.take();
    const AccessibleNode* newest = layer.frame().children.back();
    ASSERT_EQ(newest->name, text);
    const std::string key = std::to_string(newest->key);
    EXPECT_NE(std::find(told.begin(), told.end(), "made " + key + " " + text), told.end())
        << ::testing::PrintToString(told);
    EXPECT_NE(std::find(told.begin(), told.end(), "state " + key + " 128 off"), told.end())
        << ::testing::PrintToString(told);
    for (const std::string& line : told) EXPECT_NE(line.rfind("name ", 0), 0u) << "an older outcome renamed: " << line;
    EXPECT_EQ(std::find(keys.begin(), keys.end(), newest->key), keys.end()) << "a key used before";
    keys.push_back(newest->key);
  }
  std::vector<std::string> kept, newest;
  for (const AccessibleNode* n : layer.frame().children) kept.push_back(n->name);
  for (size_t i = kTold - AccessibilityLayer::kKeptAnnouncements; i < kTold; ++i)
    newest.push_back("resultado " + std::to_string(i));
  EXPECT_EQ(kept, newest);
}

// The bus's bridge passes nothing on until a client has made itself known
// to it, a moment after the window is up: an outcome of the first frames
// waits for that, and with no client at all it is told at the end of its
// wait, for a reader that asks later.
TEST_F(KeptTree, AnOutcomeWaitsUntilTheBridgeIsHeard) {
  const auto told = [](const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(" " + text); });
  };
  sink.listening = false;
  layer.begin_frame();
  layer.announce("Análise concluída");
  layer.end_frame(kWindow, now, sink);
  EXPECT_FALSE(told(sink.take(), "Análise concluída")) << "nobody hears it yet";
  EXPECT_TRUE(layer.frame().children.empty());
  now += 1s;
  layer.begin_frame();
  due = layer.end_frame(kWindow, now, sink);
  EXPECT_EQ(sink.take(), Lines{});
  EXPECT_EQ(due, now - 1s + AccessibilityLayer::kUnheardWait) << "a frame at the end of the wait";
  sink.listening = true;
  layer.begin_frame();
  layer.end_frame(kWindow, now, sink);
  const Lines lines = sink.take();
  EXPECT_TRUE(told(lines, "Análise concluída")) << ::testing::PrintToString(lines);
  ASSERT_EQ(layer.frame().children.size(), 1u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "state " + who(layer.frame().children[0]) + " 128 off"), lines.end())
      << "shown: " << ::testing::PrintToString(lines);

  sink.listening = false;
  layer.begin_frame();
  layer.announce("1 encontrado(s)");
  layer.end_frame(kWindow, now, sink);
  EXPECT_FALSE(told(sink.take(), "1 encontrado(s)"));
  now += AccessibilityLayer::kUnheardWait;
  layer.begin_frame();
  layer.end_frame(kWindow, now, sink);
  EXPECT_TRUE(told(sink.take(), "1 encontrado(s)")) << "told at the end of its wait";
}

TEST_F(KeptTree, AnOutcomeShowsNoMoreOnceANewerOneIsTold) {
  layer.begin_frame();
  layer.announce("Análise concluída");
  layer.end_frame(kWindow, now, sink);
  ASSERT_EQ(layer.frame().children.size(), 1u);
  const AccessibleNode* first = layer.frame().children[0];
  sink.take();
  layer.begin_frame();
  layer.announce("1 encontrado(s)");
  layer.end_frame(kWindow, now, sink);
  const Lines told = sink.take();
  EXPECT_NE(std::find(told.begin(), told.end(), "state " + who(first) + " 128 on"), told.end())
      << ::testing::PrintToString(told);
  ASSERT_EQ(layer.frame().children.size(), 2u);
  EXPECT_TRUE(layer.frame().children[0]->states & kAccessibleHidden) << "the older one";
  EXPECT_FALSE(layer.frame().children[1]->states & kAccessibleHidden) << "the newer one";
}

TEST_F(KeptTree, ATableIsToldOfNoCellAndFindsThemByRowAndColumn) {
  constexpr AccessibleKey kTable = 200;
  const AccessibleReport table{kTable, 0, AccessibleRole::Table, "Detalhes", kAccessibleEnabled, {}};
  auto cell = [](AccessibleKey key, int32_t row, int32_t column) {
    AccessibleReport r{key, kTable, AccessibleRole::TableCell, "c", kAccessibleEnabled, {}};
    r.row = row;
    r.column = column;
    return r;
  };
  // Containers entered take the reports that name no parent.
  layer.begin_frame();
  layer.report(table);
  layer.enter(kTable);
  layer.report({201, 0, AccessibleRole::ColumnHeader, "Nome", kAccessibleEnabled, {}});
  layer.leave();
  layer.report(button(1, "Analisar"));
  layer.end_frame(kWindow, now, sink);
  EXPECT_EQ(sink.take(), (Lines{"made 200 Detalhes", "made 201 Nome", "made 1 Analisar", "add frame[0] 200",
                                "add frame[1] 1", "state frame 64 on"}));
  EXPECT_EQ(layer.find(201)->parent, layer.find(kTable));
  EXPECT_EQ(frame({table, cell(210, 0, 0), cell(211, 0, 1)}),
            (Lines{"made 210 c", "made 211 c", "remove frame[1] 1", "gone 1", "gone 201"}));
  EXPECT_EQ(frame({table, cell(211, 0, 1), cell(212, 1, 0)}), (Lines{"made 212 c", "gone 210"}));
  EXPECT_EQ(layer.cell(*layer.find(kTable), 1, 0), layer.find(212));
  EXPECT_EQ(layer.cell(*layer.find(kTable), 0, 0), nullptr) << "a row not drawn";
}

// A client numbers a table's children as the user sees its rows: the
// column headers first, then every row of the model, drawn or not; a list
// that reports its model's rows numbers its items by their row. The index
// a client reads from a child is the one that finds it, and a table's row
// at that index is the child's own row.
TEST_F(KeptTree, ATableOrListNumbersItsChildrenByTheirPlaceInTheModel) {
  constexpr AccessibleKey kTable = 200, kList = 300;
  AccessibleReport table{kTable, 0, AccessibleRole::Table, "Detalhes", kAccessibleEnabled, {}};
  table.rows = 50;
  table.columns = 3;
  AccessibleReport list{kList, 0, AccessibleRole::List, "Grupos", kAccessibleEnabled, {}};
  list.rows = 500;
  auto placed = [](AccessibleKey key, AccessibleKey parent, AccessibleRole role, int32_t row, int32_t column) {
    AccessibleReport r{key, parent, role, "x", kAccessibleEnabled, {}};
    r.row = row;
    r.column = column;
    return r;
  };
  std::vector<AccessibleReport> reports{table, list};
  // The rows drawn, scrolled to the middle of the table and the end of the
  // list; the headers reported after them, as the lists do.
  for (int32_t row : {20, 21})
    for (int32_t column = 0; column < 3; ++column)
      reports.push_back(placed(1000 + row * 10 + column, kTable, AccessibleRole::TableCell, row, column));
  for (int32_t column = 0; column < 3; ++column)
    reports.push_back(placed(210 + column, kTable, AccessibleRole::ColumnHeader, -1, column));
  for (int32_t row : {497, 498, 499}) reports.push_back(placed(3000 + row, kList, AccessibleRole::ListItem, row, -1));
  reports.push_back(placed(399, kList, AccessibleRole::PushButton, -1, -1));  // in no row
  frame(reports);
  const AccessibleNode& t = *layer.find(kTable);
  const AccessibleNode& l = *layer.find(kList);

  EXPECT_EQ(bus_child_count(t), 51 * 3);
  EXPECT_EQ(bus_child_count(l), 501) << "its rows, and the child in none after them";
  const struct {
    AccessibleKey key;
    int32_t index;
  } indices[] = {{210, 0}, {212, 2}, {1200, 63}, {1212, 68}, {3497, 497}, {3499, 499}, {399, 500}};
  for (const auto& [key, index] : indices) {
    const AccessibleNode& child = *layer.find(key);
    EXPECT_EQ(bus_index(child), index) << key;
    EXPECT_EQ(bus_child(*child.parent, index), &child) << key;
  }
  EXPECT_EQ(table_place(t, 63), (AccessiblePlace{20, 0})) << "the row a reader says, from 0";
  EXPECT_EQ(table_place(t, 2), (AccessiblePlace{-1, 2})) << "a header is in no row";
  EXPECT_EQ(table_place(t, 153), AccessiblePlace{});
  EXPECT_EQ(table_index(t, 20, 0), 63);
  EXPECT_EQ(table_index(t, -1, 1), 1);
  EXPECT_EQ(table_index(t, 50, 0), -1);
  EXPECT_EQ(table_index(t, 0, 3), -1);

  // A place whose row is not drawn holds nothing kept, and says which
  // place it is; past the children there is nothing at all.
  const struct {
    const AccessibleNode* parent;
    int32_t index;
    AccessiblePlace place;
  } empty[] = {{&t, 3, {0, 0}}, {&t, 152, {49, 2}}, {&t, 153, {}}, {&l, 0, {0, -1}}, {&l, 501, {}}, {&t, -1, {}}};
  for (const auto& [parent, index, place] : empty) {
    AccessiblePlace found{7, 7};
    EXPECT_EQ(bus_child(*parent, index, &found), nullptr) << index;
    EXPECT_EQ(found, place) << index;
  }

  // Without a count of its model a container numbers what it holds.
  list.rows = -1;
  reports[1] = list;
  frame(reports);
  EXPECT_EQ(bus_child_count(*layer.find(kList)), 4);
  EXPECT_EQ(bus_index(*layer.find(3499)), 2);
  EXPECT_FALSE(layer.find(kList)->manages_descendants());
  EXPECT_TRUE(layer.find(kTable)->manages_descendants());
}

// A list whose current row holds a box to tick hands the focus to the box.
TEST_F(KeptTree, AListHandsTheFocusToTheControlOfItsCurrentRow) {
  constexpr AccessibleKey kList = 300;
  AccessibleReport list{kList, 0, AccessibleRole::List, "Grupos", kAccessibleEnabled, {}};
  list.rows = 2;
  AccessibleReport heading{301, kList, AccessibleRole::ListItem, "a: 2 cópias", kAccessibleEnabled, {}};
  heading.row = 0;
  AccessibleReport copy{302, kList, AccessibleRole::ListItem, "/a", kAccessibleEnabled, {}};
  copy.row = 1;
  AccessibleReport box{303, 302, AccessibleRole::CheckBox, "/a", kAccessibleEnabled | kAccessibleCurrent, {}};
  frame({list, heading, copy, box});
  EXPECT_EQ(frame({list, heading, copy, box}, {"Tarnwick", true, kList, {}}), (Lines{"focus - 303"}));
}

}  // namespace
}  // namespace tarnwick
