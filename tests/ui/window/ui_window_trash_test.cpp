// Moving items to the desktop's trash in the real window, with real X
// events: names another system would refuse go as they are, the folder that
// holds the trash is refused as protected before anything moves, and the
// Duplicados refusal for a kept copy that changed names the step that
// clears it, which then lets the move through.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/winutil.h"
#include "desktop/drives.h"
#include "desktop/trash.h"
#include "engine/duplicates.h"
#include "support/real_window.h"
#include "support/window_probes.h"
#include "ui/commands/commands.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/views/duplicate_rows.h"

namespace tarnwick {
namespace {

using testing::act;
using testing::click_middle;
using testing::list_row_rect;
using testing::PixelRect;
using testing::RealWindow;
using testing::TempTree;
using Ms = std::chrono::milliseconds;
namespace fs = std::filesystem;

// A notice as its title and text, readable in a failure (or "nenhum").
std::string shown(const std::optional<Notice>& n) { return n ? n->title + ": " + n->text : "nenhum"; }
// A file's size, 0 when it is not there.
uintmax_t size_of(const std::string& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The trash takes nothing from an in-memory volume: the test's folders go
// where the build is when the temporary folder is one.
std::unique_ptr<testing::ScopedEnv> folders_on_a_disk() {
  const auto volume = volume_of(fs::temp_directory_path().string());
  if (volume && volume->kind == VolumeKind::Fixed) return nullptr;
  return std::make_unique<testing::ScopedEnv>("TMPDIR", fs::current_path().string());
}

class TrashWindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<testing::ScopedEnv> on_disk = folders_on_a_disk();
  TempTree disk;
  TempTree scratch;
  std::unique_ptr<RealWindow> window;

  std::string trash() const { return scratch.path("janela-real/data/Trash"); }

  void start(const std::string& folder) {
    RealWindow::Options options;
    options.line.path = folder;
    window = std::make_unique<RealWindow>(scratch, options);
    ASSERT_TRUE(window->ok()) << window->failure();
    ASSERT_TRUE(window->wait_for_scan());
    ASSERT_TRUE(window->settle());
  }

  void click(const PixelRect& r) { click_middle(*window, r); }
  void key(unsigned long keysym, unsigned modifiers = 0) {
    act(*window, [&] { window->key(keysym, modifiers); });
  }

  NodeId child_named(NodeId parent, const std::string& name) {
    return window
        ->read<NodeId>([&](AppState& s, Toolkit&) {
          const auto tree = s.analysis->tree->read();
          for (NodeId c : tree->children(parent))
            if (tree->name(c) == name) return c;
          return kNoNode;
        })
        .value_or(kNoNode);
  }

  // Clicks the confirmation's "Mover para a Lixeira" once it shows.
  void confirm_move() {
    ASSERT_TRUE(window->eventually([](AppState& s) { return s.recycle_confirmation.has_value(); }))
        << "no confirmation";
    std::optional<PixelRect> button;
    for (int i = 0; i < 20 && !button; ++i) button = window->item_rect("##janela-lixeira", "Mover para a Lixeira");
    ASSERT_TRUE(button) << "the confirmation's button is not drawn";
    RealWindow::keep_picture(window->pixels(), "lixeira-confirmacao");
    click(*button);
    ASSERT_TRUE(window->eventually(
        [](AppState& s) { return !s.recycle_confirmation && !s.jobs.find<RecycleJob>() && s.recycle_queue.empty(); },
        Ms(30000)))
        << "the move did not end";
  }

  std::optional<Notice> notice() {
    return window->read<std::optional<Notice>>([](AppState& s, Toolkit&) { return s.notice; }).value_or(std::nullopt);
  }
  // Waits for a notice, keeps a picture of it and closes it with Enter.
  std::optional<Notice> take_notice(const std::string& picture) {
    if (!window->eventually([](AppState& s) { return s.notice.has_value(); }, Ms(30000))) return std::nullopt;
    window->settle();
    RealWindow::keep_picture(window->pixels(), picture);
    std::optional<Notice> shown = notice();
    key(XK_Return);
    EXPECT_TRUE(window->eventually([](AppState& s) { return !s.notice; })) << "Enter did not close the notice";
    return shown;
  }

  // The Duplicados page's controls.
  void click_page_item(const char* label) {
    std::optional<PixelRect> r;
    for (int i = 0; i < 20 && !r; ++i) r = window->item_rect("/##pagina_", label);
    ASSERT_TRUE(r) << label << " is not drawn";
    click(*r);
  }
  void search_duplicates(size_t groups) {
    click_page_item("Procurar duplicados");
    ASSERT_TRUE(window->eventually(
        [&](AppState& s) {
          return !s.jobs.find<DuplicatesJob>() && s.duplicates.result && s.duplicates.result->size() == groups;
        },
        Ms(30000)))
        << "the search did not find " << groups << " group(s)";
  }
  void mark_copies_and_move() {
    click_page_item("Marcar as cópias (manter a primeira de cada grupo)");
    const auto label = window->read<std::string>([](AppState& s, Toolkit&) {
      const auto& groups = *s.duplicates.result;
      return move_marked_label(s.duplicates.marks.marked.size(), marked_total(groups, s.duplicates.marks.marked));
    });
    ASSERT_TRUE(label);
    ASSERT_NE(label->find("(1, "), std::string::npos) << *label;
    click_page_item(label->c_str());
  }
};

// The names a user of this system has: characters another system forbids, a
// final dot or blank, bytes that are not UTF-8. Each goes to the trash of
// the window's own XDG_DATA_HOME, its record beside it. The folder that
// holds that trash is refused as protected before anything moves.
TEST_F(TrashWindowTest, NamesGoAsTheyAreAndTheTrashFolderIsProtected) {
  const std::vector<std::string> names{"a*b.txt", "ponto.", "espaço ", "nome-\xff\xfe.txt"};
  for (size_t i = 0; i < names.size(); ++i) disk.file_of_size("pasta/" + names[i], 1000 * (i + 1));
  start(disk.path("pasta"));

  std::vector<PixelRect> rows;
  for (const std::string& name : names) {
    const NodeId node = child_named(0, display_text(name));
    ASSERT_NE(node, kNoNode) << name;
    const auto r = list_row_rect(*window, node);
    ASSERT_TRUE(r) << "no row for " << name;
    rows.push_back(*r);
  }
  click(rows[0]);
  window->hold(testing::kCtrl, true);
  for (size_t i = 1; i < rows.size(); ++i) click(rows[i]);
  window->hold(testing::kCtrl, false);
  ASSERT_TRUE(window->eventually([&](AppState& s) { return s.selection.size() == names.size(); }))
      << "the rows were not all selected";
  key(XK_Delete);
  confirm_move();
  EXPECT_EQ(shown(notice()), "nenhum");
  RealWindow::keep_picture(window->pixels(), "lixeira-nomes-movidos");

  std::string listed;
  {
    const auto run = testing::run_program({"trash-list"}, {{"XDG_DATA_HOME", scratch.path("janela-real/data")},
                                                           {"HOME", scratch.path("janela-real/home")}});
    EXPECT_EQ(run.status, 0) << run.errors;
    listed = run.output;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    SCOPED_TRACE(name);
    const std::string path = disk.path("pasta/" + name);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(size_of(trash() + "/files/" + name), 1000 * (i + 1));
    const std::string record = read_text(trash() + "/info/" + name + ".trashinfo");
    gchar* escaped = g_uri_escape_string(path.c_str(), "/", FALSE);
    EXPECT_NE(record.find(std::string("Path=") + escaped + "\n"), std::string::npos) << record;
    g_free(escaped);
    if (name.find('\xff') == std::string::npos) {
      EXPECT_NE(listed.find(" " + path + "\n"), std::string::npos) << listed;
    }
  }

  // The folder that holds the user's trash, in an analysis of the window's
  // own home: refused at once, and nothing moves.
  ASSERT_TRUE(window->on_gui([&](AppState& s, Toolkit& t) {
    CommandQueue queue{Analyze{scratch.path("janela-real")}};
    execute_commands(s, t, queue);
  }));
  ASSERT_TRUE(window->wait_for_scan());
  ASSERT_TRUE(window->settle());
  const NodeId data = child_named(0, "data");
  ASSERT_NE(data, kNoNode);
  const auto row = list_row_rect(*window, data);
  ASSERT_TRUE(row) << "no row for the data folder";
  click(*row);
  ASSERT_TRUE(window->eventually([&](AppState& s) { return s.selection.contains(data); }));
  key(XK_Delete);
  const auto refused = take_notice("lixeira-pasta-protegida");
  ASSERT_TRUE(refused) << "the folder that holds the trash was offered";
  EXPECT_EQ(refused->title, "Item protegido");
  EXPECT_NE(refused->text.find(scratch.path("janela-real/data")), std::string::npos) << refused->text;
  EXPECT_FALSE(window->read<bool>([](AppState& s, Toolkit&) { return s.recycle_confirmation.has_value(); }).value());
  EXPECT_TRUE(fs::is_directory(trash() + "/files"));
}

// The copy that would stay changed on disk after it was found: the refusal
// says so and names the step that clears it, and taking that step lets the
// move through, by content (a new search reads the files) and by name (the
// folder is read again with Ctrl+R first).
TEST_F(TrashWindowTest, AChangedKeptCopyNamesTheStepThatClearsIt) {
  const std::string same(5000, 'c');
  disk.file("raiz/a/copia.bin", same);
  disk.file("raiz/b/copia.bin", same);
  disk.file("raiz/c/nome.txt", "uma versão");
  disk.file("raiz/d/nome.txt", "outra versão, maior");
  for (const char* f : {"raiz/a/copia.bin", "raiz/b/copia.bin", "raiz/c/nome.txt", "raiz/d/nome.txt"})
    disk.set_mtime(f, 1700000000);
  start(disk.path("raiz"));
  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) { s.view = ViewTab::Duplicados; }));
  ASSERT_TRUE(window->settle());

  // By content: the kept copy is touched after the search.
  search_duplicates(1);
  disk.set_mtime("raiz/a/copia.bin", 1700000100);
  mark_copies_and_move();
  auto refused = take_notice("duplicados-conteudo-recusa");
  EXPECT_EQ(shown(refused),
            "Exclusão não permitida: A cópia que ficaria mudou depois da busca. Faça a busca de "
            "novo:\n" +
                disk.path("raiz/a/copia.bin"));
  search_duplicates(1);  // the step named
  mark_copies_and_move();
  confirm_move();
  EXPECT_EQ(shown(notice()), "nenhum");
  EXPECT_FALSE(fs::exists(disk.path("raiz/b/copia.bin")));
  EXPECT_EQ(size_of(trash() + "/files/copia.bin"), same.size());

  // By name: the kept copy grows after the analysis.
  ASSERT_TRUE(window->on_gui([](AppState& s, Toolkit&) { s.duplicates.criterion = DuplicateCriterion::name_only; }));
  search_duplicates(1);
  disk.file("raiz/c/nome.txt", "uma versão, agora mais longa que as outras");
  mark_copies_and_move();
  refused = take_notice("duplicados-nome-recusa");
  const std::string by_name =
      "Exclusão não permitida: A cópia que ficaria mudou depois da análise. Use \"Atualizar pasta\" (Ctrl+R) e faça "
      "a busca de novo:\n" +
      disk.path("raiz/c/nome.txt");
  EXPECT_EQ(shown(refused), by_name);
  search_duplicates(1);  // a new search alone reads nothing: still refused
  mark_copies_and_move();
  EXPECT_EQ(shown(take_notice("duplicados-nome-recusa-de-novo")), by_name);

  key(XK_r, testing::kCtrl);  // the step named
  ASSERT_TRUE(
      window->eventually([](AppState& s) { return !s.jobs.find<RefreshJob>() && s.refresh_queue.empty(); }, Ms(30000)));
  ASSERT_TRUE(window->settle());
  EXPECT_EQ(shown(notice()), "nenhum");
  search_duplicates(1);
  mark_copies_and_move();
  confirm_move();
  EXPECT_EQ(shown(notice()), "nenhum");
  EXPECT_FALSE(fs::exists(disk.path("raiz/d/nome.txt")));
  EXPECT_EQ(read_text(trash() + "/files/nome.txt"), "outra versão, maior");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// Long names as the desktop's trash takes them: a name of 245 bytes goes,
// its record filled in, so the trash lists it; a name of 244 bytes that the
// trash already holds would be kept under a numbered name whose record is
// too long, and is refused before the confirmation, named with the reason.
TEST_F(TrashWindowTest, LongNamesGoAsFarAsTheTrashTakesThem) {
  const std::string longest(245, 'l'), taken(244, 't');
  disk.file_of_size("pasta/" + longest, 3000);
  disk.file_of_size("pasta/" + taken, 2000);
  disk.file_of_size("antes/" + taken, 1000);
  start(disk.path("pasta"));
  // The same name went to this trash before.
  ASSERT_EQ(system_trash_ops().trash(disk.path("antes/" + taken).c_str(), nullptr).status, TrashCall::Status::Moved);

  const NodeId longest_node = child_named(0, longest);
  ASSERT_NE(longest_node, kNoNode);
  auto row = list_row_rect(*window, longest_node);
  ASSERT_TRUE(row);
  click(*row);
  ASSERT_TRUE(window->eventually([&](AppState& s) { return s.selection.contains(longest_node); }));
  key(XK_Delete);
  confirm_move();
  EXPECT_EQ(shown(notice()), "nenhum");
  EXPECT_FALSE(fs::exists(disk.path("pasta/" + longest)));
  EXPECT_EQ(size_of(trash() + "/files/" + longest), 3000u);
  const std::string record = read_text(trash() + "/info/" + longest + ".trashinfo");
  EXPECT_NE(record.find("Path=" + disk.path("pasta/" + longest) + "\n"), std::string::npos) << record;
  const auto run = testing::run_program({"trash-list"}, {{"XDG_DATA_HOME", scratch.path("janela-real/data")},
                                                         {"HOME", scratch.path("janela-real/home")}});
  EXPECT_NE(run.output.find(" " + disk.path("pasta/" + longest) + "\n"), std::string::npos) << run.output;

  const NodeId taken_node = child_named(0, taken);
  ASSERT_NE(taken_node, kNoNode);
  row = list_row_rect(*window, taken_node);
  ASSERT_TRUE(row);
  click(*row);
  ASSERT_TRUE(window->eventually([&](AppState& s) { return s.selection.contains(taken_node); }));
  key(XK_Delete);
  const auto refused = take_notice("lixeira-nome-ja-guardado");
  ASSERT_TRUE(refused) << "the name the trash holds was offered";
  EXPECT_EQ(refused->title, "Exclusão não permitida");
  EXPECT_EQ(refused->text, "A Lixeira já guarda um item com este nome; este ficaria nela como “" + taken +
                               ".2”, e o registro dele teria 256 bytes de nome, mais que os 255 que um nome pode "
                               "ter.\n" +
                               disk.path("pasta/" + taken));
  EXPECT_FALSE(window->read<bool>([](AppState& s, Toolkit&) { return s.recycle_confirmation.has_value(); }).value());
  EXPECT_EQ(size_of(disk.path("pasta/" + taken)), 2000u);
}

}  // namespace
}  // namespace tarnwick
