// The options dialog's decisions, without drawing: the option search and the
// page list, the group editor's commit and its extension splitter, the frame
// rules of the group editor, applying (with the file-manager entries written
// through replaceable calls), the CSV separator and the e-mail caption.
#include <gtest/gtest.h>

#include <cerrno>

#include "support/scoped_env.h"
#include "support/temp_tree.h"
#include "ui/dialogs/options_dialog.h"

namespace tarnwick {
namespace {

using testing::ScopedEnv;
using testing::TempTree;

// [SECTION] Search and page list

TEST(OptionsSearchTest, JumpAndListFilter) {
  struct Case {
    const char* text;
    std::optional<uint8_t> jump;
    std::vector<uint8_t> listed;
  };
  const std::vector<uint8_t> all = options_listed_pages("");
  ASSERT_EQ(all.size(), kOptionsPageCount);
  const Case cases[] = {
      {"barras", 1, {1, 4}},
      // Only the group holds it: the list shows the group, the page stays.
      {"exportação", std::nullopt, {8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"  EXPORTAÇÃO\t", std::nullopt, {8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"exp", 1, {1, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18}},
      // An accented capital query lower-cases to the title's own letters.
      {"GRÁFICOS", 4, {4}},
      {"   ", std::nullopt, all},
      {"", std::nullopt, all},
      {"zzz", std::nullopt, {}},
      {"menu-contexto", std::nullopt, {}},  // identifiers take no part
      {"ver", 0, {0, 1, 2, 3, 4, 5}},  // "vermelho" on Exibir
      {"Digitalizar", std::nullopt, {6, 7}},
      {"xml", 15, {15}},
      {"menu", 18, {18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(options_search_jump(c.text), c.jump);
    EXPECT_EQ(options_listed_pages(c.text), c.listed);
  }
}

TEST(OptionsSearchTest, PagesByIdentifierAndGroupDescriptions) {
  // What --pagina names, in the list's order; the export formats' pages in
  // the formats' order, each titled by its format.
  const std::vector<std::string> ids{
      "exibir", "arvore", "grupos", "idades", "graficos", "principais", "geral", "filtro",     "impressora",   "pdf",
      "excel",  "html",   "csv",    "sqlite", "texto",    "xml",        "email", "aplicativo", "menu-contexto"};
  ASSERT_EQ(ids.size(), kOptionsPageCount);
  for (uint8_t page = 0; page < kOptionsPageCount; ++page) {
    EXPECT_EQ(options_pages()[page].id, ids[page]);
    EXPECT_EQ(options_page_by_id(ids[page]), page);
    const std::optional<ReportFormat> format = options_page_format(page);
    EXPECT_EQ(format.has_value(), page >= 8 && page <= 15) << ids[page];
    if (!format) continue;
    EXPECT_EQ(options_format_page(*format), page);
    EXPECT_STREQ(options_pages()[page].title, report_format_row(*format).caption);
  }
  EXPECT_EQ(options_page_by_id("menu-contexto"), 18);
  EXPECT_EQ(options_page_by_id("Exibir"), std::nullopt);
  EXPECT_EQ(options_page_by_id(""), std::nullopt);
  for (const OptionsPage& page : options_pages()) EXPECT_STRNE(options_group_description(page.group), "");
  EXPECT_STREQ(options_group_description("Outro"), "");
}

// [SECTION] Group editor

std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> out;
  ExtensionSplit split{text};
  while (auto token = next_extension_token(split)) out.push_back(*token);
  EXPECT_FALSE(next_extension_token(split));  // stays used up
  return out;
}

TEST(OptionsGroupEditorTest, ExtensionTokens) {
  using V = std::vector<std::string>;
  EXPECT_EQ(tokens("*.JPG, .png;  tar.GZ"), (V{"jpg", "png", "tar.gz"}));
  EXPECT_EQ(tokens("MP4 mkv\n*.AVI;;.mov"), (V{"mp4", "mkv", "avi", "mov"}));
  EXPECT_EQ(tokens("*.*"), (V{"*"}));
  EXPECT_EQ(tokens("*.*.Doc ..txt"), (V{"doc", "txt"}));
  EXPECT_EQ(tokens("a\r\nb\r\n"), (V{"a", "b"}));  // the CR of a CRLF is trimmed
  EXPECT_EQ(tokens("c#s, h:pp, ##, jpg, jpg"), (V{"cs", "hpp", "jpg", "jpg"}));
  EXPECT_EQ(tokens("ÁUDIO"), (V{"áudio"}));
  EXPECT_EQ(tokens(""), V{});
  EXPECT_EQ(tokens(" ,;\n "), V{});
}

OptionsDialogState dialog_with_groups() {
  OptionsDialogState dialog;
  dialog.prefs = default_preferences();
  dialog.prefs.grupos = {{"Vídeos", {"mp4"}}, {"Fotos", {"jpg"}}, {"Textos", {"txt"}}};
  return dialog;
}

TEST(OptionsGroupEditorTest, CommitWritesIntoTheEditorsGroup) {
  struct Case {
    const char* what;
    std::optional<size_t> editor_group;
    const char* name;
    const char* extensions;
    std::vector<FileTypeGroup> expected;
  };
  const Case cases[] = {
      {"nome e extensões", 1, "  Imagens ", "*.PNG, gif", {{"Vídeos", {"mp4"}}, {"Imagens", {"png", "gif"}}, {"Textos", {"txt"}}}},
      {"só separadores no nome", 1, "::##", "", {{"Vídeos", {"mp4"}}, {"Fotos", {}}, {"Textos", {"txt"}}}},
      {"nome em branco", 0, "   ", "mkv", {{"Vídeos", {"mkv"}}, {"Fotos", {"jpg"}}, {"Textos", {"txt"}}}},
      {"separadores no meio", 2, "a##b:c", "x", {{"Vídeos", {"mp4"}}, {"Fotos", {"jpg"}}, {"a  b c", {"x"}}}},
      {"nenhum grupo no editor", std::nullopt, "X", "y", dialog_with_groups().prefs.grupos},
      {"índice fora da lista", 3, "X", "y", dialog_with_groups().prefs.grupos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OptionsDialogState dialog = dialog_with_groups();
    dialog.editor_group = c.editor_group;
    dialog.selected_group = 2;  // the selection never decides where the texts go
    dialog.group_name_text = c.name;
    dialog.group_extensions_text = c.extensions;
    commit_group_editor(dialog);
    EXPECT_EQ(dialog.prefs.grupos, c.expected);
    EXPECT_EQ(dialog.editor_group, c.editor_group);
    EXPECT_EQ(dialog.group_name_text, c.name);
  }
}

TEST(OptionsGroupEditorTest, FrameRules) {
  OptionsDialogState dialog = dialog_with_groups();
  sync_group_editor(dialog);  // the first frame loads group 0
  EXPECT_EQ(dialog.editor_group, 0u);
  EXPECT_EQ(dialog.group_name_text, "Vídeos");

  // Selecting another group commits the texts into the old one first.
  dialog.group_name_text = "   ";
  dialog.group_extensions_text = "MKV; avi";
  dialog.selected_group = 1;
  sync_group_editor(dialog);
  EXPECT_EQ(dialog.prefs.grupos[0], (FileTypeGroup{"Vídeos", {"mkv", "avi"}}));
  EXPECT_EQ(dialog.group_name_text, "Fotos");
  EXPECT_EQ(dialog.editor_group, 1u);

  dialog.prefs.grupos[1].extensions = {"jpg", "png"};
  dialog.selected_group = 1;
  dialog.editor_group = 2;
  sync_group_editor(dialog);
  EXPECT_EQ(dialog.group_extensions_text, "jpg, png");

  // Adding commits, appends and leaves the editor empty for the next frame.
  dialog.group_name_text = "Fotos e imagens";
  add_group(dialog);
  EXPECT_EQ(dialog.prefs.grupos[1].name, "Fotos e imagens");
  EXPECT_EQ(dialog.prefs.grupos.back(), (FileTypeGroup{"Novo grupo", {}}));
  EXPECT_EQ(dialog.selected_group, 3u);
  EXPECT_FALSE(dialog.editor_group);
  sync_group_editor(dialog);
  EXPECT_EQ(dialog.group_name_text, "Novo grupo");
  EXPECT_EQ(dialog.group_extensions_text, "");

  // Removing drops the texts with their group.
  dialog.group_name_text = "nunca gravado";
  remove_selected_group(dialog);
  EXPECT_EQ(dialog.prefs.grupos.size(), 3u);
  for (const FileTypeGroup& g : dialog.prefs.grupos) EXPECT_NE(g.name, "nunca gravado");
  EXPECT_EQ(dialog.selected_group, 0u);
  EXPECT_FALSE(dialog.editor_group);

  // Removing every group empties the editor; adding one brings it back.
  for (int i = 0; i < 3; ++i) {
    sync_group_editor(dialog);
    remove_selected_group(dialog);
  }
  sync_group_editor(dialog);
  EXPECT_TRUE(dialog.prefs.grupos.empty());
  EXPECT_FALSE(dialog.editor_group);
  dialog.selected_group = 7;
  sync_group_editor(dialog);
  EXPECT_EQ(dialog.selected_group, 0u);
  EXPECT_FALSE(dialog.editor_group);
  add_group(dialog);
  sync_group_editor(dialog);
  EXPECT_EQ(dialog.editor_group, 0u);
  EXPECT_EQ(dialog.group_name_text, "Novo grupo");

  // Restoring drops the editor's unsaved texts.
  dialog.group_name_text = "perdido";
  restore_default_groups(dialog);
  EXPECT_EQ(dialog.prefs.grupos, builtin_file_type_groups());
  sync_group_editor(dialog);
  EXPECT_EQ(dialog.group_name_text, "Vídeos");
}

// [SECTION] Bands, CSV separator, e-mail caption

TEST(OptionsSmallChoicesTest, BandsSeparatorAndEmailCaption) {
  EXPECT_EQ(next_age_band({}), 365);
  EXPECT_EQ(next_age_band({0, 30, 91}), 456);

  EXPECT_EQ(csv_separator_choice(";"), 0u);
  EXPECT_EQ(csv_separator_choice(","), 1u);
  EXPECT_EQ(csv_separator_choice("tab"), 2u);
  EXPECT_EQ(csv_separator_choice("\t"), std::nullopt);
  EXPECT_EQ(csv_separator_choice("TAB"), std::nullopt);
  EXPECT_EQ(csv_separator_choice(" ;"), std::nullopt);
  EXPECT_EQ(csv_separator_choice(""), std::nullopt);

  EXPECT_STREQ(email_format_caption(ReportFormat::Impressora), "Impressora");
  EXPECT_STREQ(email_format_caption(ReportFormat::Pdf), "PDF");
  EXPECT_STREQ(email_format_caption(ReportFormat::Sqlite), "SQLite");
  EXPECT_STREQ(email_format_caption(ReportFormat::Xml), "XML");
  EXPECT_STREQ(email_format_caption(static_cast<ReportFormat>(200)), "Impressora");
}

// [SECTION] Applying

// File-manager entries written into a temporary data folder through calls
// that count and can be made to fail.
int g_installs = 0;  // files written
int g_mkdir_errno = 0;
Result<std::string, std::string> fake_program() { return std::string("/opt/tarnwick/tarnwick"); }
int counting_rename(const char* from, const char* to) {
  ++g_installs;
  return ::rename(from, to);
}
int fake_mkdir(const char* path, mode_t mode) {
  if (g_mkdir_errno != 0) {
    errno = g_mkdir_errno;
    return -1;
  }
  return ::mkdir(path, mode);
}

class OptionsApplyTest : public ::testing::Test {
 protected:
  OptionsApplyTest() {
    env.set("XDG_DATA_HOME", data.dir("data"));
    env.set("HOME", data.dir("home"));
    ops = system_verb_ops();
    ops.program_path = fake_program;
    ops.mkdir = fake_mkdir;
    ops.files.rename = counting_rename;
    g_installs = 0;
    g_mkdir_errno = 0;
  }
  TempTree data;
  ScopedEnv env;
  VerbOps ops{};
};

const Preferences& applied(const Command& command) {
  const auto* apply = std::get_if<ApplyOptions>(&command);
  EXPECT_TRUE(apply && apply->prefs);
  return *apply->prefs;
}

TEST_F(OptionsApplyTest, CompletesTheCopyAndQueuesIt) {
  OptionsDialogState dialog = open_options_dialog(default_preferences(), 0, ops);
  dialog.exclude_text = "  *.tmp  \n\n\"C:\\Temp\"\r\n";
  dialog.include_text = "a|b\n\"\"\n";
  dialog.start_paths_text = "/1\n/2\n\n/3\n/4\n/5\n/6\n/7";
  dialog.prefs.idade_faixas = {400, 30, 30, 0, 40000};
  dialog.editor_group = 0;
  dialog.group_name_text = "Filmes";
  dialog.group_extensions_text = "MKV";
  CommandQueue queue;
  apply_options_dialog(dialog, queue, ops);
  ASSERT_EQ(queue.size(), 1u);
  const Preferences& prefs = applied(queue[0]);
  EXPECT_EQ(prefs.filtro_excluir, (std::vector<std::string>{"*.tmp", "C:\\Temp"}));
  EXPECT_EQ(prefs.filtro_incluir, (std::vector<std::string>{"ab"}));
  EXPECT_EQ(prefs.caminhos_iniciais, (std::vector<std::string>{"/1", "/2", "/3", "/4", "/5"}));
  EXPECT_EQ(prefs.idade_faixas, (AgeBands{0, 30, 400}));
  EXPECT_EQ(prefs.grupos[0], (FileTypeGroup{"Filmes", {"mkv"}}));
  EXPECT_EQ(prefs, dialog.prefs);
  // The texts stay as typed.
  EXPECT_EQ(dialog.start_paths_text, "/1\n/2\n\n/3\n/4\n/5\n/6\n/7");
  EXPECT_EQ(g_installs, 0);  // no entry changed

  // Bands that do not normalise stay as edited.
  dialog.prefs.idade_faixas = {0, 0};
  queue.clear();
  apply_options_dialog(dialog, queue, ops);
  EXPECT_EQ(applied(queue[0]).idade_faixas, (AgeBands{0, 0}));
}

TEST_F(OptionsApplyTest, EntriesAreWrittenOnceAndFailuresAreRetriedAndReported) {
  OptionsDialogState dialog = open_options_dialog(default_preferences(), 18, ops);
  ASSERT_EQ(dialog.verbs_at_open, (std::array<bool, 2>{false, false}));
  dialog.verbs_now = {true, false};
  CommandQueue queue;
  apply_options_dialog(dialog, queue, ops);
  apply_options_dialog(dialog, queue, ops);
  EXPECT_EQ(g_installs, 4);  // the icon and three entries written once; the second apply writes nothing
  EXPECT_EQ(dialog.verbs_at_open, (std::array<bool, 2>{true, false}));
  EXPECT_TRUE(explorer_verbs_installed(ExplorerVerb::Analyse, ops));
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ApplyOptions>(queue[1]));

  // Both entries fail: one message with both errors, after the options.
  dialog.verbs_now = {false, true};
  g_mkdir_errno = EACCES;
  ops.unlink = [](const char*) {
    errno = EPERM;
    return -1;
  };
  queue.clear();
  apply_options_dialog(dialog, queue, ops);
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ApplyOptions>(queue[0]));
  EXPECT_EQ(queue[1],
            Command(ShowMessage{"Menu de contexto",
                                "não foi possível remover " + data.path("data/kio/servicemenus/tarnwick.desktop") +
                                    ": acesso negado\nnão foi possível gravar " +
                                    data.path("data/icons/hicolor/256x256/apps") + ": acesso negado"}));
  EXPECT_EQ(dialog.verbs_at_open, (std::array<bool, 2>{true, false}));  // both retried next time

  // The next apply tries again and succeeds.
  g_mkdir_errno = 0;
  ops.unlink = system_verb_ops().unlink;
  queue.clear();
  apply_options_dialog(dialog, queue, ops);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(dialog.verbs_at_open, (std::array<bool, 2>{false, true}));
  EXPECT_FALSE(explorer_verbs_installed(ExplorerVerb::Analyse, ops));
  EXPECT_TRUE(explorer_verbs_installed(ExplorerVerb::Search, ops));
}

}  // namespace
}  // namespace tarnwick
