#include "desktop/elevation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/desktop_support.h"
#include "support/fake_command.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

TEST(ElevationTest, RelaunchPassesTheExactArgumentVectorAndReturnsOnceTheProgramRuns) {
  auto exe = current_exe_path();
  ASSERT_TRUE(exe.ok());
  EXPECT_EQ(*exe, std::filesystem::canonical("/proc/self/exe").string());

  // Authentication "succeeds": the process becomes the program (argument 0
  // is what the program sees) and keeps running.
  testing::FakeCommand pkexec("pkexec", "exec -a " + testing::shell_quote(*exe) + " sleep 60");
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
  const auto calls = pkexec.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 1, calls[0].end()), expected);

  // The caller was let go while the elevated program still runs.
  const pid_t pid = std::stoi(calls[0][0]);
  EXPECT_EQ(::kill(pid, 0), 0);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(ElevationTest, RefusedOrFailedAuthenticationLeavesTheCallerGoing) {
  // 126: the prompt was dismissed; 127: not authorised or no agent; 1: the
  // program ended in error before it ever ran.
  for (int status : {126, 127, 1}) {
    testing::FakeCommand pkexec("pkexec", "exit " + std::to_string(status));
    auto r = relaunch_elevated({"--elevado"});
    ASSERT_FALSE(r.ok()) << status;
    EXPECT_EQ(r.error(), kElevationRefused);
    EXPECT_EQ(pkexec.calls().size(), 1u) << "pkexec was not asked";
  }
  // No pkexec at all: nothing was asked, and the text says what is missing.
  testing::TempTree empty;
  testing::ScopedEnv path("PATH", empty.root());
  auto r = relaunch_elevated({"--elevado"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "O pkexec, o programa que pede a permissão de administrador, não está instalado. Nada foi pedido.");
}

}  // namespace
}  // namespace tarnwick
