// Frame costs of the Duplicados and Buscar pages over a real folder: the
// folder is read into an analysis, its duplicates found once by content,
// and the groups shown in the Duplicados page (copies marked, as after
// "Marcar as cópias"), then Buscar listing every file. Whole frames of the
// window, CPU time per frame, at the default window size.
//
//   bench_find_pages PATH [--frames N]
//
// PATH is meant to be a tree of make_duplicates_tree.py.
#include <imgui.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "desktop/fs.h"
#include "engine/scan.h"
#include "headless_window.h"
#include "ui/frame/app.h"
#include "ui/state/app_state.h"
#include "ui/views/duplicate_rows.h"

using namespace tarnwick;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: bench_find_pages PASTA [--frames N]\n");
    return 2;
  }
  const std::string root = make_absolute(argv[1]);
  int frames = 300;
  for (int i = 2; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
  struct stat root_st {};
  if (::stat(root.c_str(), &root_st) != 0) {
    std::fprintf(stderr, "não encontrado: %s\n", root.c_str());
    return 1;
  }

  bench::HeadlessWindow window;
  std::unique_ptr<AppState>& state = window.state;
  state->show_first_steps = false;
  ScanControl control;
  Tree tree = scan_tree(root, ScanOptions{}, control);
  const uint64_t names = tree.node_count();
  DuplicateProgress progress;
  std::vector<DuplicateGroup> groups =
      find_duplicates(collect_duplicate_candidates(tree, 0, 0), DuplicateCriterion::content, progress);
  size_t files_listed = 0;
  for (const DuplicateGroup& g : groups) files_listed += g.entries.size();
  state->analysis = wrap_loaded_tree(std::move(tree));
  state->roots = {root};
  state->scan_end_handled = true;
  const std::vector<MarkToggle> copies = mark_copies_toggles(groups);
  state->duplicates.result = std::move(groups);
  apply_mark_toggles(state->duplicates.marks.marked, copies);

  auto frame = [&] { window.frame(); };
  auto per_frame_us = [&] {
    for (int i = 0; i < 5; ++i) frame();
    const double start = bench::cpu_seconds();
    for (int i = 0; i < frames; ++i) frame();
    return 1e6 * (bench::cpu_seconds() - start) / frames;
  };
  state->view = ViewTab::Duplicados;
  const double duplicates_us = per_frame_us();
  state->view = ViewTab::Buscar;
  state->find.rerun = true;  // every file, the largest 5,000 listed
  frame();
  const double find_us = per_frame_us();
  const uint64_t hits = state->find.result ? state->find.result->match_count : 0;

  std::printf("names=%llu groups_files=%zu marked=%zu duplicates_frame_us=%.0f find_hits=%llu find_frame_us=%.0f\n",
              static_cast<unsigned long long>(names), files_listed, copies.size(), duplicates_us,
              static_cast<unsigned long long>(hits), find_us);
  return 0;
}
