#include "trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop_support.h"
#include "owners.h"

namespace tarnwick {
namespace {
namespace fs = std::filesystem;

// A folder inside the test program's isolated home root (a disk volume, so
// the trash takes it; not a protected folder).
struct Workspace {
  std::string root;
  Workspace() {
    std::string tmpl = testing::desktop_test_root() + "/itens-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    root = tmpl;
  }
  ~Workspace() { fs::remove_all(root); }
  std::string file(const std::string& rel, const std::string& content) {
    const std::string p = root + "/" + rel;
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    return p;
  }
};

TEST(TrashTest, FileAndFolderGoToTheTrashWithTheirPathsAndBytes) {
  Workspace w;
  const std::string file = w.file("Relatório anual.txt", "conteúdo do arquivo\n");
  const std::string folder = w.root + "/Fotos antigas";
  w.file("Fotos antigas/sub/foto.raw", std::string(70000, '\x7f'));

  ASSERT_TRUE(move_to_recycle_bin(file).ok());
  ASSERT_TRUE(move_to_recycle_bin(folder).ok());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folder));

  // trash-list reads the same trash through XDG_DATA_HOME, as the desktop does.
  const auto listed = testing::run_program({"trash-list"});
  ASSERT_EQ(listed.status, 0) << listed.output << listed.errors;
  std::vector<std::string> paths;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 20) paths.push_back(line.substr(20));  // after "YYYY-MM-DD HH:MM:SS "
  EXPECT_NE(std::find(paths.begin(), paths.end(), file), paths.end()) << listed.output;
  EXPECT_NE(std::find(paths.begin(), paths.end(), folder), paths.end()) << listed.output;

  const std::string trashed = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/";
  EXPECT_EQ(testing::read_file(trashed + "Relatório anual.txt"), "conteúdo do arquivo\n");
  EXPECT_EQ(testing::read_file(trashed + "Fotos antigas/sub/foto.raw"), std::string(70000, '\x7f'));
}

// Fake system calls, set per case.
struct Fake {
  std::optional<Volume> volume{Volume{"/", VolumeKind::Fixed}};
  TrashCall call{};
  int lstat_errno = ENOENT;  // 0: the item is still there
  int trash_calls = 0;
} g_fake;

TrashCall fake_trash(const char*) {
  ++g_fake.trash_calls;
  return g_fake.call;
}
int fake_lstat(const char*, struct stat*) {
  if (g_fake.lstat_errno == 0) return 0;
  errno = g_fake.lstat_errno;
  return -1;
}
std::optional<Volume> fake_volume(std::string_view) { return g_fake.volume; }
const TrashOps kFakeOps{fake_trash, fake_lstat, fake_volume};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(TrashTest, EachRefusalComesBeforeTheTrashIsTouched) {
  const std::string home = std::getenv("HOME");
  // "/dados/" is 7 UTF-16 units and each 😀 two.
  const std::string at_limit = "/dados/" + repeat("😀", 125) + "x";  // 258 units
  const std::string over_limit = at_limit + "y";                     // 259 units
  struct Case {
    std::string path;
    const char* outcome;  // nullptr: moved
  };
  const Case cases[] = {
      {"/dados/ok.txt", nullptr},
      {"/dados/./a/../b.txt", nullptr},
      {at_limit, nullptr},
      {"/dados/\xff\xfe.txt", "O nome tem caracteres que a Lixeira não aceita."},
      {over_limit, "O caminho é longo demais para a Lixeira. Use o Explorador de Arquivos."},
      {"/dados/pasta./a.txt", "Nomes terminados em ponto ou espaço não podem ir para a Lixeira com segurança."},
      {"/dados/nome ", "Nomes terminados em ponto ou espaço não podem ir para a Lixeira com segurança."},
      {"/dados/a*.txt", "Caminho inválido."},
      {"/dados/a?.txt", "Caminho inválido."},
      {"/usr", "Item protegido."},
      {home, "Item protegido."},
  };
  for (const auto& c : cases) {
    g_fake = Fake{};
    const auto r = move_to_recycle_bin(c.path, kFakeOps);
    if (!c.outcome) {
      EXPECT_TRUE(r.ok()) << c.path << ": " << r.error();
      EXPECT_EQ(g_fake.trash_calls, 1) << c.path;
    } else {
      ASSERT_FALSE(r.ok()) << c.path;
      EXPECT_EQ(r.error(), c.outcome) << c.path;
      EXPECT_EQ(g_fake.trash_calls, 0) << c.path;
    }
  }
}

TEST(TrashTest, VolumesWithoutATrashAreRefused) {
  g_fake = Fake{};
  g_fake.volume.reset();
  auto r = move_to_recycle_bin("/dados/a.txt", kFakeOps);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Não foi possível identificar a unidade.");
  for (VolumeKind kind :
       {VolumeKind::Removable, VolumeKind::Remote, VolumeKind::Optical, VolumeKind::Ram, VolumeKind::Virtual}) {
    g_fake = Fake{};
    g_fake.volume = Volume{"/media/x", kind};
    r = move_to_recycle_bin("/media/x/a.txt", kFakeOps);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Esta unidade (rede ou removível) pode não ter Lixeira. Nada foi excluído.");
    EXPECT_EQ(g_fake.trash_calls, 0);
  }
}

TEST(TrashTest, WhatTheMoveReportsAndWhatIsLeftOnDisk) {
  struct Case {
    TrashCall call;
    int lstat_errno;
    const char* outcome;
  };
  const Case cases[] = {
      {{TrashCall::Status::Cancelled, 0}, ENOENT, "Operação cancelada."},
      {{TrashCall::Status::Failed, 14}, ENOENT,
       "O Windows não conseguiu mover o item (código 14). Ele pode estar em uso ou protegido."},
      {{}, 0, "O item continua no disco."},
      {{}, ENOTDIR, nullptr},
      // Only "not there" proves the move; an unreadable item is not a success.
      {{}, EIO, "Não foi possível confirmar que o item saiu do disco (erro do sistema 5)."},
      {{}, EACCES, "Não foi possível confirmar que o item saiu do disco (acesso negado)."},
  };
  for (const auto& c : cases) {
    g_fake = Fake{};
    g_fake.call = c.call;
    g_fake.lstat_errno = c.lstat_errno;
    const auto r = move_to_recycle_bin("/dados/a.txt", kFakeOps);
    if (!c.outcome) {
      EXPECT_TRUE(r.ok());
    } else {
      ASSERT_FALSE(r.ok()) << c.outcome;
      EXPECT_EQ(r.error(), c.outcome);
    }
  }
}

TEST(TrashTest, AFailedMoveLeavesTheItemInPlace) {
  Workspace w;
  const std::string file = w.file("em uso.txt", "dados");
  TrashOps ops = system_trash_ops();
  ops.trash = [](const char*) { return TrashCall{TrashCall::Status::Failed, 15}; };
  const auto r = move_to_recycle_bin(file, ops);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "O Windows não conseguiu mover o item (código 15). Ele pode estar em uso ou protegido.");
  EXPECT_EQ(testing::read_file(file), "dados");
}

TEST(TrashTest, ProtectedFolders) {
  Workspace w;
  const std::string home = std::getenv("HOME");
  const std::string windows = w.root + "/Windows";
  const std::string programs = w.root + "/Arquivos de Programas";
  fs::create_directories(windows + "/Temp");
  fs::create_directories(programs + "/App");
  testing::ScopedEnv system_root("SystemRoot", windows);
  testing::ScopedEnv program_files("ProgramFiles", programs + "/");
  const std::string to_root = w.root + "/atalho-raiz";
  const std::string to_home = w.root + "/atalho-home";
  fs::create_directory_symlink("/", to_root);
  fs::create_directory_symlink(home, to_home);

  struct Case {
    std::string path;
    bool is_protected;
  };
  const Case cases[] = {
      {"/", true},
      {"/usr", true},
      {"/usr/", true},
      {"/USR", true},  // compared in lower case
      {"/lib", true},
      {"/usr/lib", true},  // where /lib really is on a merged-/usr system
      {"/usr/share/doc", false},
      {"/usr/local", false},
      {home, true},
      {home + "//", true},
      {home + "/doc.txt", false},
      {fs::path(home).parent_path().string(), true},  // a folder above one
      {programs, true},
      {programs + "/App", false},
      {windows + "/Temp/x.tmp", true},  // everything inside the Windows folder
      {to_root + "/etc", true},         // /etc, reached through a link
      {to_home, false},                 // moving a link never moves its target
      {w.root + "/\xff", true},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_protected_path(c.path), c.is_protected) << c.path;

  // A request of many items works the folders out once, and each item's
  // folder once: the answers are the same. A folder whose entries are all
  // unprotected, or all protected, says so; one at or above a protected
  // folder leaves each entry to be asked.
  const ProtectedFolders once = protected_folders();
  for (const auto& c : cases) {
    EXPECT_EQ(classify_protected_path(c.path, once), c.is_protected) << c.path;
    std::string item = c.path;
    while (item.size() > 1 && item.back() == '/') item.pop_back();
    const size_t slash = item.rfind('/');
    if (slash == std::string::npos || item == "/") continue;
    const EntriesProtection entries = entries_protection(slash == 0 ? "/" : item.substr(0, slash), once);
    if (entries != EntriesProtection::Ask) {
      EXPECT_EQ(entries == EntriesProtection::All, c.is_protected) << c.path;
    }
  }
  EXPECT_EQ(entries_protection("/usr/share", once), EntriesProtection::None);
  EXPECT_EQ(entries_protection("/", once), EntriesProtection::Ask);
  EXPECT_EQ(entries_protection(windows + "/Temp", once), EntriesProtection::All);
  EXPECT_EQ(entries_protection(to_root, once), EntriesProtection::Ask) << "resolved, the link is /";
}

// The accounts database as the next test sees it: the account's home is a
// scratch folder that neither HOME nor any system folder names. (Run as
// root, the real one is /root, a system folder that hides the rule.)
std::string g_account_home;
std::optional<std::string> scratch_account_home() { return g_account_home; }
std::optional<std::string> no_account_entry() { return std::nullopt; }

TEST(TrashTest, TheAccountsHomeIsProtectedWhateverHomeSays) {
  Workspace w;
  const std::string account = w.root + "/conta";
  const std::string elsewhere = w.root + "/outra";
  fs::create_directories(account + "/docs");
  fs::create_directories(elsewhere);
  const std::string to_account = w.root + "/atalho-conta";
  fs::create_directory_symlink(account, to_account);
  testing::ScopedEnv home("HOME", elsewhere);
  g_account_home = account;

  struct Case {
    std::string path;
    AccountHomeLookup lookup;
    bool is_protected;
  };
  const Case cases[] = {
      {account, scratch_account_home, true},
      {account + "/", scratch_account_home, true},
      {w.root, scratch_account_home, true},              // a folder above it
      {to_account + "/..", scratch_account_home, true},  // w.root again, as written
      {account + "/docs", scratch_account_home, false},
      {elsewhere, scratch_account_home, true},  // HOME is protected too
      {account, no_account_entry, false},       // no account entry: HOME alone
      {elsewhere, no_account_entry, true},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_protected_path(c.path, c.lookup), c.is_protected) << c.path;

  // The real accounts database, HOME still elsewhere.
  const auto account_home = account_home_folder();
  ASSERT_TRUE(account_home.has_value());
  EXPECT_TRUE(classify_protected_path(*account_home));
}

TEST(TrashTest, ComparisonForm) {
  EXPECT_EQ(trim_trailing_separators("/Dados/Ação//\\"), "/dados/ação");
  EXPECT_EQ(trim_trailing_separators("/"), "");
  EXPECT_EQ(trim_trailing_separators("/x\xff"), "/x\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tarnwick
