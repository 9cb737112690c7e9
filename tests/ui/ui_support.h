// Driving the main window's state in-process, without a display: a toolkit
// context with the real fonts, a profile in a temporary folder, and frames
// run through update_frame without a renderer.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/entries.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"
#include "ui/commands/commands.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/frame/app.h"
#include "ui/jobs/job_runner.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/state/app_state.h"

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

// The job step's taking of export results, frame after frame, until no
// export is under way (at most 20 s; a failed expectation past that).
void finish_exports(AppState& state);

// An open analysis over a tree built in memory, with no scan thread: the
// control's flags are whatever the test sets.
OpenAnalysis open_tree(Tree tree, bool done = true);

// A job's handle with no thread behind it, for a record the test feeds
// through the sender it kept; `cancel` is the flag the record raises.
template <class T>
JobHandle<T> fed_job(Receiver<T> receiver, std::shared_ptr<std::atomic<bool>> cancel = new_cancel_flag()) {
  return JobHandle<T>{std::move(receiver), JobThread(std::move(cancel), nullptr)};
}
// A refresh record fed by the test; dropping it raises the control's flag.
std::unique_ptr<RefreshJob> fed_refresh(Receiver<RefreshResult> receiver, RefreshRequest request,
                                        std::shared_ptr<ScanControl> control = std::make_shared<ScanControl>());
// A move's record fed by the test, with the GUI's copy of its items.
std::unique_ptr<RecycleJob> fed_move(Receiver<RecycleProgress> receiver, std::vector<RecycleItem> items = {});

// Maps the toolkit's named keys to the window system's key codes, as the
// window's input backend does; keyboard navigation needs them.
void map_window_keys(ImGuiIO& io);

}  // namespace tarnwick::testing

// [SECTION] File dialogs

namespace tarnwick::testing {

// One question a command asked the file chooser.
struct DialogCall {
  std::string kind;  // "folder", "open" or "save"
  std::string title;
  std::string proposed_name;
  std::vector<FileFilter> filters;
  std::string start_folder;  // where it opens; empty: the home folder
  // The filters and the start folder are left out: tests name the question,
  // and look at its filters or its folder apart.
  bool operator==(const DialogCall& o) const {
    return kind == o.kind && title == o.title && proposed_name == o.proposed_name;
  }
};

// The file chooser answered from a script: each dialog takes the next
// answer (none left: cancelled) and is recorded.
class FakeFileDialogs : public FileDialogs {
 public:
  using Call = DialogCall;
  void choose(std::string path) { answers.push_back({DialogStatus::Chosen, std::move(path)}); }
  void cancel() { answers.push_back({DialogStatus::Cancelled, {}}); }
  void fail() { answers.push_back({DialogStatus::Unavailable, {}}); }

  DialogAnswer pick_folder(std::string_view title, std::string_view start_folder) override {
    return next({"folder", std::string(title), {}, {}, std::string(start_folder)});
  }
  DialogAnswer open_file(std::string_view title, const std::vector<FileFilter>& filters,
                         std::string_view start_folder) override {
    return next({"open", std::string(title), {}, filters, std::string(start_folder)});
  }
  DialogAnswer save_file(std::string_view title, std::string_view proposed_name, const std::vector<FileFilter>& filters,
                         std::string_view start_folder) override {
    return next({"save", std::string(title), std::string(proposed_name), filters, std::string(start_folder)});
  }

  std::deque<DialogAnswer> answers;
  std::vector<DialogCall> calls;

 private:
  DialogAnswer next(DialogCall call) {
    calls.push_back(std::move(call));
    if (answers.empty()) return {};
    DialogAnswer answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

}  // namespace tarnwick::testing

// [SECTION] Virtual display

namespace tarnwick::testing {

// Whether the X server at `display` leaves held keys alone. A test holds a
// key down until the window has drawn a frame; on a busy machine a frame
// can take longer than the server's repeat delay (660 ms), and a repeating
// server would turn one press into several. Every display the tests start
// runs with -r (no repeat); this is how they make sure of it.
bool keys_never_repeat(const std::string& display);

// A virtual X server of the test's own (Xvfb, 1280×1024, keys never
// repeated), so the test can talk to the windows on it; stopped when this
// goes. An empty name: it did not start, gave no display number within 30
// seconds, or repeats held keys.
class VirtualDisplay {
 public:
  VirtualDisplay();
  const std::string& name() const { return name_; }

 private:
  BackgroundProgram server_;
  std::string name_;
};


// Draws `body` alone in a fixed window at (0, 0) of `size` (no padding, no
// decoration), with the pointer at `mouse` and the left button down or up;
// returns the commands the body queued. One frame per call.
CommandQueue draw_alone(ImVec2 size, ImVec2 mouse, bool down, const std::function<void(CommandQueue&)>& body);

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
