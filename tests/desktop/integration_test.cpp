#include "desktop/integration.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "desktop/desktop_support.h"
#include "desktop/elevation.h"
#include "desktop/icon.h"

namespace tarnwick {
namespace {
namespace fs = std::filesystem;

// A data folder of the test's own for each test.
struct DataHome {
  std::string root;
  std::unique_ptr<testing::ScopedEnv> env;
  DataHome() {
    std::string tmpl = testing::desktop_test_root() + "/dados-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    root = tmpl + "/share";  // not there yet: installing creates it
    env = std::make_unique<testing::ScopedEnv>("XDG_DATA_HOME", root);
  }
  ~DataHome() { fs::remove_all(fs::path(root).parent_path()); }
  std::vector<std::string> files(const char* stem) const {
    return {root + "/kio/servicemenus/" + stem + ".desktop", root + "/nemo/actions/" + stem + ".nemo_action",
            root + "/nemo/actions/" + stem + "-fundo.nemo_action"};
  }
};

std::string g_program = "/opt/Meu Programa/tarnwick \"v2\" $HOME\\x";
Result<std::string, std::string> fake_program() { return g_program; }

// Reads a desktop-entry file with GLib's parser: group → key → value.
std::map<std::string, std::map<std::string, std::string>> parse_entry(const std::string& file) {
  std::map<std::string, std::map<std::string, std::string>> out;
  GKeyFile* kf = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, &error)) {
    ADD_FAILURE() << file << ": " << error->message;
    g_error_free(error);
  } else {
    gchar** groups = g_key_file_get_groups(kf, nullptr);
    for (size_t g = 0; groups[g]; ++g) {
      gchar** keys = g_key_file_get_keys(kf, groups[g], nullptr, nullptr);
      for (size_t k = 0; keys[k]; ++k) {
        gchar* v = g_key_file_get_string(kf, groups[g], keys[k], nullptr);
        out[groups[g]][keys[k]] = v ? v : "";
        g_free(v);
      }
      g_strfreev(keys);
    }
    g_strfreev(groups);
  }
  g_key_file_free(kf);
  return out;
}

// A command line split as the desktop splits it (GLib's own parser).
std::vector<std::string> split_command(const std::string& exec) {
  gchar** argv = nullptr;
  std::vector<std::string> out;
  if (!g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) return out;
  for (size_t i = 0; argv[i]; ++i) out.push_back(argv[i]);
  g_strfreev(argv);
  return out;
}

// What the desktop's icon lookup (GTK's icon theme, in a Python process of
// its own that reads this test's XDG_DATA_HOME) makes of the name "tarnwick"
// at 256 pixels: the file it found and the width it decoded, or "nenhum".
std::string icon_lookup() {
  const auto run = testing::run_program(
      {"/usr/bin/python3", "-c",
       "import gi\n"
       "gi.require_version('Gtk', '3.0')\n"
       "from gi.repository import Gtk\n"
       "info = Gtk.IconTheme().lookup_icon('tarnwick', 256, 0)\n"
       "print(info.get_filename() + ' ' + str(info.load_icon().get_width()) if info else 'nenhum')\n"});
  EXPECT_EQ(run.status, 0) << run.errors;
  return run.output;
}

TEST(IntegrationTest, InstallReadBackRemove) {
  DataHome data;
  VerbOps ops = system_verb_ops();
  ops.program_path = fake_program;

  ASSERT_TRUE(set_explorer_verbs(ExplorerVerb::Search, true, ops).ok());
  EXPECT_TRUE(explorer_verbs_installed(ExplorerVerb::Search, ops));
  EXPECT_FALSE(explorer_verbs_installed(ExplorerVerb::Analyse, ops));  // the verbs are independent

  const auto files = data.files("tarnwick-busca");
  auto kde = parse_entry(files[0]);
  EXPECT_EQ(kde["Desktop Entry"]["Type"], "Service");
  EXPECT_EQ(kde["Desktop Entry"]["MimeType"], "inode/directory;");
  EXPECT_EQ(kde["Desktop Entry"]["Actions"], "tarnwick-busca;");
  EXPECT_EQ(kde["Desktop Action tarnwick-busca"]["Name"], "Buscar arquivos com Tarnwick");
  EXPECT_EQ(split_command(kde["Desktop Action tarnwick-busca"]["Exec"]),
            (std::vector<std::string>{g_program, "--aba", "buscar", "%f"}));
  struct stat st {};
  ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);  // KDE ignores a user's service menu otherwise

  auto folders = parse_entry(files[1]);
  EXPECT_EQ(folders["Nemo Action"]["Name"], "Buscar arquivos com Tarnwick");
  EXPECT_EQ(folders["Nemo Action"]["Selection"], "s");
  EXPECT_EQ(folders["Nemo Action"]["Extensions"], "dir;");
  EXPECT_EQ(split_command(folders["Nemo Action"]["Exec"]),
            (std::vector<std::string>{g_program, "--aba", "buscar", "%F"}));
  auto background = parse_entry(files[2]);
  EXPECT_EQ(background["Nemo Action"]["Selection"], "none");
  EXPECT_EQ(split_command(background["Nemo Action"]["Exec"]),
            (std::vector<std::string>{g_program, "--aba", "buscar", "%P"}));

  // Nothing was made the default application for folders.
  EXPECT_FALSE(fs::exists(data.root + "/applications"));
  EXPECT_FALSE(fs::exists(std::string(std::getenv("XDG_CONFIG_HOME")) + "/mimeapps.list"));

  // The icon the entries name is installed with them, where the desktop's
  // icon lookup (GTK's, run apart) finds it by that name.
  EXPECT_EQ(kde["Desktop Action tarnwick-busca"]["Icon"], "tarnwick");
  EXPECT_EQ(folders["Nemo Action"]["Icon-Name"], "tarnwick");
  const std::string icon = data.root + "/icons/hicolor/256x256/apps/tarnwick.png";
  const auto png = window_icon_png();
  EXPECT_EQ(testing::read_file(icon), std::string(reinterpret_cast<const char*>(png.data()), png.size()));
  EXPECT_EQ(icon_lookup(), icon + " 256\n");

  // The icon serves both verbs: it goes with the last of them.
  ASSERT_TRUE(set_explorer_verbs(ExplorerVerb::Analyse, true, ops).ok());
  ASSERT_TRUE(set_explorer_verbs(ExplorerVerb::Search, false, ops).ok());
  EXPECT_FALSE(explorer_verbs_installed(ExplorerVerb::Search, ops));
  for (const auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists(icon));
  ASSERT_TRUE(set_explorer_verbs(ExplorerVerb::Analyse, false, ops).ok());
  EXPECT_FALSE(fs::exists(icon));
  EXPECT_EQ(icon_lookup(), "nenhum\n");
  EXPECT_TRUE(set_explorer_verbs(ExplorerVerb::Search, false, ops).ok());  // removing twice is fine
}

TEST(IntegrationTest, InstalledOnlyForThisProgramAndOnlyWhenComplete) {
  DataHome data;
  ASSERT_TRUE(set_explorer_verbs(ExplorerVerb::Analyse, true).ok());
  EXPECT_TRUE(explorer_verbs_installed(ExplorerVerb::Analyse));
  const auto files = data.files("tarnwick");
  EXPECT_EQ(split_command(parse_entry(files[0])["Desktop Action tarnwick"]["Exec"]),
            (std::vector<std::string>{*current_exe_path(), "%f"}));

  // The program moved elsewhere: the entries name the old place.
  VerbOps moved = system_verb_ops();
  moved.program_path = fake_program;
  EXPECT_FALSE(explorer_verbs_installed(ExplorerVerb::Analyse, moved));

  // One file missing is not installed.
  fs::remove(files[2]);
  EXPECT_FALSE(explorer_verbs_installed(ExplorerVerb::Analyse));
}

int g_renames = 0;
int rename_fails_third_time(const char* from, const char* to) {
  if (++g_renames == 3) {  // the icon, the first entry, then this one
    errno = ENOSPC;
    return -1;
  }
  return ::rename(from, to);
}
int unlink_refused(const char*) {
  errno = EACCES;
  return -1;
}
Result<std::string, std::string> no_program() { return Failure{std::string(kProgramNotFound)}; }

TEST(IntegrationTest, FailuresKeepWhatWasWrittenAndSayWhy) {
  DataHome data;
  VerbOps ops = system_verb_ops();
  ops.files.rename = rename_fails_third_time;
  g_renames = 0;
  auto r = set_explorer_verbs(ExplorerVerb::Analyse, true, ops);
  ASSERT_FALSE(r.ok());
  const auto files = data.files("tarnwick");
  EXPECT_EQ(r.error(), "não foi possível gravar " + files[1] + ": erro do sistema 28");  // names the file
  EXPECT_TRUE(fs::exists(files[0]));
  EXPECT_FALSE(fs::exists(files[1]));
  EXPECT_FALSE(explorer_verbs_installed(ExplorerVerb::Analyse));

  ops = system_verb_ops();
  ops.unlink = unlink_refused;
  r = set_explorer_verbs(ExplorerVerb::Analyse, false, ops);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "não foi possível remover " + files[0] + ": acesso negado");

  ops = system_verb_ops();
  ops.program_path = no_program;
  r = set_explorer_verbs(ExplorerVerb::Search, true, ops);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kProgramNotFound);
  EXPECT_FALSE(explorer_verbs_installed(ExplorerVerb::Search, ops));
}

TEST(IntegrationTest, CommandLineQuoting) {
  struct Case {
    const char* arg;
    const char* quoted;
  };
  const Case cases[] = {
      {"/usr/bin/tarnwick", "/usr/bin/tarnwick"},
      {"/opt/Meu App/tarnwick", "\"/opt/Meu App/tarnwick\""},
      {"/a\"b$c`d\\e", "\"/a\\\"b\\$c\\`d\\\\e\""},
      {"/a'b", "\"/a'b\""},
      {"/100%/x", "/100%%/x"},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_exec_argument(c.arg), c.quoted) << c.arg;
    if (std::string_view(c.arg).find('%') == std::string_view::npos) {
      EXPECT_EQ(split_command(quote_exec_argument(c.arg)), std::vector<std::string>{c.arg}) << c.arg;
    }
  }
}

}  // namespace
}  // namespace tarnwick
