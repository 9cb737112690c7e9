#include "elevation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "desktop_support.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

// A folder with a fake pkexec, put first on PATH.
struct FakePkexec {
  testing::TempTree t;
  std::string bin = t.dir("bin");
  std::string args_file = t.path("args");
  std::string pid_file = t.path("pid");
  testing::ScopedEnv path{"PATH", bin + ":" + std::getenv("PATH")};

  // `then` is the script's last line: what the fake does after recording.
  void install(const std::string& then) {
    testing::write_script(bin + "/pkexec", "#!/bin/bash\n"
                                           "printf '%s\\0' \"$@\" > " + testing::shell_quote(args_file + ".part") + "\n"
                                           "mv " + testing::shell_quote(args_file + ".part") + " " +
                                               testing::shell_quote(args_file) + "\n"
                                           "echo $$ > " + testing::shell_quote(pid_file) + "\n" + then + "\n");
  }
};

TEST(ElevationTest, RelaunchPassesTheExactArgumentVectorAndReturnsOnceTheProgramRuns) {
  auto exe = current_exe_path();
  ASSERT_TRUE(exe.ok());
  EXPECT_EQ(*exe, std::filesystem::canonical("/proc/self/exe").string());

  FakePkexec fake;
  // Authentication "succeeds": the process becomes the program (argument 0
  // is what the program sees) and keeps running.
  fake.install("exec -a " + testing::shell_quote(*exe) + " sleep 60");
  testing::ScopedEnv display("DISPLAY", ":42");
  testing::ScopedEnv xauth("XAUTHORITY", "/tmp/cookie de teste");

  const std::vector<std::string> args{"/dados/Minha pasta", "$HOME", "a\"b'c", "--elevado"};
  auto r = relaunch_elevated(args);
  ASSERT_TRUE(r.ok()) << r.error();

  const std::vector<std::string> expected{"/usr/bin/env",
                                          "--chdir=" + std::filesystem::current_path().string(),
                                          "DISPLAY=:42",
                                          "XAUTHORITY=/tmp/cookie de teste",
                                          *exe,
                                          "/dados/Minha pasta",
                                          "$HOME",
                                          "a\"b'c",
                                          "--elevado"};
  EXPECT_EQ(testing::split_nul(testing::read_file(fake.args_file)), expected);

  // The caller was let go while the elevated program still runs.
  const pid_t pid = std::stoi(testing::read_file(fake.pid_file));
  EXPECT_EQ(::kill(pid, 0), 0);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(ElevationTest, RefusedOrFailedAuthenticationLeavesTheCallerGoing) {
  // 126: the prompt was dismissed; 127: not authorised or no agent; 1: the
  // program ended in error before it ever ran.
  for (int status : {126, 127, 1}) {
    FakePkexec fake;
    fake.install("exit " + std::to_string(status));
    auto r = relaunch_elevated({"--elevado"});
    ASSERT_FALSE(r.ok()) << status;
    EXPECT_EQ(r.error(), kElevationRefused);
    EXPECT_TRUE(std::filesystem::exists(fake.args_file)) << "pkexec was not asked";
  }
  // No pkexec at all.
  testing::TempTree empty;
  testing::ScopedEnv path("PATH", empty.root());
  auto r = relaunch_elevated({"--elevado"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kElevationRefused);
}

}  // namespace
}  // namespace tarnwick
