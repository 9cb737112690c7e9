// A program of the test's own, put first on PATH under the name of a real
// one (pkexec, xdg-open, ...), that records how it was called.
#pragma once

#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_tree.h"

namespace tarnwick::testing {

class FakeCommand {
 public:
  // Installs the fake; `then` is the script's last line, what it does after
  // recording the call (by default it ends with status 0). PATH names the
  // fake's folder first until the object goes away.
  explicit FakeCommand(const std::string& name, const std::string& then = "");
  FakeCommand(const FakeCommand&) = delete;
  FakeCommand& operator=(const FakeCommand&) = delete;

  // Each call so far, oldest first: the fake's process id (it keeps it when
  // `then` execs another program), then its arguments, exactly as passed.
  std::vector<std::vector<std::string>> calls() const;
  // calls() as soon as there are at least `n` (waits up to ten seconds).
  std::vector<std::vector<std::string>> wait_for_calls(size_t n) const;

 private:
  TempTree folder_;
  std::string calls_;  // one file per call, renamed into place when complete
  ScopedEnv path_;
};

}  // namespace tarnwick::testing
