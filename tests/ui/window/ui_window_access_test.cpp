// The window as a screen reader meets it: the real window on a display of
// its own, put on the accessibility bus of a private session bus, read and
// used by an independent client (pyatspi) that finds the application, reads
// the labelled widgets with their roles, names and states, clicks them
// through their accessibility action, and sees the events of what changed
// and of the keyboard focus.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/format.h"
#include "support/accessibility_client.h"
#include "support/real_window.h"
#include "ui/commands/commands.h"

namespace tarnwick {
namespace {

using testing::AccessibilityClient;
using testing::RealWindow;
using testing::SeenEvent;
using testing::SeenObject;
using testing::TempTree;
using Ms = std::chrono::milliseconds;

constexpr Ms kLimit(20000);

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string describe(const std::vector<SeenEvent>& events) {
  std::string out;
  for (const SeenEvent& e : events)
    out += e.type + " [" + e.role + " '" + e.name + "'] " + std::to_string(e.detail1) + " " + e.data + "\n";
  return out;
}

// Collects the client's events until one satisfies `wanted` (true), or the
// limit passes (false); `seen` keeps every event read.
bool wait_for_event(AccessibilityClient& reader, std::vector<SeenEvent>& seen,
                    const std::function<bool(const SeenEvent&)>& wanted, Ms limit = kLimit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    for (SeenEvent& e : reader.events()) seen.push_back(std::move(e));
    if (std::any_of(seen.begin(), seen.end(), wanted)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(Ms(50));
  }
}

// Asks the client until the object with `role` and `name` satisfies `holds`.
bool eventually_seen(AccessibilityClient& reader, std::string_view role, std::string_view name,
                     const std::function<bool(const SeenObject&)>& holds, Ms limit = kLimit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    const std::vector<SeenObject> found = reader.find(role, name);
    if (!found.empty() && holds(found.front())) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(Ms(50));
  }
}

bool enabled(const SeenObject& o) { return o.has("enabled") && o.has("sensitive"); }

// Presses Tab until one object on the bus other than the one named `from`
// holds the focus (controls that are not on the bus, such as text fields,
// are passed); that object, or an empty one after 40 presses.
SeenObject tab_to_next(RealWindow& window, AccessibilityClient& reader, const std::string& from) {
  for (int i = 0; i < 40; ++i) {
    window.key(XK_Tab);
    (void)window.settle();
    const std::vector<SeenObject> focused = reader.focused();
    if (focused.size() == 1 && focused[0].name != from) return focused[0];
  }
  return {};
}

class AccessibilityBus : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.file_of_size("amostra/fotos/ferias.jpg", 3000);
    files_.file_of_size("amostra/docs/carta.txt", 1000);
    files_.file_of_size(std::string("amostra/") + kDeep + "/leia.txt", 10);
    ASSERT_TRUE(reader_.ok()) << reader_.failure();
    RealWindow::Options options;
    options.session_bus = reader_.bus();
    window_ = std::make_unique<RealWindow>(scratch_, options);
    ASSERT_TRUE(window_->ok()) << window_->failure();
    // The application is on the bus once its frame is there.
    const std::string title = *window_->read<std::string>([](AppState& s, Toolkit&) { return s.last_title; });
    ASSERT_FALSE(reader_.find("frame", title, kLimit).empty()) << "no frame named " << title;
  }

  void TearDown() override { window_.reset(); }

  // Three folders deep, with names long enough to overflow the breadcrumbs.
  static constexpr const char* kDeep =
      "uma-pasta-de-nome-bem-comprido-para-o-caminho-nao-caber-na-barra/"
      "outra-pasta-de-nome-bem-comprido-para-o-caminho-nao-caber/mais-uma-pasta-de-nome-bem-comprido";

  TempTree files_;
  TempTree scratch_;
  AccessibilityClient& reader_ = AccessibilityClient::shared();  // outlives every window
  std::unique_ptr<RealWindow> window_;
};

TEST_F(AccessibilityBus, ScreenReaderReadsAndUsesTheLabelledWidgets) {
  RealWindow& window = *window_;
  AccessibilityClient& reader = reader_;
  const std::string root = files_.path("amostra");

  // [SECTION] Before any analysis, with the first steps over the window
  const SeenObject app = reader.one("application", "Tarnwick");
  ASSERT_EQ(app.role, "application");
  ASSERT_TRUE(window.on_gui([](AppState& s, Toolkit&) { ASSERT_TRUE(s.show_first_steps); }));
  ASSERT_TRUE(window.settle());
  // A button behind a window over the main window takes no click, from the
  // mouse or from a screen reader.
  EXPECT_TRUE(reader.act("push button", "Opções"));
  ASSERT_TRUE(window.settle());
  EXPECT_TRUE(*window.read<bool>([](AppState& s, Toolkit&) { return !s.options_dialog.has_value(); }));
  ASSERT_TRUE(window.on_gui([](AppState& s, Toolkit&) { s.show_first_steps = false; }));
  ASSERT_TRUE(window.settle());

  // An idle window answers the bus without drawing a frame.
  const uint64_t frames = window.frames();
  const SeenObject refresh = reader.one("push button", "Atualizar análise");
  EXPECT_EQ(window.frames(), frames) << "a query drew frames";
  ASSERT_EQ(refresh.role, "push button");
  EXPECT_FALSE(refresh.has("enabled") || refresh.has("sensitive")) << "with nothing analysed";
  // A disabled button refuses its action itself (the bridge tells the
  // client it was done whatever the program answers): no analysis starts,
  // and a disabled menu button opens no menu.
  reader.act("push button", "Atualizar análise");
  ASSERT_TRUE(window.settle());
  EXPECT_TRUE(*window.read<bool>([](AppState& s, Toolkit&) { return !s.analysis && s.notice == std::nullopt; }));
  EXPECT_FALSE(enabled(reader.one("push button", "Exportar")));
  reader.act("push button", "Exportar");
  ASSERT_TRUE(window.settle());
  EXPECT_TRUE(reader.find("push button", "PDF (.pdf)…").empty()) << "the disabled menu opened";

  // [SECTION] The target bar, and an analysis started from the bus
  for (const char* name : {"Unidades e recentes", "Analisar"}) {
    const SeenObject button = reader.one("push button", name);
    EXPECT_EQ(button.role, "push button") << name;
    EXPECT_TRUE(enabled(button)) << name;
    EXPECT_EQ(button.actions, std::vector<std::string>{"click"}) << name;
    EXPECT_EQ(button.width, std::string_view(name) == "Analisar" ? 22 : 18) << name;
  }
  ASSERT_TRUE(window.on_gui([&](AppState& s, Toolkit&) { s.target_text = root; }));
  EXPECT_TRUE(reader.act("push button", "Analisar"));
  ASSERT_TRUE(window.wait_for_scan());
  EXPECT_EQ(*window.read<std::vector<std::string>>([](AppState& s, Toolkit&) { return s.roots; }),
            std::vector<std::string>{root});
  EXPECT_TRUE(eventually_seen(reader, "push button", "Atualizar análise", enabled)) << "after the analysis";
  // The frame is named by the window's title, which names the analysis now.
  const std::string title = *window.read<std::string>([](AppState& s, Toolkit&) { return s.last_title; });
  EXPECT_EQ(title.rfind(root + " - Tarnwick", 0), 0u) << title;
  EXPECT_EQ(reader.one("frame", title, kLimit).role, "frame") << title;

  // [SECTION] The folder tree: rows named by their label and size
  EXPECT_TRUE(reader.act("toggle button", "Tamanho"));
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.metric == SizeMetric::Tamanho; }));
  EXPECT_EQ(reader.one("tree", "Árvore de pastas").role, "tree");
  const SeenObject top = reader.one("tree item", root + " " + format_size(4010, SizeUnit::Auto), kLimit);
  EXPECT_TRUE(top.has("selected") && top.has("expanded") && top.has("expandable"))
      << top.name << " " << ::testing::PrintToString(top.states);
  const SeenObject photos = reader.one("tree item", "fotos " + format_size(3000, SizeUnit::Auto));
  EXPECT_TRUE(photos.has("expandable") && !photos.has("expanded") && !photos.has("selected")) << photos.name;

  // A change of the tree arrives as events: renamed rows, rows added.
  reader.events();
  std::vector<SeenEvent> seen;
  EXPECT_TRUE(reader.act("toggle button", "Número de arquivos"));
  EXPECT_TRUE(wait_for_event(reader, seen, [](const SeenEvent& e) {
    return e.type == "object:property-change:accessible-name" && e.role == "tree item" && e.name == "fotos 1";
  })) << describe(seen);
  EXPECT_TRUE(reader.act("push button", "Expandir"));
  EXPECT_TRUE(eventually_seen(reader, "push button", "Expandir até o nível 4", enabled));
  EXPECT_TRUE(reader.act("push button", "Expandir até o nível 4"));
  EXPECT_TRUE(wait_for_event(reader, seen, [](const SeenEvent& e) {
    return e.type == "object:children-changed:add" && e.name == "Árvore de pastas" &&
           e.data == "tree item:mais-uma-pasta-de-nome-bem-comprido 1";
  })) << describe(seen);

  // [SECTION] Breadcrumbs: a row clicked from the bus opens the deep folder
  EXPECT_TRUE(reader.act("tree item", "mais-uma-pasta-de-nome-bem-comprido 1"));
  ASSERT_TRUE(window.eventually([&](AppState& s) {
    const auto tree = s.analysis->tree->read();
    return node_path(*tree, s.current) == root + "/" + kDeep;
  }));
  const SeenObject hidden = reader.one("push button", "Níveis ocultos do caminho", kLimit);
  EXPECT_TRUE(enabled(hidden));
  // Read until they hold: on a loaded machine one read has found the
  // current folder's button without "enabled" for a moment.
  EXPECT_TRUE(eventually_seen(reader, "push button", "mais-uma-pasta-de-nome-bem-comprido", enabled));
  EXPECT_TRUE(eventually_seen(reader, "push button", "Mostrar o caminho completo para copiar", enabled));
  EXPECT_TRUE(reader.find("push button", "amostra").empty()) << "hidden behind \"…\"";
  EXPECT_TRUE(reader.act("push button", "Níveis ocultos do caminho"));
  // The hidden levels: the analysed root can be entered, the levels above it not.
  EXPECT_TRUE(eventually_seen(reader, "push button", "amostra", enabled));
  const std::string above = files_.root().substr(files_.root().rfind('/') + 1);  // the level above the root
  const SeenObject outside = reader.one("push button", above);
  EXPECT_EQ(outside.role, "push button") << above;
  EXPECT_FALSE(enabled(outside)) << above;
  EXPECT_TRUE(reader.act("push button", "amostra"));
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.current == 0; }));
  // At the root, the levels above it are labels.
  EXPECT_EQ(reader.one("label", above, kLimit).role, "label") << above;
  EXPECT_EQ(reader.one("push button", "amostra", kLimit).role, "push button");

  // [SECTION] The file menu page
  EXPECT_TRUE(reader.act("push button", "Arquivo"));
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.file_menu == 0; }));
  EXPECT_TRUE(eventually_seen(reader, "push button", "Salvar a análise em um arquivo de índice", enabled));
  EXPECT_TRUE(reader.act("push button", "Exportação"));
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.file_menu == 2; }));
  EXPECT_TRUE(eventually_seen(reader, "push button", "PDF (.pdf)", enabled));
  EXPECT_TRUE(reader.act("push button", "Arquivo"));
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.file_menu == 255; }));

  // [SECTION] Options: a radio choice stored from the bus
  EXPECT_TRUE(reader.act("push button", "Opções"));
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.options_dialog.has_value(); }));
  const SeenObject expert = reader.one("radio button", "Especialista", kLimit);
  EXPECT_TRUE(enabled(expert) && !expert.has("checked"));
  EXPECT_TRUE(reader.one("radio button", "Normal").has("checked"));
  EXPECT_TRUE(reader.act("radio button", "Especialista"));
  ASSERT_TRUE(window.eventually(
      [](AppState& s) { return s.options_dialog && s.options_dialog->prefs.modo_aplicacao == AppMode::Especialista; }));
  EXPECT_TRUE(
      eventually_seen(reader, "radio button", "Especialista", [](const SeenObject& o) { return o.has("checked"); }));
  // A number field's value set from the bus, clamped to its range as typing is.
  const std::string long_paths = "Mostrar em vermelho caminhos com mais de";
  EXPECT_TRUE(reader.set_value("spin button", long_paths, 500));
  EXPECT_TRUE(window.eventually(
      [](AppState& s) { return s.options_dialog && s.options_dialog->prefs.caminho_longo_tamanho == 500; }));
  EXPECT_TRUE(reader.set_value("spin button", long_paths, 99999));
  EXPECT_TRUE(window.eventually(
      [](AppState& s) { return s.options_dialog && s.options_dialog->prefs.caminho_longo_tamanho == 32000; }));
  EXPECT_TRUE(reader.act("push button", "OK"));
  ASSERT_TRUE(window.eventually([](AppState& s) { return !s.options_dialog; }));
  const std::string folder = *window.read<std::string>([](AppState& s, Toolkit&) { return *s.store.folder; });
  EXPECT_NE(read_text(folder + "/preferencias.txt").find("modo_aplicacao=especialista\n"), std::string::npos);

  // [SECTION] The keyboard focus follows the toolkit's navigation
  EXPECT_TRUE(reader.act("push button", "Opções"));
  ASSERT_TRUE(window.eventually([](AppState& s) { return s.options_dialog.has_value(); }));
  // The dialog's first frame measures it unseen: its controls have their
  // place from the next one.
  ASSERT_TRUE(eventually_seen(reader, "radio button", "Normal", [](const SeenObject& o) { return o.width > 0; }));
  const SeenObject normal = reader.one("radio button", "Normal", kLimit);
  const SeenObject frame = reader.one("frame", title);
  ASSERT_GT(normal.width, 0);
  reader.events();
  seen.clear();
  window.click(normal.x - frame.x + normal.width / 2, normal.y - frame.y + normal.height / 2);
  EXPECT_TRUE(wait_for_event(reader, seen, [](const SeenEvent& e) {
    return e.type == "object:state-changed:focused" && e.detail1 == 1 && e.role == "radio button" && e.name == "Normal";
  })) << describe(seen);
  std::vector<SeenObject> focused = reader.focused();
  ASSERT_EQ(focused.size(), 1u);
  EXPECT_EQ(focused[0].name, "Normal");
  // Tab moves it from control to control, over the main window and in it.
  const SeenObject next = tab_to_next(window, reader, "Normal");
  ASSERT_FALSE(next.name.empty()) << "Tab reached no control on the bus";
  EXPECT_TRUE(wait_for_event(reader, seen, [&](const SeenEvent& e) {
    return e.type == "object:state-changed:focused" && e.detail1 == 1 && e.name == next.name;
  })) << describe(seen);
  ASSERT_TRUE(window.on_gui([](AppState& s, Toolkit&) { s.options_dialog.reset(); }));
  ASSERT_TRUE(window.settle());
  const SeenObject first = tab_to_next(window, reader, "");
  EXPECT_FALSE(first.name.empty()) << "Tab reached no control of the main window on the bus";
  const SeenObject second = tab_to_next(window, reader, first.name);
  EXPECT_FALSE(second.name.empty()) << "after " << first.name;
}

// A screen reader says how deep a folder-tree row is from its "level"
// attribute, 1 for the analysed folder.
TEST_F(AccessibilityBus, TreeRowsTellTheirLevel) {
  RealWindow& window = *window_;
  AccessibilityClient& reader = reader_;
  const std::string root = files_.path("amostra");
  ASSERT_TRUE(window.on_gui([&](AppState& s, Toolkit& t) {
    s.show_first_steps = false;
    execute_command(s, t, Analyze{root});
  }));
  ASSERT_TRUE(window.wait_for_scan());
  ASSERT_TRUE(window.on_gui([](AppState& s, Toolkit& t) { execute_command(s, t, ExpandToLevel{4}); }));
  // An idle window draws no frame of its own for a change made from here.
  ASSERT_TRUE(window.eventually([](AppState& s) { return !s.tree_view.rows_dirty; })) << "the rows were not drawn";
  const std::pair<std::string, std::string> rows[] = {
      {root + " ", "level:1"},
      {"fotos ", "level:2"},
      {"uma-pasta-de-nome-bem-comprido-para-o-caminho-nao-caber-na-barra ", "level:2"},
      {"outra-pasta-de-nome-bem-comprido-para-o-caminho-nao-caber ", "level:3"},
      {"mais-uma-pasta-de-nome-bem-comprido ", "level:4"},
  };
  for (const auto& [name, level] : rows)
    EXPECT_EQ(reader.attributes("tree item", name, kLimit), std::vector<std::string>{level}) << name;
}

// The statistics views and the drives are tables to a screen reader, with
// the rows and columns of their model (all of it, not only the rows drawn),
// each one stop of the Tab order whose current row takes the focus.
TEST_F(AccessibilityBus, TheStatisticsViewsAndTheDrivesAreTablesOfAllTheirRows) {
  RealWindow& window = *window_;
  AccessibilityClient& reader = reader_;
  // More extensions than the page has room for.
  for (int i = 0; i < 40; ++i) files_.file_of_size("amostra/muitas/f." + std::to_string(i) + "x", 10);
  ASSERT_TRUE(window.on_gui([](AppState& s, Toolkit&) { s.show_first_steps = false; }));
  const auto drives = window.read<int>([](AppState& s, Toolkit&) { return int(s.drives.size()); });
  ASSERT_TRUE(drives);
  auto table_is = [&](const char* name, std::pair<int, int> wanted) {
    std::pair<int, int> size = reader.table_size("table", name);
    for (int i = 0; i < 200 && size != wanted; ++i) {
      std::this_thread::sleep_for(Ms(100));
      size = reader.table_size("table", name);
    }
    EXPECT_EQ(size, wanted) << name;
    EXPECT_TRUE(reader.one("table", name).has("focusable")) << name;
  };
  table_is("Unidades", {*drives, 4});

  const std::string root = files_.path("amostra");
  ASSERT_TRUE(window.on_gui([&](AppState& s, Toolkit&) { s.target_text = root; }));
  EXPECT_TRUE(reader.act("push button", "Analisar"));
  ASSERT_TRUE(window.wait_for_scan());
  const struct {
    ViewTab view;
    const char* name;
    std::pair<int, int> size;
  } views[] = {
      {ViewTab::Extensoes, "Extensões", {42, 6}},  // jpg, txt and the 40 others
      {ViewTab::Historico, "Histórico", {1, 4}},   // this analysis
  };
  // The view is drawn from the frame after the one that chose it.
  auto show = [&](ViewTab view) {
    ASSERT_TRUE(window.on_gui([&](AppState& s, Toolkit&) { s.view = view; }));
    ASSERT_TRUE(window.on_gui([](AppState&, Toolkit&) {}));
  };
  // Usuários and Histórico are not shown in the simple mode.
  ASSERT_TRUE(window.on_gui([](AppState& s, Toolkit&) { s.prefs.modo_aplicacao = AppMode::Especialista; }));
  for (const auto& v : views) {
    show(v.view);
    table_is(v.name, v.size);
  }
  // The owners are found when asked; every file is the test's.
  show(ViewTab::Usuarios);
  const std::vector<SeenObject> compute = reader.find_prefix("push button", "Calcular para", kLimit);
  ASSERT_FALSE(compute.empty());
  EXPECT_TRUE(reader.act("push button", compute.front().name));
  table_is("Usuários", {1, 5});
  show(ViewTab::Idade);
  EXPECT_TRUE(eventually_seen(reader, "table", "Idade dos arquivos", [](const SeenObject&) { return true; }));
  const std::pair<int, int> ages = reader.table_size("table", "Idade dos arquivos");
  EXPECT_GT(ages.first, 0);
  EXPECT_EQ(ages.second, 5);

  // Tab into Extensões: the focus goes to the current row's first cell.
  show(ViewTab::Extensoes);
  ASSERT_TRUE(window.settle());
  SeenObject reached;
  for (int i = 0; i < 60 && reached.role != "table cell"; ++i) {
    window.key(XK_Tab);
    (void)window.settle();
    const std::vector<SeenObject> focused = reader.focused();
    if (focused.size() == 1) reached = focused[0];
  }
  EXPECT_EQ(reached.role, "table cell") << reached.name;
}

// In every table a client finds each cell in agreement three ways: at the
// index it says it is at, the table's row and column there are the cell's
// own, and the table's index of that row and column is that index. The
// column headers come first, at row -1 (which a client asks for by column
// alone); the first row under them is row 0.
TEST_F(AccessibilityBus, EveryTableNumbersItsCellsOneWay) {
  RealWindow& window = *window_;
  AccessibilityClient& reader = reader_;
  ASSERT_TRUE(window.on_gui([](AppState& s, Toolkit&) { s.show_first_steps = false; }));
  auto agree = [&](const char* name) {
    std::vector<AccessibilityClient::CellPlace> cells;
    const auto until = std::chrono::steady_clock::now() + kLimit;
    while (cells.empty() && std::chrono::steady_clock::now() < until) {
      cells = reader.cells("table", name);
      if (cells.empty()) std::this_thread::sleep_for(Ms(100));
    }
    const int columns = reader.table_size("table", name).second;
    ASSERT_GT(columns, 0) << name;
    bool header = false, first_row = false;
    for (const AccessibilityClient::CellPlace& c : cells) {
      const std::string where = std::string(name) + " child " + std::to_string(c.asked);
      EXPECT_EQ(c.index, c.asked) << where;
      EXPECT_EQ(c.row_at, c.row) << where;
      EXPECT_EQ(c.column_at, c.column) << where;
      EXPECT_EQ(c.index_at, c.row >= 0 ? c.asked : -1) << where;
      header |= c.row == -1 && c.column == 0 && c.asked == 0;
      first_row |= c.row == 0 && c.column == 0 && c.asked == columns;
    }
    EXPECT_TRUE(header) << name << ": the first column's header first";
    EXPECT_TRUE(first_row) << name << ": the first row after the headers";
  };
  agree("Unidades");

  ASSERT_TRUE(window.on_gui([&](AppState& s, Toolkit& t) {
    s.prefs.modo_aplicacao = AppMode::Especialista;  // Histórico shows
    execute_command(s, t, Analyze{files_.path("amostra")});
  }));
  ASSERT_TRUE(window.wait_for_scan());
  const struct {
    ViewTab view;
    const char* name;
  } views[] = {{ViewTab::Detalhes, "Detalhes"},
               {ViewTab::Extensoes, "Extensões"},
               {ViewTab::Idade, "Idade dos arquivos"},
               {ViewTab::Maiores, "Arquivos principais"},
               {ViewTab::Historico, "Histórico"}};
  for (const auto& v : views) {
    // The view is drawn from the frame after the one that chose it.
    ASSERT_TRUE(window.on_gui([&](AppState& s, Toolkit&) { s.view = v.view; }));
    ASSERT_TRUE(window.on_gui([](AppState&, Toolkit&) {}));
    agree(v.name);
  }
}

}  // namespace
}  // namespace tarnwick
