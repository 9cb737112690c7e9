// The central area's costs on large analyses: the chart segments and the
// treemap layout of a folder of 1,000,000 children, whole frames with the
// chart page on the 1,000,000-node bench tree and on that folder (finished,
// and while a scan bumps the generation every frame), the Detalhes rows of
// that folder, and how often the two memos rebuild. First of all, the
// Usuários page on the bench tree: the longest frame from the press of its
// button to the end of the owners computation, and the resident memory
// once it has ended and a small analysis is open; and, for comparison, the
// work list built in one go as the window did before on its own thread.
// Then the Comparação page with a row per level of a 100,000-level chain
// (alone with --comparacao).
#include <imgui.h>
#include <imgui_internal.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "engine/compare.h"
#include "headless_window.h"
#include "ui/frame/app.h"
#include "ui/jobs/owners_job.h"
#include "ui/state/app_state.h"
#include "ui/views/chart_layout.h"
#include "ui/views/stats_rows.h"
#include "ui/views/views.h"

using namespace tarnwick;

namespace {

// One folder holding `n` files of varied sizes.
Tree flat_tree(uint32_t n) {
  Tree tree("/plano");
  std::vector<ScanEntry> entries(n);
  for (uint32_t i = 0; i < n; ++i) {
    entries[i].name = "arquivo-" + std::to_string(i) + ".dat";
    entries[i].size = entries[i].allocated = (uint64_t(i) * 2654435761u) % 100000000u + 1;
  }
  add_scanned_children(tree, 0, std::move(entries));
  return tree;
}

struct Window : bench::HeadlessWindow {
  Window() { state->scan_end_handled = true; }
  void open(Tree tree, bool done) {
    OpenAnalysis analysis{make_shared_tree(std::move(tree)), std::make_shared<ScanControl>(),
                          std::chrono::steady_clock::now()};
    analysis.control->done.store(done);
    state->analysis = std::move(analysis);
    state->roots = {"/dados"};
    state->scan_end_handled = done;
  }
  void frame(bool bump) {
    if (bump) state->analysis->tree->write()->bump_generation();
    HeadlessWindow::frame();
  }
  // CPU microseconds per frame over `n` frames.
  double frames(int n, bool bump) {
    for (int i = 0; i < 5; ++i) frame(bump);
    const double start = bench::cpu_seconds();
    for (int i = 0; i < n; ++i) frame(bump);
    return 1e6 * (bench::cpu_seconds() - start) / n;
  }
};

// Usuários: a pointer presses the page's button, then frames follow back to
// back while the computation runs (a window asks for one every 200 ms; here
// every frame counts), each timed on the wall clock. Run first, so that
// resident memory is not what earlier parts left behind.
void owners_job_figures() {
  Window window;
  window.state->show_first_steps = false;
  window.state->view = ViewTab::Usuarios;
  window.open(bench::build_synthetic_tree(2000), true);
  for (int i = 0; i < 5; ++i) window.frame(false);
  const uint64_t rss_small_before = bench::resident_bytes();
  window.open(bench::build_synthetic_tree(1000000), true);
  for (int i = 0; i < 5; ++i) window.frame(false);
  const uint64_t rss_big_open = bench::resident_bytes();
  // The button sits below the page's first line: the pointer presses down
  // the central area's left edge until a press starts the computation.
  ImGuiIO& io = ImGui::GetIO();
  ImVec2 central(-1, -1);
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("##central") != std::string_view::npos) central = w->Pos;
  if (central.x < 0) std::abort();
  // Wall time, and the GUI thread's own CPU time, which a busy machine's
  // scheduler does not stretch.
  double longest_frame_s = 0, longest_frame_cpu_s = 0;
  auto thread_cpu_s = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
  };
  auto timed_frame = [&] {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_s();
    window.frame(false);
    longest_frame_cpu_s = std::max(longest_frame_cpu_s, thread_cpu_s() - cpu_start);
    longest_frame_s = std::max(longest_frame_s, bench::seconds_since(start));
  };
  const auto press = std::chrono::steady_clock::now();
  for (float y = central.y + 4; y < central.y + 160 && !window.state->jobs.find<OwnersJob>(); y += 3) {
    io.MousePos = ImVec2(central.x + 40, y);
    io.MouseDown[0] = true;
    timed_frame();
    io.MouseDown[0] = false;
    timed_frame();
  }
  if (!window.state->jobs.find<OwnersJob>()) std::abort();
  const double press_frame_s = longest_frame_s;
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  uint64_t job_frames = 0, rss_during = 0;
  while (window.state->jobs.find<OwnersJob>()) {
    timed_frame();
    rss_during = std::max(rss_during, bench::resident_bytes());
    ++job_frames;
  }
  const double owners_job_s = bench::seconds_since(press);
  const uint64_t owner_files = window.state->users.owners.result ? [&] {
    uint64_t n = 0;
    for (const OwnerTotal& t : *window.state->users.owners.result) n += t.totals.files;
    return n;
  }() : 0;
  window.open(bench::build_synthetic_tree(2000), true);
  for (int i = 0; i < 5; ++i) window.frame(false);
  const uint64_t rss_small_after = bench::resident_bytes();

  std::printf(
      "owners_files=%llu owners_job_s=%.2f owners_press_frame_ms=%.2f owners_longest_frame_ms=%.2f "
      "owners_longest_frame_cpu_ms=%.2f owners_frames=%llu rss_small_before_mb=%.0f rss_big_open_mb=%.0f "
      "rss_during_job_max_mb=%.0f rss_small_after_job_mb=%.0f\n",
      (unsigned long long)owner_files, owners_job_s, 1e3 * press_frame_s, 1e3 * longest_frame_s,
      1e3 * longest_frame_cpu_s, (unsigned long long)job_frames, rss_small_before / 1048576.0, rss_big_open / 1048576.0,
      rss_during / 1048576.0, rss_small_after / 1048576.0);
}

// Comparação: a comparison changed at the bottom of a 100,000-level chain,
// a row per level whose paths grow to a megabyte, the page drawn at the
// top of its list and scrolled to its end: CPU time per frame.
void comparison_page_figures() {
  Window window;
  window.state->show_first_steps = false;
  const int levels = 100000;
  Tree open = bench::build_folder_chain(levels);
  const Tree saved = open.copy();
  bench::grow_folder_chain(open, levels);
  Comparison comparison{"/tmp/antes.trwk", "Comparação com /tmp/antes.trwk", compare_trees(saved, open)};
  window.open(std::move(open), true);
  window.state->comparison = std::move(comparison);
  window.state->view = ViewTab::Comparacao;
  const double top_us = window.frames(20, false);
  ImGuiWindow* list = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("comparacao") != std::string_view::npos) list = w;
  if (!list) std::abort();
  for (int i = 0; i < 3; ++i) {
    ImGui::SetScrollY(list, list->ScrollMax.y);
    window.frame(false);
  }
  if (list->Scroll.y < list->ScrollMax.y - 1 || list->ScrollMax.y <= 0) std::abort();
  const double end_us = window.frames(5, false);
  std::printf("comparison_rows=%zu comparison_frame_top_ms=%.2f comparison_frame_end_ms=%.1f\n",
              window.state->comparison->rows.size(), top_us / 1e3, end_us / 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--comparacao") {
    comparison_page_figures();
    return 0;
  }
  owners_job_figures();
  comparison_page_figures();

  const Tree flat = flat_tree(1000000);
  const double segments_s = bench::median_seconds(5, [&] {
    auto chart = build_chart_segments(flat, 0, SizeMetric::Alocado, 40, 0);
    if (!chart) std::abort();
  });
  const auto chart = build_chart_segments(flat, 0, SizeMetric::Alocado, 200, 0);
  std::vector<std::pair<uint64_t, uint64_t>> items;
  for (size_t i = 0; i < chart->segments.size(); ++i) items.emplace_back(chart->segments[i].value, i);
  std::vector<std::pair<uint64_t, ChartRect>> out;
  const double layout_s = bench::median_seconds(101, [&] {
    out.clear();
    layout_treemap(items, ChartRect{0, 0, 800, 600}, out);
  });
  std::vector<std::pair<uint64_t, uint64_t>> all;
  for (NodeId id : flat.children(0)) all.emplace_back(flat.allocated(id), id);
  std::sort(all.begin(), all.end(), std::greater<>());
  const double layout_1m_s = bench::median_seconds(3, [&] {
    out.clear();
    layout_treemap(all, ChartRect{0, 0, 800, 600}, out);
  });

  // The owners computation's work items of the whole bench tree.
  const Tree synthetic = bench::build_synthetic_tree(1000000);
  const uint64_t rss_before = bench::resident_bytes();
  const auto owners_start = std::chrono::steady_clock::now();
  std::vector<OwnerWorkItem> owner_items = collect_owner_items(synthetic, 0);
  const double owners_s = bench::seconds_since(owners_start);
  const uint64_t owners_bytes = bench::resident_bytes() - std::min(rss_before, bench::resident_bytes());
  const size_t owner_count = owner_items.size();
  owner_items = {};

  Window window;
  window.state->view = ViewTab::Grafico;
  window.open(bench::build_synthetic_tree(1000000), true);
  const double frame_tree_us = window.frames(300, false);
  window.open(flat_tree(1000000), true);
  const double frame_flat_us = window.frames(100, false);
  window.open(flat_tree(1000000), false);
  const double frame_flat_scan_us = window.frames(50, true);
  window.state->analysis->control->done.store(true);

  // Detalhes on the flat folder: one build, then 300 frames that reuse it.
  window.state->view = ViewTab::Detalhes;
  window.open(flat_tree(1000000), true);
  window.state->views.detail_rows_builds = 0;
  const auto rows_start = std::chrono::steady_clock::now();
  window.frame(false);
  const double rows_build_s = bench::seconds_since(rows_start);
  window.state->views.folder_stats_builds = 0;
  for (int i = 0; i < 300; ++i) {
    window.frame(false);
    (void)cached_folder_stats(*window.state, *window.state->analysis->tree->read());
  }
  const uint64_t rows_builds_done = window.state->views.detail_rows_builds;
  const uint64_t stats_builds_done = window.state->views.folder_stats_builds;

  // While scanning, with the generation bumped every frame, for `scan_s`.
  const double scan_s = 3.0;
  window.open(bench::build_synthetic_tree(200000), false);
  window.state->views.detail_rows_builds = 0;
  window.state->views.folder_stats_builds = 0;
  const auto scan_start = std::chrono::steady_clock::now();
  while (bench::seconds_since(scan_start) < scan_s) {
    window.frame(true);
    (void)cached_folder_stats(*window.state, *window.state->analysis->tree->read());
  }
  const uint64_t rows_builds_scan = window.state->views.detail_rows_builds;
  const uint64_t stats_builds_scan = window.state->views.folder_stats_builds;
  window.state->analysis->control->done.store(true);

  std::printf(
      "segments_ms=%.2f layout_us=%.1f layout_1m_ms=%.1f frame_tree_us=%.0f frame_flat_us=%.0f "
      "frame_flat_scan_us=%.0f rows_build_ms=%.0f rows_builds_done=%llu stats_builds_done=%llu scan_s=%.1f "
      "rows_builds_scan=%llu stats_builds_scan=%llu owner_items=%zu owner_items_ms=%.0f owner_items_mb=%.0f\n",
      1e3 * segments_s, 1e6 * layout_s, 1e3 * layout_1m_s, frame_tree_us, frame_flat_us, frame_flat_scan_us,
      1e3 * rows_build_s, (unsigned long long)rows_builds_done, (unsigned long long)stats_builds_done, scan_s,
      (unsigned long long)rows_builds_scan, (unsigned long long)stats_builds_scan, owner_count, 1e3 * owners_s,
      owners_bytes / 1048576.0);
  return 0;
}
