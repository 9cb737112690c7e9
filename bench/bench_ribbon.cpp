// CPU time of one frame of the ribbon (tab row and body) with the list
// views' tab shown over 1,000,000 listed rows: what the buttons offer is
// worked out from them every frame. With 3 rows selected, with none (the
// export button then offers every listed row) and with all of them.
#include <imgui.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "headless_window.h"
#include "ui/frame/app.h"
#include "ui/panels/ribbon.h"

using namespace tarnwick;

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
  constexpr uint32_t kRows = 1000000;
  bench::HeadlessWindow window;
  Toolkit& toolkit = window.toolkit;
  std::unique_ptr<AppState>& state = window.state;
  ImGuiIO& io = ImGui::GetIO();
  state->analysis = wrap_loaded_tree(bench::build_synthetic_tree(kRows + 1));
  state->roots = {"/dados"};
  state->show_first_steps = false;
  state->view = ViewTab::Detalhes;
  state->ribbon_tab = 5;
  for (NodeId id = 1; id <= kRows; ++id) state->listed_rows.push_back(id);

  auto frame = [&] {
    ImGui::NewFrame();
    toolkit.window = WindowRequests{};
    CommandQueue queue;
    const auto locked = state->analysis->tree->read();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("ribbon", nullptr, ImGuiWindowFlags_NoDecoration);
    ribbon_tab_strip(*state, toolkit, &*locked, queue);
    ribbon_body_panel(*state, toolkit, &*locked, queue);
    ImGui::End();
    ImGui::Render();
  };
  auto measure = [&] {
    for (int i = 0; i < 20; ++i) frame();
    const double start = bench::cpu_seconds();
    for (int i = 0; i < frames; ++i) frame();
    return 1e6 * (bench::cpu_seconds() - start) / frames;
  };

  state->selection = {kRows / 3, 17, kRows - 5};
  const double three = measure();
  state->selection.clear();
  const double none = measure();
  for (NodeId id = 1; id <= kRows; ++id) state->selection.insert(id);
  const double all = measure();

  std::printf(
      "listed_rows=%u frames=%d cpu_us_per_frame_3_selected=%.1f cpu_us_per_frame_none_selected=%.1f "
      "cpu_us_per_frame_all_selected=%.1f\n",
      kRows, frames, three, none, all);
  return 0;
}
