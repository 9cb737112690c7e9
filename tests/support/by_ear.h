// The program's real window on a private accessibility bus, with a screen
// reader beside it, for the tests that use the program by ear: the window
// (from a command line), the reader started once the window's frame is on
// the bus, an analysis started as no control asks for one, and the waits
// and messages those tests share. Every wait has a limit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/accessibility_client.h"
#include "support/real_window.h"
#include "support/screen_reader.h"
#include "support/temp_tree.h"
#include "ui/frame/app.h"

namespace tarnwick::testing {

// How long the reader or the bus may take after a key: they run beside the
// program and the test, on a machine that may be busy (a reader sharing two
// processors with another test's reader and window has been seen to take
// more than 15 seconds). A wait that is answered ends when it is.
inline constexpr std::chrono::milliseconds kSay{45000};

class ByEarTest : public ::testing::Test {
 protected:
  using Ms = std::chrono::milliseconds;

  void SetUp() override;
  void TearDown() override;

  // The window with `line` on the client's bus; once the bus has its frame,
  // the reader.
  void start(CommandLine line = {});
  // The reader first, then the window with `line`: a user whose reader runs
  // starts the program (from a file manager's entry, a terminal).
  void start_under_reader(CommandLine line);
  // Out of the first steps, an analysis of the folder `rel` of files_, as no
  // control asks for one; returns once its scan ended and the window settled.
  void analyse(const std::string& rel);
  // Waits until the reader has said at least `at_least` things after the
  // mark `from` (each key typed is echoed at least once) and then nothing
  // for three seconds: it lags behind fast typing, and on a busy machine it
  // stops for a second or two between echoes. At most twice kSay, and a
  // second more for each thing awaited.
  void quiet_reader(size_t from = 0, size_t at_least = 0);
  // What the reader said after the mark `from`, for a failure's message.
  std::string said(size_t from) const { return "\nsaid: " + reader_->said_since(from); }
  // A key's echo: the key's name and a blank ("tab ", "a ").
  static bool echo_of(const std::string& s) { return !s.empty() && s.back() == ' ' && s.find(' ') == s.size() - 1; }

  TempTree files_;
  TempTree scratch_;
  AccessibilityClient& client_ = AccessibilityClient::shared();  // outlives every window
  std::unique_ptr<RealWindow> window_;
  std::unique_ptr<ScreenReader> reader_;
};

}  // namespace tarnwick::testing
