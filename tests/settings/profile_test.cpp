#include "settings/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "desktop/app_paths.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A profile in a temporary folder, found the way the program finds it.
class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() {
    env_.set("APPDATA", tree_.path("appdata"));
    folder_ = *app_data_folder();
  }
  std::string file(const char* name) const { return folder_ + "/" + name; }
  std::string slurp(const char* name) const {
    auto r = read_whole_file(file(name), 64 << 20);
    return r ? *r : "<unreadable>";
  }
  bool exists(const char* name) const { return fs::exists(file(name)); }
  size_t entries() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_)) ++n;
    return n;
  }

  testing::TempTree tree_;
  testing::ScopedEnv env_;
  std::string folder_;
};

TEST_F(ProfileTest, AFreshProfileGivesTheDefaultsAndWritesNothing) {
  const AppDataStore store = open_app_data(app_data_folder());
  EXPECT_EQ(store.folder, tree_.path("appdata") + "/Tarnwick");
  EXPECT_TRUE(store.preferences.empty());
  EXPECT_TRUE(store.recent.empty());
  EXPECT_EQ(stored_preferences(store), default_preferences());
  EXPECT_EQ(stored_size_metric(store), SizeMetric::Alocado);
  EXPECT_EQ(stored_size_unit(store), SizeUnit::Auto);
  EXPECT_TRUE(read_history_for_path(store, "/").empty());
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(ProfileTest, PreferencesFileHoldsSortedLinesWithoutFinalLineFeed) {
  {
    AppDataStore store = open_app_data(folder_);
    set_preference(store, "unidade", "GB");
    EXPECT_EQ(slurp(kPreferencesFileName), "unidade=GB");
    EXPECT_EQ(stored_size_unit(open_app_data(folder_)), SizeUnit::GB);
  }
  // A hand-edited file: CRLF, an empty key, a line without "=", a value with
  // "=", unknown keys. Whole lines sort, so "a-b=2" comes before "a=b=c".
  tree_.file("appdata/Tarnwick/preferencias.txt", "x=1\r\nfoo=bar\n=abc\nabc\na=b=c\na-b=2");
  AppDataStore store = open_app_data(folder_);
  set_preference(store, "modo", "tamanho");
  EXPECT_EQ(slurp(kPreferencesFileName), "=abc\na-b=2\na=b=c\nfoo=bar\nmodo=tamanho\nx=1");
  EXPECT_EQ(stored_size_metric(store), SizeMetric::Tamanho);

  Preferences p = default_preferences();
  p.tema = Theme::Claro;
  set_preferences(store, preferences_to_pairs(p));
  const std::string text = slurp(kPreferencesFileName);
  EXPECT_EQ(text.substr(0, 22), "=abc\na-b=2\na=b=c\nao_in");
  EXPECT_NE(text.find("\nfoo=bar\n"), std::string::npos);
  EXPECT_NE(text.find("\ntema=claro\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\nx=1");
  const AppDataStore again = open_app_data(folder_);
  EXPECT_EQ(again.preferences, store.preferences);
  EXPECT_EQ(again.preferences.size(), 108u + 6u);
  EXPECT_EQ(stored_preferences(again), p);
}

TEST_F(ProfileTest, RecentListMovesRepeatsToTheFrontAndKeepsTwenty) {
  AppDataStore store = open_app_data(folder_);
  push_recent_path(store, "/dados");
  push_recent_path(store, "/Dados");  // letter case matters
  push_recent_path(store, "/b");
  push_recent_path(store, "/dados");
  EXPECT_EQ(slurp(kRecentFileName), "/dados\n/b\n/Dados");

  // Paths that no line can carry leave the list and the file alone.
  push_recent_path(store, "/um\ndois");
  push_recent_path(store, "/fim\r");
  push_recent_path(store, "");
  EXPECT_EQ(store.recent, (RecentList{"/dados", "/b", "/Dados"}));
  EXPECT_EQ(slurp(kRecentFileName), "/dados\n/b\n/Dados");

  for (int i = 1; i <= 21; ++i) push_recent_path(store, "/p" + std::to_string(i));
  std::string expected = "/p21";
  for (int i = 20; i >= 2; --i) expected += "\n/p" + std::to_string(i);
  EXPECT_EQ(store.recent.size(), 20u);
  EXPECT_EQ(slurp(kRecentFileName), expected);  // "/p1" dropped
  EXPECT_EQ(open_app_data(folder_).recent, store.recent);
}

TEST_F(ProfileTest, TruncatingRewritesOnlyWhenTheListShrinks) {
  AppDataStore store = open_app_data(folder_);
  for (const char* p : {"/c", "/b", "/a"}) push_recent_path(store, p);
  truncate_recent_list(store, 2);
  EXPECT_EQ(slurp(kRecentFileName), "/a\n/b");

  fs::remove(file(kRecentFileName));
  truncate_recent_list(store, 2);
  truncate_recent_list(store, 10);
  EXPECT_FALSE(exists(kRecentFileName));

  truncate_recent_list(store, 0);
  EXPECT_TRUE(store.recent.empty());
  EXPECT_TRUE(exists(kRecentFileName));
  EXPECT_EQ(slurp(kRecentFileName), "");
}

TEST_F(ProfileTest, RecentFileReadsItsFirstTwentyNonEmptyLines) {
  std::string text = "\n\r\n";
  for (int i = 1; i <= 30; ++i) text += "/p" + std::to_string(i) + (i % 2 ? "\r\n" : "\n\n");
  tree_.file("appdata/Tarnwick/recentes.txt", text);
  const AppDataStore store = open_app_data(folder_);
  ASSERT_EQ(store.recent.size(), 20u);
  EXPECT_EQ(store.recent.front(), "/p1");
  EXPECT_EQ(store.recent.back(), "/p20");
}

TEST_F(ProfileTest, HistoryLinesAreAppendedExactly) {
  const AppDataStore store = open_app_data(folder_);
  append_history_line(store, "/dados", {1700000000, 1536, 4096, 1});
  EXPECT_EQ(slurp(kHistoryFileName), "1700000000\t1536\t4096\t1\t/dados\n");
  append_history_line(store, "/com\ttab", {1, 2, 3, 4});
  append_history_line(store, "/com\nlf", {1, 2, 3, 4});
  append_history_line(store, "/outra", {-5, 18446744073709551615u, 0, 0});
  EXPECT_EQ(slurp(kHistoryFileName),
            "1700000000\t1536\t4096\t1\t/dados\n"
            "-5\t18446744073709551615\t0\t0\t/outra\n");
  EXPECT_EQ(read_history_for_path(store, "/outra"),
            (std::vector<HistoryRecord>{{-5, 18446744073709551615u, 0, 0}}));
}

TEST_F(ProfileTest, HistoryReadingSkipsLinesThatDoNotParse) {
  tree_.file("appdata/Tarnwick/historico.tsv",
             "100\t1\t2\t3\t/d\n"
             "x\t1\t2\t3\t/d\n"                      // time not a number
             "101\t1\t2\t3\n"                        // only four fields
             "102\t\t2\t3\t/d\n"                     // empty field
             "103\t18446744073709551616\t2\t3\t/d\n"  // overflow
             "104\t-1\t2\t3\t/d\n"                   // size has no sign
             "+105\t+1\t2\t3\t/d\r\n"                // CRLF, "+" signs
             "106\t1\t2\t3\t/d\tmais\n"              // a fifth TAB is part of the path
             "107\t1\t2\t3\t/D\n"                    // another path
             "-108\t1\t2\t3\t/d");
  const AppDataStore store = open_app_data(folder_);
  EXPECT_EQ(read_history_for_path(store, "/d"),
            (std::vector<HistoryRecord>{{100, 1, 2, 3}, {105, 1, 2, 3}, {-108, 1, 2, 3}}));
  EXPECT_EQ(read_history_for_path(store, "/d\tmais"), (std::vector<HistoryRecord>{{106, 1, 2, 3}}));

  // An append after a line cut short starts on a line of its own.
  tree_.file("appdata/Tarnwick/historico.tsv", "1\t1\t1\t1\t/d\n2\t2\t2");
  append_history_line(store, "/d", {3, 3, 3, 3});
  EXPECT_EQ(slurp(kHistoryFileName), "1\t1\t1\t1\t/d\n2\t2\t2\n3\t3\t3\t3\t/d\n");
  EXPECT_EQ(read_history_for_path(store, "/d"), (std::vector<HistoryRecord>{{1, 1, 1, 1}, {3, 3, 3, 3}}));
}

// Writes that fail part-way, as on a full disk.
int g_writes_before_failure = -1;
ssize_t write_then_fail(int fd, const void* data, size_t size) {
  if (g_writes_before_failure == 0) {
    errno = ENOSPC;
    return -1;
  }
  if (g_writes_before_failure > 0) --g_writes_before_failure;
  return ::write(fd, data, size > 3 ? 3 : size);  // short writes, so a later one fails mid-file
}
const FileOps kFullDisk = [] {
  FileOps ops = system_file_ops();
  ops.write = write_then_fail;
  return ops;
}();

TEST_F(ProfileTest, AFailedRewriteKeepsTheEarlierFiles) {
  AppDataStore store = open_app_data(folder_);
  set_preference(store, "tema", "claro");
  push_recent_path(store, "/antigo");
  append_history_line(store, "/antigo", {1, 2, 3, 4});
  const size_t files_before = entries();

  store.file_ops = &kFullDisk;
  g_writes_before_failure = 2;
  set_preference(store, "tema", "escuro");
  g_writes_before_failure = 2;
  push_recent_path(store, "/novo");
  g_writes_before_failure = 2;
  append_history_line(store, "/novo", {5, 6, 7, 8});
  g_writes_before_failure = -1;

  EXPECT_EQ(slurp(kPreferencesFileName), "tema=claro");
  EXPECT_EQ(slurp(kRecentFileName), "/antigo");
  EXPECT_EQ(slurp(kHistoryFileName), "1\t2\t3\t4\t/antigo\n");
  EXPECT_EQ(entries(), files_before);  // no temporary file left behind
  // Memory stays the reference and the next good write catches up.
  EXPECT_EQ(store.preferences.at("tema"), "escuro");
  EXPECT_EQ(store.recent, (RecentList{"/novo", "/antigo"}));
  store.file_ops = &system_file_ops();
  set_preference(store, "inicio", "nao");
  EXPECT_EQ(slurp(kPreferencesFileName), "inicio=nao\ntema=escuro");
}

TEST_F(ProfileTest, AProfileFolderBelowARegularFileIsNeverWritten) {
  AppDataStore good = open_app_data(folder_);
  set_preference(good, "tema", "claro");

  const std::string blocker = tree_.file("bloqueio", "conteudo");
  env_.set("APPDATA", blocker);
  AppDataStore store = open_app_data(app_data_folder());
  EXPECT_EQ(store.folder, blocker + "/Tarnwick");
  set_preference(store, "tema", "escuro");
  push_recent_path(store, "/x");
  truncate_recent_list(store, 0);
  append_history_line(store, "/x", {1, 1, 1, 1});
  EXPECT_FALSE(write_app_data_file(store, kPreferencesFileName, "a=b").ok());
  EXPECT_EQ(store.preferences.at("tema"), "escuro");

  auto blocked = read_whole_file(blocker, 1024);
  ASSERT_TRUE(blocked.ok());
  EXPECT_EQ(*blocked, "conteudo");
  EXPECT_EQ(slurp(kPreferencesFileName), "tema=claro");
}

TEST_F(ProfileTest, DamagedProfileFilesLoadWhatTheyCan) {
  const std::string huge(3 << 20, 'v');
  tree_.file("appdata/Tarnwick/preferencias.txt",
             "tema=claro\nemail_para=\xC3\x28\nsem igual\n\nrecentes=99\nemail_assunto=" + huge + "\nx=1");
  AppDataStore store = open_app_data(folder_);
  EXPECT_EQ(store.preferences, (PreferenceMap{{"tema", "claro"}, {"recentes", "99"}, {"email_assunto", huge}, {"x", "1"}}));
  const Preferences p = stored_preferences(store);
  EXPECT_EQ(p.tema, Theme::Claro);
  EXPECT_EQ(p.recentes, 10u);
  EXPECT_EQ(p.email_assunto, huge);

  // Something that is not a readable file of ours reads as empty, never
  // blocks, and is never replaced by a save: a FIFO, a folder.
  fs::remove(file(kPreferencesFileName));
  ASSERT_EQ(::mkfifo(file(kPreferencesFileName).c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(file(kRecentFileName).c_str(), 0600), 0);
  fs::create_directory(file(kHistoryFileName));
  store = open_app_data(folder_);
  EXPECT_TRUE(store.preferences.empty());
  EXPECT_TRUE(store.recent.empty());
  EXPECT_TRUE(read_history_for_path(store, "").empty());
  set_preference(store, "tema", "escuro");
  push_recent_path(store, "/x");
  append_history_line(store, "/x", {1, 1, 1, 1});  // no place to append: nothing happens
  EXPECT_TRUE(fs::is_fifo(file(kPreferencesFileName)));
  EXPECT_TRUE(fs::is_fifo(file(kRecentFileName)));
  EXPECT_TRUE(fs::is_directory(file(kHistoryFileName)));
  EXPECT_EQ(store.preferences.at("tema"), "escuro");  // memory still follows
  EXPECT_EQ(store.recent, RecentList{"/x"});
}

TEST_F(ProfileTest, LargeFilesAreReadWholeAndKeptBySaves) {
  // 17 MiB, over the 16 MiB that a profile file was once read up to: the
  // program's own saves can make such files (deep paths in the recent list,
  // long mask lists), and a save after a load that gave up erased them.
  const std::string masks(17u << 20, 'm');
  tree_.file("appdata/Tarnwick/preferencias.txt", "filtro_excluir=" + masks + "\ntema=claro");
  const std::string deep = "/" + std::string(17u << 20, 'p');
  tree_.file("appdata/Tarnwick/recentes.txt", deep + "\n/b");
  AppDataStore store = open_app_data(folder_);
  EXPECT_EQ(store.preferences.size(), 2u);
  EXPECT_EQ(store.recent.size(), 2u);

  // Compared without printing 17 MiB: a lost line shows as a short file.
  set_preference(store, "unidade", "GB");
  push_recent_path(store, "/c");
  const std::string preferences = slurp(kPreferencesFileName), recent = slurp(kRecentFileName);
  EXPECT_TRUE(preferences == "filtro_excluir=" + masks + "\ntema=claro\nunidade=GB")
      << "the preferences file now holds " << preferences.size() << " bytes: " << preferences.substr(0, 40);
  EXPECT_TRUE(recent == "/c\n" + deep + "\n/b")
      << "the recent file now holds " << recent.size() << " bytes: " << recent.substr(0, 40);

  // The history too, past the 256 MiB it was once read up to: a damaged
  // first line of 257 MiB (sparse, so it costs no disk), then a record.
  {
    const int fd = ::open(file(kHistoryFileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string line = "\n1\t2\t3\t4\t/d\n";
    EXPECT_EQ(::pwrite(fd, line.data(), line.size(), off_t{257} << 20), static_cast<ssize_t>(line.size()));
    ::close(fd);
  }
  EXPECT_EQ(read_history_for_path(store, "/d"), (std::vector<HistoryRecord>{{1, 2, 3, 4}}));
}

TEST(ProfileWithoutFolderTest, ReadsNothingAndWritesNothing) {
  testing::ScopedEnv env;
  env.set("APPDATA", std::nullopt);
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  ASSERT_FALSE(app_data_folder().has_value());
  AppDataStore store = open_app_data(app_data_folder());
  set_preference(store, "tema", "claro");
  push_recent_path(store, "/a");
  append_history_line(store, "/a", {1, 1, 1, 1});
  EXPECT_TRUE(write_app_data_file(store, kPreferencesFileName, "x").ok());
  EXPECT_EQ(store.recent, (RecentList{"/a"}));
  EXPECT_TRUE(read_history_for_path(store, "/a").empty());
}

}  // namespace
}  // namespace tarnwick
