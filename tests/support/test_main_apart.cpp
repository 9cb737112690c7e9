// The main of the test programs whose tests each need a process of their
// own. The desktop's toolkit (GTK), once started, stays on the display it
// first opened for the life of the process, and each test's display ends
// with the test: the next test would find the toolkit's display gone, and
// the toolkit ends the process at its first look at it (the file chooser,
// or an iteration of the main loop that the window runs).
//
// With more than one test selected, the program lists them, runs each in a
// child of its own (itself, with a filter naming that test and the same
// other arguments), one after the other, and fails when any child fails.
// With one test (as CTest runs them), it runs it here.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace {

using tarnwick::testing::ProgramRun;
using tarnwick::testing::run_program;

// Set in a child: it runs what it was given.
constexpr const char* kChild = "TRWK_TESTE_APARTE";

// A child's limit: far above the slowest test on a busy machine.
constexpr std::chrono::minutes kTestLimit{30};

// The tests `--gtest_list_tests` prints, as "Suite.Name": a line without
// indentation names a suite (ending in "."), an indented one a test of it;
// either may be followed by "  # " and a parameter.
std::vector<std::string> listed_tests(std::string_view listing) {
  std::vector<std::string> tests;
  std::string suite;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(start, end - start);
    start = end + 1;
    if (const size_t comment = line.find("  #"); comment != std::string_view::npos) line = line.substr(0, comment);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() != ' ')
      suite = line;
    else
      tests.push_back(suite + std::string(line.substr(line.find_first_not_of(' '))));
  }
  return tests;
}

bool is_flag(std::string_view arg, std::string_view name) {
  return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=');
}

// Runs each selected test in a child and returns the program's status; -1
// when the tests are to run here (one test, or a flag that only one process
// can serve).
int run_apart(int argc, char** argv) {
  std::vector<std::string> args{"/proc/self/exe"};
  std::string filter;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (is_flag(arg, "--gtest_list_tests") || is_flag(arg, "--gtest_output") || is_flag(arg, "--gtest_repeat") ||
        is_flag(arg, "--gtest_shuffle"))
      return -1;  // asks for something only one process can give
    if (is_flag(arg, "--gtest_filter"))
      filter = std::string(arg);
    else
      args.emplace_back(arg);
  }
  std::vector<std::string> list = args;
  list.emplace_back("--gtest_list_tests");
  if (!filter.empty()) list.push_back(filter);
  const ProgramRun listing = run_program(list, {{kChild, "1"}});
  if (listing.status != 0) {
    std::fprintf(stderr, "the tests could not be listed: %s\n", listing.errors.c_str());
    return 1;
  }
  const std::vector<std::string> tests = listed_tests(listing.output);
  if (tests.size() <= 1) return -1;

  std::printf("Running %zu tests, each in a process of its own.\n", tests.size());
  std::fflush(stdout);
  std::vector<std::string> failed;
  for (const std::string& test : tests) {
    std::vector<std::string> one = args;
    one.push_back("--gtest_filter=" + test);
    const ProgramRun run = run_program(one, {{kChild, "1"}}, kTestLimit);
    std::fputs(run.output.c_str(), stdout);
    std::fputs(run.errors.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    if (run.status != 0) failed.push_back(test);
  }
  std::printf("\n%zu of %zu tests passed, each in a process of its own.\n", tests.size() - failed.size(), tests.size());
  for (const std::string& test : failed) std::printf("FAILED: %s\n", test.c_str());
  return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  if (!std::getenv(kChild)) {
    const int status = run_apart(argc, argv);
    if (status >= 0) return status;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
