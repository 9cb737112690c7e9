// The tests' own child processes are waited for with a limit: past it the
// child is killed with what it started, and the test fails saying what it
// waited for; a child also goes when the test process ends.
#include "support/child_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using testing::BackgroundProgram;
using testing::ProgramRun;

// True once `pid` has ended (gone, or dead and not reaped yet), waiting at
// most 5 seconds.
bool ends_soon(pid_t pid) {
  for (int i = 0; i < 250; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t name_end = text.rfind(')');
    if (name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'Z') return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

pid_t pid_in(const std::string& text) {
  std::istringstream in(text);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

TEST(ChildProcessTest, AProgramPastItsLimitIsKilledWithWhatItStarted) {
  // The shell starts a program of its own and waits for it.
  ProgramRun run;
  EXPECT_NONFATAL_FAILURE(run = testing::run_program({"sh", "-c", "sleep 60 & echo $!; wait"}, {}, 500ms),
                          "waited 0.5 s for sh; it was still running and was killed");
  EXPECT_EQ(run.status, -1);
  EXPECT_NE(run.errors.find("waited 0.5 s for sh"), std::string::npos) << run.errors;
  const pid_t started = pid_in(run.output);
  ASSERT_GT(started, 0) << run.output;
  EXPECT_TRUE(ends_soon(started)) << "the shell's own program is still running";

  // A program that ends in time keeps its status and output.
  const ProgramRun quick = testing::run_program({"sh", "-c", "echo fim; exit 3"}, {}, 30s);
  EXPECT_EQ(quick.status, 3);
  EXPECT_EQ(quick.output, "fim\n");
}

TEST(ChildProcessTest, AForkedChildPastItsLimitIsKilled) {
  std::string result;
  EXPECT_NONFATAL_FAILURE(result = testing::run_in_child(
                              [] {
                                std::this_thread::sleep_for(60s);
                                return std::string("acordou");
                              },
                              {.wait_limit = 500ms, .what = "o filho que dorme"}),
                          "waited 0.5 s for o filho que dorme");
  EXPECT_EQ(result, "(child failed)");
}

TEST(ChildProcessTest, ABackgroundProgramIsWaitedForWithALimitAndGoesWithItsTest) {
  {
    BackgroundProgram silent({"sleep", "60"});
    ASSERT_TRUE(silent.started());
    std::string line = "?";
    EXPECT_NONFATAL_FAILURE(line = silent.read_line(300ms), "waited 0.3 s for a line from sleep");
    EXPECT_EQ(line, "");
    EXPECT_FALSE(silent.wait_for(100ms)) << "it still runs";
  }  // and is ended here

  // A test process that ends without ending its background program (CTest
  // kills it at its time-out) takes the program with it.
  const std::string orphan = testing::run_in_child([] {
    auto* program = new BackgroundProgram({"sleep", "60"});  // never ended by the child
    return std::to_string(program->pid());
  });
  const pid_t pid = pid_in(orphan);
  ASSERT_GT(pid, 0) << orphan;
  EXPECT_TRUE(ends_soon(pid)) << "the background program outlived its test process";
}

}  // namespace
}  // namespace tarnwick
