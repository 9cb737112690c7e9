// Child processes for the tests, in one place: programs run without a shell
// and waited for (the independent readers, the desktop tools, the program
// itself), programs kept running in the background while the test talks to
// them (a display server, a session bus, the program's window), and test code
// run in a forked child under limits (a file-size limit, the ids of an
// account without privileges).
//
// Every wait here has a time limit. A child still running at its limit is
// killed with its own children (each child leads a process group of its
// own) and the test fails, naming what it waited for. A child also dies with
// the test process, so a test ended by CTest's time-out leaves nothing behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::testing {

// How long a test waits for a program or a forked child unless it says
// otherwise: far above what any of them needs on a loaded machine, and far
// below the test's own time-out, so a hang fails with a message of its own.
inline constexpr std::chrono::seconds kChildLimit{120};

struct ProgramRun {
  int status = -1;     // the exit status; -1 when the program could not run or was killed
  std::string output;  // its standard output
  std::string errors;  // its standard error, and a line saying so when it was killed at its limit
};

// A change of the child's environment: nullopt removes the variable.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Runs a program (looked up on PATH when its name holds no "/") with these
// arguments and the environment changed as asked, without a shell, and waits
// for it at most `limit`. Its standard input is /dev/null.
ProgramRun run_program(const std::vector<std::string>& argv, const std::vector<EnvChange>& env = {},
                       std::chrono::milliseconds limit = kChildLimit);

// Runs `script` with /usr/bin/python3 (the Python whose modules Debian
// installs; the first python3 on PATH may not see them), its arguments after it.
ProgramRun run_python(std::string_view script, const std::vector<std::string>& args);

// How a background program ended.
struct ProgramEnd {
  int status = -1;  // the exit status; -1 when a signal ended it
  int signal = 0;   // that signal
};

// A program started in the background (as run_program starts one). Its
// standard output is a pipe that the test reads line by line; its standard
// error is kept whole; with `input`, the test writes its standard input line
// by line (otherwise it reads /dev/null). The destructor ends a program
// still running (SIGTERM) and reaps it.
class BackgroundProgram {
 public:
  explicit BackgroundProgram(const std::vector<std::string>& argv, const std::vector<EnvChange>& env = {},
                             bool input = false);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line of its standard output, without the line feed, waiting
  // for it at most `limit`; what is left when the output ends. Past the
  // limit the test fails and the answer is empty.
  std::string read_line(std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits up to `limit` for the program to end; nothing while it still runs.
  // The destructor still ends it.
  std::optional<ProgramEnd> wait_for(std::chrono::milliseconds limit);
  // Everything it wrote to its standard error so far.
  std::string errors() const;
  // Writes `line` and a line feed to its standard input (with `input`);
  // false when that cannot be done (the program has ended).
  bool write_line(std::string_view line);

 private:
  std::string name_;  // the program, for the test's messages
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;  // an anonymous file the program writes its errors into
  int in_fd_ = -1;   // its standard input, with `input`
  std::optional<ProgramEnd> end_;
};

struct ChildLimits {
  // Writes past this many bytes fail with EFBIG, as on a disk that fills up.
  uint64_t max_file_bytes = std::numeric_limits<uint64_t>::max();
  // The user and group ids of "nobody" (65534), without supplementary groups:
  // root reads any folder, an ordinary account does not.
  bool as_nobody = false;
  // No thread can be started (needs as_nobody: the superuser is not held
  // to the limit on processes).
  bool no_new_threads = false;
  // How long the test waits for the child; past it the child is killed and
  // the test fails with `what`.
  std::chrono::milliseconds wait_limit = kChildLimit;
  const char* what = "a forked child";
};

// Runs `body` in a forked child under the limits and returns the text it gave
// back, or "(child failed)" when the child could not take the limits or did
// not end normally (also when it was killed at its time limit).
std::string run_in_child(const std::function<std::string()>& body, ChildLimits limits = {});

// run_in_child for a body that only succeeds or fails: true when it ran and
// returned true.
bool child_succeeds(const std::function<bool()>& body, ChildLimits limits = {});

}  // namespace tarnwick::testing
