// A real screen reader for the tests: orca on a session bus and a display
// given by the test, speaking to speech-dispatcher's dummy module (there is
// no sound device), with its debug log, which holds every utterance, read
// as it is written. The test drives the program with keys and asserts on
// what the reader says.
//
// Orca refuses to start beside another orca of the same user, and its
// option to replace them kills every other one: this one runs under a name
// the search for others does not match, and finds none itself, so runs
// side by side (and a user's own reader) never meet.
//
// Every wait has a limit; a failed wait returns false and the test says
// what it waited for, with what was said (said()). A wait also fails, at
// once, when the reader has ended: the test then fails with that reason (a
// reader killed from outside, as "orca --replace" run by another program
// kills every orca of the user), not with words it never heard.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_tree.h"

namespace tarnwick::testing {

class ScreenReader {
 public:
  using Ms = std::chrono::milliseconds;

  // Starts orca on the session bus `bus` and the display `display` (":N"),
  // and waits up to `limit` until it has said that it runs.
  ScreenReader(const std::string& bus, const std::string& display, Ms limit = Ms(60000));
  ~ScreenReader();
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // Empty when it runs and speaks; otherwise what went wrong.
  const std::string& failure() const { return failure_; }
  bool ok() const { return failure_.empty(); }
  // Whether its process still runs.
  bool running();
  // Its process, for a test that ends it as another program would.
  pid_t pid() const;

  // Every utterance so far, oldest first.
  std::vector<std::string> said() const;
  // How many utterances there are so far: a mark to wait from.
  size_t mark() const;
  // Waits until an utterance made after `from` satisfies `wanted`, or
  // `limit` passes, or the reader has ended (the test fails, saying so,
  // once).
  bool wait_for(size_t from, const std::function<bool(const std::string&)>& wanted, Ms limit);
  // The same for an utterance that holds `text`.
  bool wait_for(size_t from, std::string_view text, Ms limit);
  // The utterances made after `from`, joined with " | ", for messages.
  std::string said_since(size_t from) const;

 private:
  void read_log();
  // The wait without the report; false at once when the reader has ended.
  bool heard(size_t from, const std::function<bool(const std::string&)>& wanted, Ms limit);
  // Why the reader ended, for the test's message; none while it runs.
  std::optional<std::string> end_reason();

  TempTree home_;  // its configuration, preferences, runtime folder and the fake search
  std::string failure_;
  int log_ = -1;  // the terminal its log is written to, our side
  std::unique_ptr<BackgroundProgram> orca_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<std::string> said_;
  std::string partial_;  // a line not ended yet
  bool stop_ = false;
  bool end_told_ = false;  // the test was told that the reader ended
};

}  // namespace tarnwick::testing
