#include "desktop/trash.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/desktop_support.h"
#include "desktop/owners.h"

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

TrashCall fake_trash(const char*, const struct stat*) {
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

// Names the desktop's trash takes as they are: characters another system
// would not allow in a name, names that are not UTF-8, and names up to the
// longest whose record's name fits (245 bytes; GIO leaves the record of
// those over 238 empty, and the mover fills it). Each lands in the trash of
// this test's XDG_DATA_HOME with its record beside it.
TEST(TrashTest, AnyNameTheSystemAllowsGoesToTheTrashAsItIs) {
  Workspace w;
  const std::vector<std::string> names{"a*b.txt",
                                       "q?.txt",
                                       "termina-em-ponto.",
                                       "termina-em-espaço ",
                                       std::string(238, 'n'),
                                       std::string(239, 'o'),
                                       std::string(245, 'p'),
                                       "nome-\xff\xfe.txt"};
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(w.file(name, "conteúdo de " + name));
  for (const std::string& path : paths) {
    const auto r = move_to_recycle_bin(path);
    EXPECT_TRUE(r.ok()) << path << ": " << (r.ok() ? "" : r.error());
    EXPECT_FALSE(fs::exists(path)) << path;
  }
  const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/";
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(testing::read_file(trash + "files/" + names[i]), "conteúdo de " + names[i]) << names[i];
    // The record names the original place, escaped as a URI.
    gchar* uri_path = g_uri_escape_string(paths[i].c_str(), "/", FALSE);
    EXPECT_NE(testing::read_file(trash + "info/" + names[i] + ".trashinfo").find(std::string("Path=") + uri_path),
              std::string::npos)
        << names[i];
    g_free(uri_path);
  }
  // trash-list, the desktop's own reader, finds them by their places.
  const auto listed = testing::run_program({"trash-list"});
  ASSERT_EQ(listed.status, 0) << listed.errors;
  for (size_t i = 0; i + 1 < names.size(); ++i)  // all but the last: UTF-8 names
    EXPECT_NE(listed.output.find(paths[i] + "\n"), std::string::npos) << paths[i] << "\n" << listed.output;
  EXPECT_EQ(listed.errors, "");
}

// A name the trash holds already is kept under a numbered name ("a.2.txt");
// when the numbered name's record would pass 255 bytes the desktop's trash
// refuses the item, and the mover says why before touching anything. A
// shorter name goes under its numbered name, its record filled in.
TEST(TrashTest, ANameTheTrashHoldsAlreadyGoesUnderANumberedNameOrIsRefused) {
  Workspace w;
  const std::string taken(244, 't'), fits(236, 'f');
  const std::string fits_name = fits + ".txt";  // 240 bytes; kept as "fff….2.txt", 242
  const std::string second = w.file("dois/" + taken, "segundo");
  const std::string numbered = w.file("dois/" + fits_name, "segundo");
  EXPECT_EQ(trash_name_taken_refusal(second), std::nullopt) << "the trash holds no such name yet";
  for (const std::string& name : {taken, fits_name})
    ASSERT_TRUE(move_to_recycle_bin(w.file("um/" + name, "primeiro")).ok()) << name.size();
  EXPECT_EQ(trash_name_taken_refusal(numbered), std::nullopt) << "its numbered name fits";
  const auto refused = trash_name_taken_refusal(second);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, "A Lixeira já guarda um item com este nome; este ficaria nela como “" + taken +
                          ".2”, e o registro dele teria 256 bytes de nome, mais que os 255 que um nome pode ter.");
  const auto r = move_to_recycle_bin(second);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), *refused);
  EXPECT_EQ(testing::read_file(second), "segundo");

  // GIO itself refuses it too: the rule is the desktop's.
  GFile* file = g_file_new_for_path(second.c_str());
  GError* error = nullptr;
  EXPECT_FALSE(g_file_trash(file, nullptr, &error));
  EXPECT_TRUE(error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FILENAME_TOO_LONG));
  if (error) g_error_free(error);
  g_object_unref(file);

  ASSERT_TRUE(move_to_recycle_bin(numbered).ok());
  const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/";
  EXPECT_EQ(testing::read_file(trash + "files/" + fits + ".2.txt"), "segundo");
  EXPECT_NE(testing::read_file(trash + "info/" + fits + ".2.txt.trashinfo").find("Path=" + numbered + "\n"),
            std::string::npos);
}

// An item the trash keeps without its record (left by another program) is
// never replaced: the new one goes under the next numbered name.
TEST(TrashTest, AnItemKeptInTheTrashWithoutItsRecordIsNeverReplaced) {
  Workspace w;
  const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/";
  fs::create_directories(trash + "files/órfão");
  std::ofstream(trash + "files/órfão/dentro.txt") << "antigo";
  fs::create_directories(trash + "info");
  std::ofstream(trash + "files/órfã.txt") << "antiga";
  w.file("novos/órfão/x", "novo");
  w.file("novos/órfã.txt", "novo");
  for (const char* name : {"órfão", "órfã.txt"}) {
    const std::string item = w.root + "/novos/" + name;
    const auto r = move_to_recycle_bin(item);
    ASSERT_TRUE(r.ok()) << name << ": " << r.error();
    EXPECT_FALSE(fs::exists(item)) << name;
  }
  EXPECT_EQ(testing::read_file(trash + "files/órfão/dentro.txt"), "antigo");
  EXPECT_EQ(testing::read_file(trash + "files/órfã.txt"), "antiga");
  EXPECT_EQ(testing::read_file(trash + "files/órfão.2/x"), "novo");
  EXPECT_EQ(testing::read_file(trash + "files/órfã.2.txt"), "novo");
  EXPECT_FALSE(fs::exists(trash + "info/órfã.txt.trashinfo")) << "no record left for a move that did not happen";
  EXPECT_NE(testing::read_file(trash + "info/órfã.2.txt.trashinfo").find("Path="), std::string::npos);
}

TEST(TrashTest, EachRefusalComesBeforeTheTrashIsTouched) {
  const std::string home = std::getenv("HOME");
  // 245 bytes of name leave room for the trash's record ("{name}.trashinfo")
  // within the 255 a name may have; a path of PATH_MAX bytes reaches no
  // system call.
  const std::string longest_name = "/dados/" + std::string(245, 'x');
  const std::string long_path = "/dados" + repeat("/" + std::string(200, 'p'), 20);  // 4,026 bytes
  const std::string too_long_path = long_path + "/" + std::string(69, 'q');          // 4,096 bytes
  ASSERT_EQ(too_long_path.size(), size_t{PATH_MAX});
  struct Case {
    std::string path;
    std::string outcome;  // empty: moved
  };
  const Case cases[] = {
      {"/dados/ok.txt", ""},
      {"/dados/./a/../b.txt", ""},
      {"/dados/\xff\xfe.txt", ""},
      {"/dados/pasta./a.txt", ""},
      {"/dados/nome ", ""},
      {"/dados/a*.txt", ""},
      {"/dados/a?.txt", ""},
      {"/dados/" + repeat(repeat("😀", 50) + "/", 3), ""},  // 307 UTF-16 units: no limit of that kind
      {longest_name, ""},
      {long_path, ""},
      {longest_name + "y", "O nome deste item tem 246 bytes, mais que os 245 que a Lixeira aceita."},
      {longest_name + "y/", "O nome deste item tem 246 bytes, mais que os 245 que a Lixeira aceita."},
      {too_long_path, "O caminho deste item tem 4.096 bytes, mais que os 4.095 que a Lixeira aceita."},
      {"/usr", "Item protegido."},
      {home, "Item protegido."},
  };
  for (const auto& c : cases) {
    g_fake = Fake{};
    const auto r = move_to_recycle_bin(c.path, kFakeOps);
    EXPECT_EQ(trash_refusal(c.path).value_or(""), c.outcome == "Item protegido." ? "" : c.outcome) << c.path;
    if (c.outcome.empty()) {
      EXPECT_TRUE(r.ok()) << c.path << ": " << r.error();
      EXPECT_EQ(g_fake.trash_calls, 1) << c.path;
    } else {
      ASSERT_FALSE(r.ok()) << c.path;
      EXPECT_EQ(r.error(), c.outcome) << c.path;
      EXPECT_EQ(g_fake.trash_calls, 0) << c.path;
    }
  }
}

// The system would read a path only up to a NUL byte in it: "victim\0x/inner"
// would be "victim", a larger folder than the one asked for. Such a path is
// refused before any call, naming the item, and nothing leaves the disk.
TEST(TrashTest, APathWithANulByteIsRefusedAndNothingMoves) {
  Workspace w;
  const std::string victim = w.root + "/victim";
  w.file("victim/inner/a.txt", "a");
  w.file("victim/guardado.txt", "conteúdo");
  const std::string trashed = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/victim";
  const std::string paths[] = {victim + std::string("\0x/inner", 8), victim + std::string("\0x", 2),
                               victim + std::string("\0", 1), victim + std::string("/inner\0", 7)};
  for (const std::string& path : paths) {
    SCOPED_TRACE(&path - paths);
    const auto r = move_to_recycle_bin(path);
    EXPECT_EQ(testing::read_file(victim + "/guardado.txt"), "conteúdo");
    EXPECT_TRUE(fs::is_directory(victim + "/inner"));
    EXPECT_FALSE(fs::exists(trashed));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with("O caminho deste item contém um caractere nulo e não pode ser usado:\n" + victim))
        << r.error();
    EXPECT_EQ(r.error().find('\0'), std::string::npos) << "the NUL is shown, not drawn";
    EXPECT_EQ(trash_refusal(path).value_or(""), r.error()) << "refused before the confirmation too";
  }
  EXPECT_EQ(trash_refusal(victim + std::string("\0x/inner", 8)).value_or(""),
            "O caminho deste item contém um caractere nulo e não pode ser usado:\n" + victim + "\xEF\xBF\xBDx/inner");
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
      {{TrashCall::Status::Failed, G_IO_ERROR_PERMISSION_DENIED},
       ENOENT,
       "A Lixeira da área de trabalho não recebeu o item: acesso negado (código 14)."},
      {{TrashCall::Status::Failed, G_IO_ERROR_FILENAME_TOO_LONG},
       ENOENT,
       "A Lixeira da área de trabalho não recebeu o item: nome longo demais (código 9)."},
      {{TrashCall::Status::Failed, G_IO_ERROR_FAILED},
       ENOENT,
       "A Lixeira da área de trabalho não recebeu o item: erro (código 0)."},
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
  ops.trash = [](const char*, const struct stat*) {
    return TrashCall{TrashCall::Status::Failed, G_IO_ERROR_NOT_SUPPORTED};
  };
  const auto r = move_to_recycle_bin(file, ops);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "A Lixeira da área de trabalho não recebeu o item: este local não tem Lixeira (código 15).");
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
  // The user's data folder holds the trash; here one that is not made yet,
  // reached through a link.
  const std::string data = w.root + "/dados-reais";
  fs::create_directories(data);
  const std::string to_data = w.root + "/atalho-dados";
  fs::create_directory_symlink(data, to_data);
  testing::ScopedEnv data_home("XDG_DATA_HOME", to_data + "/share");
  fs::create_directories(data + "/share/Trash/files");
  const std::string uid = std::to_string(::getuid());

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
      {w.root + "/\xff", false},        // a name that is not UTF-8 is no folder of the system
      // The desktop's trash folders and every folder above them.
      {data + "/share/Trash", true},
      {data + "/share/Trash/", true},
      {data + "/share", true},
      {data, true},
      {to_data + "/share", true},
      {data + "/share/Trash/files/x", false},
      {data + "/share/outra", false},
      {"/.Trash-" + uid, true},  // the root volume's trash
      {"/.Trash", true},
      {"/.Trash/" + uid, true},
      {"/.Trash-" + uid + "-outra", false},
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
