// Scans a folder exactly as an analysis does (start, scan thread, worker pool)
// and reports the totals, the time to done and the memory per node.
//
//   bench_scan PATH [--hardlinks-once] [--threads N]
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "bench_support.h"
#include "engine/scan.h"

using namespace tarnwick;

int main(int argc, char** argv) {
  std::string path;
  ScanOptions options;
  PoolSettings settings;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hardlinks-once") == 0) {
      options.count_hard_links_once = true;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      settings.workers = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      path = argv[i];
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "uso: bench_scan PASTA [--hardlinks-once] [--threads N]\n");
    return 2;
  }
  auto roots = prepare_roots({path});
  if (!roots) {
    std::fprintf(stderr, "%s\n", roots.error().c_str());
    return 1;
  }

  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  const uint64_t rss_before = bench::resident_bytes();
  const auto t0 = std::chrono::steady_clock::now();
  OpenAnalysis analysis = start_scan(*roots, options, [&] {
    std::lock_guard<std::mutex> lock(m);
    finished = true;
    cv.notify_all();
  }, settings);
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return finished; });
  }
  const double seconds = bench::seconds_since(t0);
  const uint64_t rss_after = bench::resident_bytes();

  auto tree = analysis.tree->read();
  const double per_node = static_cast<double>(rss_after - rss_before) / tree->node_count();
  std::printf("workers=%u nodes=%u tree_bytes=%zu\n", settings.workers ? settings.workers : scan_worker_count(),
              tree->node_count(), tree->memory_bytes());
  std::printf("files=%llu folders=%llu size=%llu allocated=%llu errors=%llu seconds=%.3f bytes_per_node=%.1f\n",
              static_cast<unsigned long long>(tree->files(0)), static_cast<unsigned long long>(tree->folders(0)),
              static_cast<unsigned long long>(tree->size(0)), static_cast<unsigned long long>(tree->allocated(0)),
              static_cast<unsigned long long>(tree->error_count()), seconds, per_node);
  return 0;
}
