// Scans folder chains 2,000, 4,000 and 8,000 levels deep (one folder and one
// small file per level, made in a temporary folder) and searches each for
// duplicates by content, with one pair of equal files at the bottom; then a
// chain of 8,000 levels with an empty folder beside every level, whose
// folders all wait for their sibling at once. A reading that grows with the
// depth alone keeps the 8,000 / 2,000 ratios near 4.
//
//   bench_deep [--runs N] [--threads N]
//   bench_deep --make FOLDER LEVELS    only makes a chain (with the pair) in a new FOLDER
//   bench_deep --remove FOLDER         removes a tree of any depth
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/duplicates.h"
#include "engine/scan.h"
#include "folder_chain.h"

using namespace tarnwick;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool write_file(const std::string& path, const std::string& content) {
  auto fd = open_path(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  return fd && ::write(fd->get(), content.data(), content.size()) == static_cast<ssize_t>(content.size());
}

struct Reading {
  double scan = 0;
  double duplicates = 0;
  bool pair_found = false;
  uint64_t files = 0;
};

Reading measure(const std::string& base, int levels, bool side_folders, int runs, const PoolSettings& settings) {
  const std::string root = base + "/cadeia" + std::to_string(levels) + (side_folders ? "e" : "");
  Reading r;
  if (::mkdir(root.c_str(), 0755) != 0 || !testing::make_folder_chain(root, levels, 16, side_folders)) {
    std::fprintf(stderr, "não foi possível criar a cadeia em %s\n", root.c_str());
    std::exit(1);
  }
  const std::string bottom = testing::chain_level_path(root, levels);
  const std::string copy(4096, 'c');
  if (!write_file(bottom + "/par_a.bin", copy) || !write_file(bottom + "/par_b.bin", copy)) std::exit(1);

  std::vector<double> scans, searches;
  ScanControl control;
  for (int i = 0; i <= runs; ++i) {  // the first run warms the caches
    const auto t0 = std::chrono::steady_clock::now();
    Tree tree = scan_tree(root, {}, control, settings);
    const double scan_s = bench::seconds_since(t0);
    const auto t1 = std::chrono::steady_clock::now();
    DuplicateProgress progress;
    auto groups = find_duplicates(collect_duplicate_candidates(tree, 0, 0), DuplicateCriterion::content, progress);
    const double search_s = bench::seconds_since(t1);
    if (i == 0) {
      r.files = tree.files(0);
      r.pair_found = groups.size() == 1 && groups[0].entries.size() == 2 &&
                     groups[0].entries[0].path == bottom + "/par_a.bin";
      continue;
    }
    scans.push_back(scan_s);
    searches.push_back(search_s);
  }
  testing::remove_deep_tree(root);
  r.scan = median(scans);
  r.duplicates = median(searches);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  PoolSettings settings;
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
    const std::string root = argv[2];
    const int levels = std::atoi(argv[3]);
    const std::string copy(4096, 'c');
    const std::string bottom = testing::chain_level_path(root, levels);
    return ::mkdir(root.c_str(), 0755) == 0 && testing::make_folder_chain(root, levels) &&
                   write_file(bottom + "/par_a.bin", copy) && write_file(bottom + "/par_b.bin", copy)
               ? 0
               : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--remove") == 0) {
    testing::remove_deep_tree(argv[2]);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
      settings.workers = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
  }
  char base_template[] = "/tmp/tarnwick-bench-deep-XXXXXX";
  const char* base = ::mkdtemp(base_template);
  if (!base) return 1;

  const int depths[] = {2000, 4000, 8000};
  Reading readings[3];
  bool all_found = true;
  for (int i = 0; i < 3; ++i) {
    readings[i] = measure(base, depths[i], false, runs, settings);
    all_found = all_found && readings[i].pair_found;
    std::printf("levels=%d files=%llu scan_seconds=%.4f duplicates_seconds=%.4f pair_found=%d\n", depths[i],
                static_cast<unsigned long long>(readings[i].files), readings[i].scan, readings[i].duplicates,
                readings[i].pair_found ? 1 : 0);
  }
  const Reading side = measure(base, 8000, true, runs, settings);
  ::rmdir(base);
  std::printf("scan_2000=%.4f scan_4000=%.4f scan_8000=%.4f scan_ratio_8000_2000=%.2f "
              "duplicates_2000=%.4f duplicates_8000=%.4f duplicates_ratio_8000_2000=%.2f pair_found=%d "
              "side_folders_scan_8000=%.4f\n",
              readings[0].scan, readings[1].scan, readings[2].scan, readings[2].scan / readings[0].scan,
              readings[0].duplicates, readings[2].duplicates, readings[2].duplicates / readings[0].duplicates,
              all_found ? 1 : 0, side.scan);
  return all_found ? 0 : 1;
}
