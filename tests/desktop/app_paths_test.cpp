/*
 * Tests how app_data_folder and private_temp_folder pick their folders from environment variables,
 * and that create_folder_tree builds nested folders. Each case sets or unsets its variables
 * through a ScopedEnv before calling the function under test. The temp-folder tests check three
 * things. The folder made is a directory with mode 0700, and a wider mode is narrowed again by the
 * next call. A symlink, a plain file or a folder owned by another user at that name is refused.
 */
#include "desktop/app_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "support/scoped_env.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

using Env = std::optional<std::string>;

// One environment case: each variable is either unset (nullopt) or set to the string. The expected
// folder is nullopt when none can be chosen.
struct FolderCase {
  Env appdata, config, home;
  Env expected;
};

// The cases show the order: APPDATA first, then an absolute XDG_CONFIG_HOME, then HOME with
// ".config". A trailing slash is not doubled, and an empty or relative HOME gives no folder.
TEST(AppPathsTest, ProfileFolderFollowsTheEnvironment) {
  const std::vector<FolderCase> cases = {
      {"/perfil", "/cfg", "/casa", "/perfil/Tarnwick"},
      {"/perfil/", std::nullopt, std::nullopt, "/perfil/Tarnwick"},
      {std::nullopt, "/cfg", "/casa", "/cfg/Tarnwick"},
      {"", "/cfg", "/casa", "/cfg/Tarnwick"},  // empty counts as unset
      {std::nullopt, "cfg", "/casa", "/casa/.config/Tarnwick"},  // a relative config folder is ignored
      {std::nullopt, std::nullopt, "/casa", "/casa/.config/Tarnwick"},
      {std::nullopt, std::nullopt, "", std::nullopt},
      {std::nullopt, std::nullopt, "casa", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const FolderCase& c : cases) {
    testing::ScopedEnv env;
    env.set("APPDATA", c.appdata);
    env.set("XDG_CONFIG_HOME", c.config);
    env.set("HOME", c.home);
    EXPECT_EQ(app_data_folder(), c.expected)
        << c.appdata.value_or("-") << " " << c.config.value_or("-") << " " << c.home.value_or("-");
  }
}

// Uses lstat, so a symlink reports its own mode, not its target's. Gives 0 when the path cannot be
// read, which fails S_ISDIR.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(AppPathsTest, PrivateTempFolderIsCreatedForTheUserAlone) {
  testing::TempTree t;
  testing::ScopedEnv env;
  env.set("XDG_RUNTIME_DIR", t.dir("run"));
  auto folder = private_temp_folder();
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, t.path("run/Tarnwick"));
  EXPECT_TRUE(S_ISDIR(mode_of(*folder)));
  // Only permission bits are compared; 07777 masks off the file-type bits.
  EXPECT_EQ(mode_of(*folder) & 07777, 0700u);
  ::chmod(folder->c_str(), 0777);  // a wider mode is narrowed again
  ASSERT_TRUE(private_temp_folder().ok());
  EXPECT_EQ(mode_of(*folder) & 07777, 0700u);

  // Without XDG_RUNTIME_DIR the folder goes under TMPDIR, and its name carries the effective user
  // id.
  env.set("XDG_RUNTIME_DIR", std::nullopt);
  env.set("TMPDIR", t.dir("tmp"));
  folder = private_temp_folder();
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, t.path("tmp/Tarnwick-" + std::to_string(::geteuid())));
}

TEST(AppPathsTest, PrivateTempFolderRefusesWhatIsNotOurOwnFolder) {
  testing::TempTree t;
  testing::ScopedEnv env;
  env.set("XDG_RUNTIME_DIR", std::nullopt);
  env.set("TMPDIR", t.dir("tmp"));
  const std::string name = "tmp/Tarnwick-" + std::to_string(::geteuid());

  t.dir("alheia");
  t.symlink(name, t.path("alheia"));  // a link to a folder, planted by someone else
  EXPECT_FALSE(private_temp_folder().ok());
  t.remove(name);

  t.file(name, "x");
  EXPECT_FALSE(private_temp_folder().ok());
  t.remove(name);

  if (::geteuid() == 0) {  // only root can give a folder to another user
    t.dir(name);
    ASSERT_EQ(::chown(t.path(name).c_str(), 65534, 65534), 0);
    EXPECT_FALSE(private_temp_folder().ok());
  }
}

TEST(AppPathsTest, FolderTreesAreCreatedWithTheirParents) {
  testing::TempTree t;
  // A trailing slash is accepted, and making an existing tree again succeeds. A path at or through
  // a plain file fails.
  EXPECT_TRUE(create_folder_tree(t.path("a/b/c/")).ok());
  EXPECT_TRUE(S_ISDIR(mode_of(t.path("a/b/c"))));
  EXPECT_TRUE(create_folder_tree(t.path("a/b")).ok());
  t.file("arquivo", "x");
  EXPECT_FALSE(create_folder_tree(t.path("arquivo")).ok());
  EXPECT_FALSE(create_folder_tree(t.path("arquivo/sub/pasta")).ok());
}

}  // namespace
}  // namespace tarnwick
