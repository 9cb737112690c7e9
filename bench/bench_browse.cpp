// Browsing figures: the folder tree's rows for a 1,000,000-node analysis
// (expand everything and rebuild), sorting a folder of 1,000,000 entries by
// each column of the folder list, and the CPU time of a frame that draws the
// list or the tree scrolled to its middle, against the same frame with
// 1,000 rows. All figures are CPU time of this process (medians of a few
// runs for the builds and sorts). Usage: bench_browse [frames]
#include <imgui.h>
#include <imgui_internal.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "headless_window.h"
#include "ui/frame/app.h"
#include "ui/frame/layout.h"
#include "ui/panels/panels.h"
#include "ui/panels/table.h"
#include "ui/panels/tree_view.h"
#include "ui/state/app_state.h"

using namespace tarnwick;

namespace {

void panel_frame(const std::function<void()>& body) {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("##painel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  body();
  ImGui::End();
  ImGui::Render();
}

ImGuiWindow* window_named(const char* part) {
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::strstr(w->Name, part)) return w;
  return nullptr;
}

// The median CPU time of `runs` runs of `body` on this thread, in seconds:
// on a shared machine the wall clock measures the other programs too.
double median_cpu_seconds(int runs, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    body();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    times.push_back(static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// CPU microseconds per frame of `body`, with the window `scrolled` (a name
// part) scrolled to the middle of its content first.
double frame_us(const std::function<void()>& body, const char* scrolled, int frames) {
  for (int i = 0; i < 3; ++i) panel_frame(body);
  if (ImGuiWindow* w = window_named(scrolled)) ImGui::SetScrollY(w, w->ScrollMax.y * 0.5f);
  for (int i = 0; i < 3; ++i) panel_frame(body);
  const double start = bench::cpu_seconds();
  for (int i = 0; i < frames; ++i) panel_frame(body);
  return 1e6 * (bench::cpu_seconds() - start) / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
  bench::HeadlessWindow window;
  std::unique_ptr<AppState>& state = window.state;
  state->prefs.modo_aplicacao = AppMode::Especialista;
  state->prefs.custo_por_gb = 0.25;

  // The tree: expand everything, then rebuild the rows.
  const Tree big = bench::build_synthetic_tree(1000000);
  size_t folder_rows = 0, rows = 0;
  const double expand_folders_s = median_cpu_seconds(5, [&] {
    state->tree_view = new_tree_view_state();
    expand_all_folders(state->tree_view, big, UINT64_MAX, false);
    update_tree_rows(state->tree_view, *state, big, std::chrono::steady_clock::now());
    folder_rows = state->tree_view.rows.size();
  });
  // With every file group open too, every node has a row.
  const double expand_s = median_cpu_seconds(5, [&] {
    state->tree_view = new_tree_view_state();
    expand_all_folders(state->tree_view, big, UINT64_MAX, true);
    update_tree_rows(state->tree_view, *state, big, std::chrono::steady_clock::now());
    rows = state->tree_view.rows.size();
  });
  const double rebuild_s = median_cpu_seconds(5, [&] {
    state->tree_view.rows_dirty = true;
    update_tree_rows(state->tree_view, *state, big, std::chrono::steady_clock::now());
  });

  // The folder of a million entries, sorted by each column.
  const Tree folder = bench::build_big_folder(1000000);
  const std::vector<NodeId> listing = folder.children(0).to_vector();
  double name_s = 0, path_s = 0, other_s = 0;
  const char* slowest_other = "";
  for (size_t c = 0; c < kListColumnCount; ++c) {
    const ListColumn column = static_cast<ListColumn>(c);
    const double s = median_cpu_seconds(3, [&] {
      std::vector<NodeId> ids = listing;
      sort_node_list(folder, ids, {kDescending, column}, SizeMetric::Alocado);
    });
    if (column == ListColumn::Nome) {
      name_s = s;
    } else if (column == ListColumn::Pasta) {
      path_s = s;
    } else if (s > other_s) {
      other_s = s;
      slowest_other = column_info(column, DateFormat::Data).caption;
    }
  }

  // Frames: the list and the tree scrolled to the middle, against 1,000 rows.
  const std::vector<ListColumn> columns = detail_columns(state->prefs);
  CommandQueue queue;
  std::vector<NodeId> sorted = listing;
  sort_node_list(folder, sorted, state->detail_sort, state->metric);
  const std::vector<NodeId> thousand(sorted.begin(), sorted.begin() + 1000);
  auto list_of = [&](const std::vector<NodeId>& ids) {
    return [&] {
      build_folder_table(*state, folder, "detalhes", columns, ids, state->detail_sort, 0, queue);
      queue.clear();
    };
  };
  const double list_big_us = frame_us(list_of(sorted), "detalhes", frames);
  const double list_small_us = frame_us(list_of(thousand), "detalhes", frames);

  const BoxFrame box = box_frame(true);
  auto tree_of = [&](const Tree& tree) {
    return [&] {
      folder_tree_host(box, &tree, *state, queue);
      queue.clear();
    };
  };
  state->tree_view = new_tree_view_state();
  expand_all_folders(state->tree_view, big, UINT64_MAX, true);
  const double tree_big_us = frame_us(tree_of(big), "##arvore-linhas", frames);
  const Tree small = bench::build_synthetic_tree(1000);
  state->tree_view = new_tree_view_state();
  expand_all_folders(state->tree_view, small, UINT64_MAX, true);
  const double tree_small_us = frame_us(tree_of(small), "##arvore-linhas", frames);
  const size_t small_rows = state->tree_view.rows.size();

  std::printf(
      "tree_folder_rows=%zu expand_folders_rebuild_ms=%.1f tree_rows=%zu expand_all_rebuild_ms=%.1f rebuild_ms=%.1f folder_entries=%zu sort_name_ms=%.1f "
      "sort_path_ms=%.1f sort_number_max_ms=%.1f sort_number_slowest=\"%s\" list_frame_us=%.1f list_frame_1000_us=%.1f "
      "list_ratio=%.2f tree_frame_us=%.1f tree_frame_small_us=%.1f tree_small_rows=%zu tree_ratio=%.2f\n",
      folder_rows, 1e3 * expand_folders_s, rows, 1e3 * expand_s, 1e3 * rebuild_s, listing.size(), 1e3 * name_s, 1e3 * path_s, 1e3 * other_s, slowest_other,
      list_big_us, list_small_us, list_big_us / list_small_us, tree_big_us, tree_small_us, small_rows,
      tree_big_us / tree_small_us);
  return 0;
}
