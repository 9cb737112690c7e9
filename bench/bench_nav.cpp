// CPU time of one frame of the analysis-target bar and the navigation bar
// with a current folder 4,000 levels deep (a path of more than 8 KB): every
// level is laid out each frame, nearly all of them hidden behind "…".
// Measured in breadcrumb mode, with the "…" popup open (3,999 hidden levels,
// drawn through a clipper), and in the read-only field's mode; then the
// one-off cost of the full path text built by a click on the empty area.
#include <imgui.h>
#include <imgui_internal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "headless_window.h"
#include "ui/frame/app.h"
#include "ui/panels/nav_bar.h"
#include "ui/panels/panels.h"
#include "ui/panels/target_bar.h"

using namespace tarnwick;

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
  constexpr int kLevels = 4000;
  bench::HeadlessWindow window;
  Toolkit& toolkit = window.toolkit;
  std::unique_ptr<AppState>& state = window.state;
  ImGuiIO& io = ImGui::GetIO();

  Tree tree("/fundo");
  NodeId deepest = 0;
  for (int i = 0; i < kLevels; ++i) {
    ScanEntry e;
    e.name = "p";
    e.flags = kFolder;
    std::vector<ScanEntry> one;
    one.push_back(std::move(e));
    add_scanned_children(tree, deepest, std::move(one));
    deepest = tree.first_child(deepest);
  }
  const size_t path_bytes = node_path(tree, deepest).size();
  state->analysis = wrap_loaded_tree(std::move(tree));
  state->roots = {"/fundo"};
  state->show_first_steps = false;
  state->current = deepest;
  state->target_text = "/fundo";

  bool open_popup = false, close_popups = false;
  auto frame = [&] {
    ImGui::NewFrame();
    CommandQueue queue;
    const auto locked = state->analysis->tree->read();
    const Tree* t = &*locked;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("barras", nullptr, ImGuiWindowFlags_NoDecoration);
    if (open_popup && !ImGui::IsPopupOpen("##niveis-ocultos")) ImGui::OpenPopup("##niveis-ocultos");
    if (close_popups) ImGui::ClosePopupToLevel(0, false);
    target_bar(*state, queue, t, &toolkit.keys);
    nav_bar(*state, t->parent(state->current), io.DisplaySize.x >= 1100, queue, t);
    ImGui::End();
    ImGui::Render();
  };
  auto measure = [&] {
    for (int i = 0; i < 20; ++i) frame();
    const double start = bench::cpu_seconds();
    for (int i = 0; i < frames; ++i) frame();
    return 1e3 * (bench::cpu_seconds() - start) / frames;
  };

  const double breadcrumbs = measure();
  open_popup = true;
  const double popup = measure();
  const bool popup_was_open = ImGui::IsPopupOpen("##niveis-ocultos", ImGuiPopupFlags_AnyPopupId);
  open_popup = false;
  close_popups = true;
  frame();
  close_popups = false;

  // The read-only field: as a click on the empty area leaves it.
  constexpr int kPaths = 200;
  std::string text;
  double path_ms = 0;
  {
    const auto locked = state->analysis->tree->read();
    const double start = bench::cpu_seconds();
    for (int i = 0; i < kPaths; ++i) text = path_text_with_trailing_separator(node_path(*locked, deepest));
    path_ms = 1e3 * (bench::cpu_seconds() - start) / kPaths;
  }
  state->address_edit = AddressEdit{text, state->view_generation, deepest, true};
  const double field = measure();
  const bool field_kept = state->address_edit.has_value();

  if (!popup_was_open || !field_kept) {
    std::fprintf(stderr, "the popup or the field was not shown\n");
    return 1;
  }
  std::printf(
      "levels=%d path_bytes=%zu frames=%d cpu_ms_per_frame_breadcrumbs=%.3f cpu_ms_per_frame_popup_open=%.3f "
      "cpu_ms_per_frame_address_field=%.3f cpu_ms_full_path_text=%.3f\n",
      kLevels, path_bytes, frames, breadcrumbs, popup, field, path_ms);
  return 0;
}
