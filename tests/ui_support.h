// Driving the main window's state in-process, without a display: a toolkit
// context with the real fonts, a profile in a temporary folder, and frames
// run through update_frame without a renderer.
#pragma once

#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app.h"
#include "mod.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

struct ImGuiWindow;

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

// One listing entry: a file, or a folder with kFolder in `flags`.
inline ScanEntry entry(std::string name, uint64_t size, NodeFlags flags = 0) {
  ScanEntry e;
  e.name = std::move(name);
  e.size = size;
  e.allocated = size;
  e.flags = flags;
  return e;
}

// [SECTION] Driving one panel with the mouse and keys
//
// Each call runs whole frames (NewFrame, the body inside a window that fills
// the display from (0, 0) without padding, Render) in the current toolkit
// context; the body draws the panel under test.
using PanelBody = std::function<void()>;
void panel_frame(const PanelBody& body);
// Moves the pointer to `at` (one frame), presses and releases the button
// there (one frame each).
void click(ImVec2 at, const PanelBody& body, ImGuiMouseButton button = ImGuiMouseButton_Left);
void right_click(ImVec2 at, const PanelBody& body);
// After a pause longer than the toolkit's double-click time, two clicks
// within it.
void double_click(ImVec2 at, const PanelBody& body);
// Ctrl and Shift as held from the next frame on.
void hold_modifiers(bool ctrl, bool shift);
// Types UTF-8 text into the widget that has the keyboard (one frame).
void type_text(const char* text, const PanelBody& body);
// The first window whose name holds `part` (a child window's name starts
// with its parent's), or null.
ImGuiWindow* find_window(std::string_view part);

}  // namespace tarnwick::testing
