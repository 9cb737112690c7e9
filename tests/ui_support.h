// Driving the main window's state in-process, without a display: a toolkit
// context with the real fonts, a profile in a temporary folder, and frames
// run through update_frame without a renderer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app.h"
#include "mod.h"
#include "support/entries.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

namespace tarnwick::testing {

inline constexpr float kWindowWidth = 1213;
inline constexpr float kWindowHeight = 716;

class UiTest : public ::testing::Test {
 protected:
  UiTest();
  ~UiTest() override;

  // create_app with this command line, as a normal (or screenshot) run.
  AppState& make_app(CommandLine line = {});
  // One frame: NewFrame, update_frame, Render. The window requests of the
  // frame stay in `toolkit.window` until the next one.
  void frame();
  // Waits (at most 20 s) until the open analysis's scan has ended.
  void wait_for_scan();

  // The profile folder of a normal run ($APPDATA/Tarnwick).
  std::string profile() const { return appdata_ + "/Tarnwick"; }
  // Writes a file of the normal run's profile before the state is built.
  void write_profile_file(const std::string& name, const std::string& text);

  TempTree disk;  // folders to analyse
  TempTree home;  // APPDATA, HOME and the desktop's data folder
  ScopedEnv env;
  Toolkit toolkit;
  std::unique_ptr<AppState> app;

 private:
  std::string appdata_;
};

// An open analysis over a tree built in memory, with no scan thread: the
// control's flags are whatever the test sets.
OpenAnalysis open_tree(Tree tree, bool done = true);

}  // namespace tarnwick::testing
