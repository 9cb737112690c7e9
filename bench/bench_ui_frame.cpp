// CPU time of one frame of the main window when nothing changes: the
// per-frame update of a finished analysis of 1,000,000 nodes (layout, status
// bar, the frame's steps) and the toolkit's own work, without a renderer.
// With "confirmacao" as second argument, the trash confirmation stands open
// over 100,000 files of that analysis.
#include <imgui.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "headless_window.h"
#include "ui/frame/app.h"

using namespace tarnwick;

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 5000;
  bench::HeadlessWindow window;
  std::unique_ptr<AppState>& state = window.state;
  OpenAnalysis analysis = wrap_loaded_tree(bench::build_synthetic_tree(1000000));
  analysis.control->elapsed_ms.store(4321);
  state->analysis = std::move(analysis);
  state->roots = {"/dados"};
  state->free_space = std::pair<uint64_t, uint64_t>{uint64_t(500) << 30, uint64_t(123) << 30};
  state->cluster_size = 4096;
  for (NodeId id = 1; id < 200; ++id) state->selection.insert(id);
  const bool confirmation = argc > 2 && std::string(argv[2]) == "confirmacao";
  state->show_first_steps = false;
  if (confirmation) {
    std::vector<NodeId> files;
    const auto locked = state->analysis->tree->read();
    const Tree& tree = *locked;
    for (NodeId id = 1; id < tree.node_count() && files.size() < 100000; ++id)
      if (!tree.is_folder(id)) files.push_back(id);
    state->recycle_confirmation = std::move(files);
  }

  auto frame = [&] { window.frame(); };
  for (int i = 0; i < 20; ++i) frame();  // the scan-end step and the first layouts

  const double cpu_start = bench::cpu_seconds();
  const auto wall_start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  const double cpu = bench::cpu_seconds() - cpu_start;
  const double wall = bench::seconds_since(wall_start);

  std::printf("%sframes=%d cpu_us_per_frame=%.1f wall_us_per_frame=%.1f\n", confirmation ? "confirmation_items=100000 " : "", frames, 1e6 * cpu / frames,
              1e6 * wall / frames);
  return 0;
}
