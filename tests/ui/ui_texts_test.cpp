// The texts a user of this build reads speak of the services that serve it
// (the file manager, the desktop's trash, pkexec), never of another
// system's: every page, window, hint, menu, hover text and notice is read
// back from what the frames drew, glyph by glyph, and from the reports.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <re2/re2.h>

#include "desktop/atomic_file.h"
#include "desktop/integration.h"
#include "desktop/trash.h"
#include "reports/report.h"
#include "support/drawn_text.h"
#include "ui/commands/commands.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/panels/ribbon_controls.h"
#include "ui/panels/table_rows.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using testing::UiTest;

// The text the last rendered frame drew (its windows, menus and hover
// texts), one line per run of glyphs read back from the draw lists.
std::string drawn_text() {
  std::string text;
  for (const testing::DrawnText& run : testing::all_drawn_texts()) {
    if (!text.empty()) text += '\n';
    text += run.text;
  }
  return text;
}

// What a text must not name: the other system, its file manager, its file
// system, its drive letters, its registry or its permission prompt.
std::string foreign_words(const std::string& text) {
  static const re2::RE2 kForeign(
      R"((?i)(\bwindows\b|\bexplor(?:er|ador)\b|\bntfs\b|\b[a-z]:\\|\b(?:no|do|ao|o)\s+registro\b|\buac\b))");
  std::string found;
  re2::StringPiece rest(text);
  re2::StringPiece match;
  while (re2::RE2::FindAndConsume(&rest, kForeign, &match)) {
    const size_t at = static_cast<size_t>(match.data() - text.data());
    const size_t from = at > 40 ? at - 40 : 0;
    found += "\n  \"" + std::string(match) + "\" in …" + text.substr(from, at - from + match.size() + 40) + "…";
  }
  return found;
}

int g_trash_code = 0;  // what the failing trash answers

class VisibleTextsTest : public UiTest {
 protected:
  // Draws `frames` frames and checks what the last one drew.
  void check_screen(const std::string& what, int frames = 2) {
    for (int i = 0; i < frames; ++i) frame();
    const std::string text = drawn_text();
    EXPECT_GT(text.size(), 10u) << what << ": nothing was read back";
    EXPECT_EQ(foreign_words(text), "") << what;
    everything += text;
  }
  void check_text(const std::string& what, const std::string& text) { EXPECT_EQ(foreign_words(text), "") << what; }
  // The notice as the message box shows it.
  void check_notice(const std::string& what) {
    ASSERT_TRUE(app->notice) << what;
    check_text(what, app->notice->title + "\n" + app->notice->text);
    check_screen("message box: " + what);
    app->notice.reset();
    app->notice_queue.clear();
  }
  std::string everything;
};

TEST_F(VisibleTextsTest, NoTextNamesAnotherSystem) {
  disk.file_of_size("pasta/a.txt", 3000);
  disk.file_of_size("pasta/b.txt", 3000);
  disk.file_of_size("pasta/sub/c.bin", 9000);
  CommandLine line;
  line.path = disk.path("pasta");
  make_app(line);
  app->show_first_steps = false;
  wait_for_scan();
  frame();

  // The main window: every ribbon tab, every view.
  for (uint8_t tab = 0; tab < kRibbonTabCount; ++tab) {
    app->ribbon_tab = tab;
    check_screen("ribbon tab " + std::to_string(tab));
  }
  for (uint8_t v = 0; v < 10; ++v) {
    app->view = static_cast<ViewTab>(v);
    check_screen("view " + std::to_string(v), 3);
  }
  app->view = ViewTab::Detalhes;

  // Every options page, as the dialog shows it (its header describes the
  // page's group), with and without administrator rights.
  for (bool elevated : {false, true}) {
    app->elevated = elevated;
    for (uint8_t page = 0; page < kOptionsPageCount; ++page) {
      app->options_dialog = open_options_dialog(app->prefs, page);
      check_screen("options page " + std::to_string(page));
    }
  }
  app->options_dialog.reset();
  app->elevated = false;

  // The other windows and the file menu's side pages.
  app->show_help = true;
  check_screen("help window");
  app->show_help = false;
  app->show_first_steps = true;
  check_screen("first steps");
  app->show_first_steps = false;
  app->show_unreadable = true;
  check_screen("unreadable places");
  app->show_unreadable = false;
  for (uint8_t page = 0; page < 5; ++page) {
    app->file_menu = page;
    check_screen("file menu page " + std::to_string(page));
  }
  app->file_menu = 255;
  app->recycle_confirmation = std::vector<NodeId>{1};
  check_screen("trash confirmation");
  app->recycle_confirmation.reset();

  // Hover texts and menus that a click opens.
  for (const RibbonControl& c : ribbon_controls())
    check_text(std::string("ribbon control ") + c.caption, std::string(c.caption) + " " + (c.hover ? c.hover : ""));
  for (const auto& entry : expand_menu_entries()) check_text("expand menu", entry.caption);
  for (const auto& entry : export_menu_entries()) check_text("export menu", entry.caption);
  for (const MenuEntry& entry : row_menu_entries(std::vector<NodeId>{1}, false)) check_text("row menu", entry.label);
  for (const MenuEntry& entry : row_menu_entries(std::vector<NodeId>{1}, true)) check_text("row menu", entry.label);

  // Notices of the services this build stands on, from the code that words
  // them.
  CommandQueue queue{RestoreDefaults{}};
  execute_commands(*app, toolkit, queue);
  check_notice("restored options");
  {
    testing::ScopedEnv no_programs("PATH", home.dir("sem-programas"));
    queue = {RestartAsAdmin{}};
    execute_commands(*app, toolkit, queue);
    check_notice("restart without pkexec");
  }
  queue = {MoveToRecycleBin{{0}}};
  execute_commands(*app, toolkit, queue);
  check_notice("protected folder");
  TrashOps failing = system_trash_ops();
  failing.trash = [](const char*, const struct stat*) { return TrashCall{TrashCall::Status::Failed, g_trash_code}; };
  for (int code : {0, 13, 14, 15}) {  // GIO's failed, invalid argument, permission denied, not supported
    g_trash_code = code;
    const auto moved = move_to_recycle_bin(disk.path("pasta/a.txt"), failing);
    ASSERT_FALSE(moved);
    show_message(*app, "Alguns itens não foram excluídos", disk.path("pasta/a.txt") + "\n    " + moved.error());
    check_notice("trash failure " + std::to_string(code));
  }
  for (const std::string& path : {"/dados/" + std::string(300, 'n'), "/dados" + std::string(5000, '/')})
    check_text("trash refusal", trash_refusal(path).value_or(""));
  VerbOps broken = system_verb_ops();
  broken.mkdir = [](const char*, mode_t) {
    errno = EACCES;
    return -1;
  };
  const auto installed = set_explorer_verbs(ExplorerVerb::Analyse, true, broken);
  ASSERT_FALSE(installed);
  show_message(*app, "Menu de contexto", installed.error());
  check_notice("file-manager entries");

  // The reports a user exports.
  const auto tree = app->analysis->tree->read();
  for (ReportFormat format : {ReportFormat::Texto, ReportFormat::Csv, ReportFormat::Html, ReportFormat::Xml}) {
    const std::string file = home.path(std::string("relatorio.") + report_extension(format));
    ASSERT_TRUE(export_folder_report(*tree, 0, format, app->prefs, {}, file));
    const auto written = read_whole_file(file, 1 << 20);
    ASSERT_TRUE(written);
    check_text(std::string("report ") + report_extension(format), *written);
  }

  // The reader itself reads: what was drawn holds the texts of the pages.
  for (const char* shown :
       {"Mostrar Tarnwick no menu de contexto do gerenciador de arquivos do usuário atual",
        "Contar uma única vez arquivos com vários nomes (hard links)", "Atalhos", "Mover para a Lixeira?"})
    EXPECT_NE(everything.find(shown), std::string::npos) << shown;
}

}  // namespace
}  // namespace tarnwick
