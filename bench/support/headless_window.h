// The main window without a display, for the interface's benchmarks: a
// profile in a temporary folder, a toolkit context of the window's size and
// the state create_app builds. All of it goes when the window does.
#pragma once

#include <imgui.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ui/frame/app.h"
#include "ui/frame/frame.h"
#include "ui/state/app_state.h"

namespace tarnwick::bench {

class HeadlessWindow {
 public:
  HeadlessWindow() {
    if (!mkdtemp(profile_)) std::abort();
    setenv("APPDATA", profile_, 1);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1213, 716);
    io.DeltaTime = 1.0f / 60;
    state = create_app(toolkit, CommandLine{}, std::nullopt);
  }
  ~HeadlessWindow() {
    state.reset();
    ImGui::DestroyContext();
    std::filesystem::remove_all(profile_);
  }
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;

  // One whole frame of the main window.
  void frame() {
    ImGui::NewFrame();
    toolkit.window = WindowRequests{};
    update_frame(*state, toolkit);
    ImGui::Render();
  }

  Toolkit toolkit;
  std::unique_ptr<AppState> state;

 private:
  char profile_[32] = "/tmp/tarnwick-bench-XXXXXX";
};

}  // namespace tarnwick::bench
