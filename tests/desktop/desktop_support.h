// Helpers of the desktop-service tests: an isolated home for the whole test
// program and a private D-Bus session. Programs are run with run_program
// (support/child_process.h); fake desktop programs are FakeCommand
// (support/fake_command.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/scoped_env.h"

namespace tarnwick::testing {

// A folder of this test program's own, on a disk volume, that holds HOME and
// the XDG_* folders (set before any test runs; the real home is never
// touched). Removed when the program ends.
const std::string& desktop_test_root();

// A text as one single-quoted shell word.
std::string shell_quote(std::string_view text);
// The whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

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
  std::unique_ptr<BackgroundProgram> daemon_;
  std::string address_;
  std::string folder_;
};

}  // namespace tarnwick::testing
