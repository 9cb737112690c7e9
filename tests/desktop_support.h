// Helpers of the desktop-service tests: an isolated home for the whole test
// program, programs run without a shell, fake desktop programs, a private
// D-Bus session.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::testing {

// A folder of this test program's own, on a disk volume, that holds HOME and
// the XDG_* folders (set before any test runs; the real home is never
// touched). Removed when the program ends.
const std::string& desktop_test_root();

struct CommandResult {
  int exit_status = -1;
  std::string out;
};
// Runs a program (found on PATH) with these arguments, no shell; returns its
// exit status and standard output.
CommandResult run_command(const std::vector<std::string>& argv);

// Writes an executable script.
void write_script(const std::string& path, const std::string& text);
// A text as one single-quoted shell word.
std::string shell_quote(std::string_view text);

// Waits up to ten seconds for a file to exist.
bool wait_for_file(const std::string& path);
std::string read_file(const std::string& path);
// Splits at NUL bytes (a final NUL ends the last element).
std::vector<std::string> split_nul(const std::string& text);

// Sets an environment variable (or unsets it, for nullopt) for the lifetime
// of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A private session bus without service activation, so that no real file
// manager can be started by a test. Stopped when the object goes away.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
  std::string folder_;
};

}  // namespace tarnwick::testing
