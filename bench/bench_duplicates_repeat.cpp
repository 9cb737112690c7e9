// Memory of the main window across repeated Duplicados searches: the same
// search started from the page as its button starts it, its groups taken by
// the job step and drawn, N times in a row; the resident memory after each
// (once the frames after it have let go of what they drop).
//
// In memory (default): a folder tree of `--files` files whose names repeat
// in groups of `--copies`, searched by name. On disk (`--disk PATH`): the
// folder read as the program reads it, searched by content.
//
//   bench_duplicates_repeat [--files N] [--copies N] [--runs N] [--disk PATH]
//
// Prints "search i: rss_mb=..." per search and a last line of key=value
// pairs, with the ratio of the last to the first.
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "desktop/fs.h"
#include "engine/scan.h"
#include "headless_window.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/views/duplicate_rows.h"

using namespace tarnwick;

namespace {

// `copies` folders of the same `files / copies` names: every name is one
// group of `copies` files.
Tree repeated_names(uint32_t files, uint32_t copies) {
  Tree tree("/dados");
  std::vector<ScanEntry> folders(copies);
  for (uint32_t f = 0; f < copies; ++f) {
    folders[f].name = "copia de seguranca " + std::to_string(f);
    folders[f].flags = kFolder;
  }
  const std::vector<NodeId> ids = add_scanned_children(tree, 0, std::move(folders));
  const uint32_t names = files / copies;
  for (NodeId folder : ids) {
    std::vector<ScanEntry> entries(names);
    for (uint32_t i = 0; i < names; ++i) {
      entries[i].name = "documento do projeto numero " + std::to_string(i) + ".dat";
      entries[i].size = entries[i].allocated = 4096 + i % 7;
      entries[i].modified = 1600000000 + i;
    }
    add_scanned_children(tree, folder, std::move(entries));
  }
  return tree;
}

double mb(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char** argv) {
  uint32_t files = 1000000, copies = 10;
  int runs = 5;
  const char* disk = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--files") == 0) files = static_cast<uint32_t>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--copies") == 0) copies = std::max(2, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--disk") == 0) disk = argv[i + 1];
  }
  bench::HeadlessWindow window;
  AppState& state = *window.state;
  Tree tree = disk ? scan_tree(make_absolute(disk), ScanOptions{}, ScanControl{}) : repeated_names(files, copies);
  const uint64_t tree_files = tree.files(0);
  state.analysis = wrap_loaded_tree(std::move(tree));
  state.roots = {state.analysis->tree->read()->root_path()};
  state.scan_end_handled = true;
  state.show_first_steps = false;
  state.view = ViewTab::Duplicados;
  state.duplicates.criterion = disk ? DuplicateCriterion::content : DuplicateCriterion::name_only;
  for (int i = 0; i < 3; ++i) window.frame();
  const uint64_t before = bench::resident_bytes();

  std::vector<uint64_t> after;
  size_t groups = 0;
  for (int run = 0; run < runs; ++run) {
    {
      const SharedTree shared = state.analysis->tree;
      const auto locked = shared->read();
      start_duplicates_search(state, *locked);
    }
    while (state.jobs.find<DuplicatesJob>()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      window.frame();
    }
    // What the frames let go of in the background is gone by then.
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      window.frame();
    }
    groups = state.duplicates.result ? state.duplicates.result->size() : 0;
    after.push_back(bench::resident_bytes());
    std::printf("search %d: rss_mb=%.0f groups=%zu\n", run + 1, mb(after.back()), groups);
  }
  std::printf("files=%llu groups=%zu rss_before_mb=%.0f rss_first_mb=%.0f rss_last_mb=%.0f ratio=%.2f\n",
              static_cast<unsigned long long>(tree_files), groups, mb(before), mb(after.front()), mb(after.back()),
              static_cast<double>(after.back()) / static_cast<double>(after.front()));
  return 0;
}
