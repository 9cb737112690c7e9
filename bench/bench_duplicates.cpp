// Duplicate search over a real folder: reads the folder into an analysis,
// then times the finder alone (collecting the candidates and the search),
// warm cache, as the median of several runs.
//
//   bench_duplicates PATH [--criterion N] [--runs N] [--list FILE]
//
// --list writes the groups found, one path per line and an empty line after
// each group, for checking them against the truth.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "desktop/fs.h"
#include "engine/duplicates.h"
#include "engine/scan.h"

using namespace tarnwick;


int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: bench_duplicates PASTA [--criterion N] [--runs N] [--list ARQUIVO]\n");
    return 2;
  }
  const std::string root = make_absolute(argv[1]);
  int criterion = 0, runs = 5;
  const char* list_path = nullptr;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--criterion") == 0) criterion = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--list") == 0) list_path = argv[i + 1];
  }
  if (criterion < 0 || criterion > 3) criterion = 0;

  struct stat root_st {};
  if (::stat(root.c_str(), &root_st) != 0) {
    std::fprintf(stderr, "não encontrado: %s\n", root.c_str());
    return 1;
  }
  // The analysis exactly as the program makes it (default options).
  ScanControl control;
  const Tree tree = scan_tree(root, ScanOptions{}, control);

  std::vector<DuplicateGroup> groups;
  uint64_t unreadable = 0;
  auto once = [&] {
    DuplicateProgress progress;
    groups = find_duplicates(collect_duplicate_candidates(tree, 0, 0), static_cast<DuplicateCriterion>(criterion),
                             progress);
    unreadable = progress.unreadable;
  };
  once();  // warms the cache
  const double seconds = bench::median_seconds(runs, once);

  uint64_t files = 0, reclaimable = 0;
  for (const auto& g : groups) {
    files += g.entries.size();
    reclaimable += group_reclaimable_bytes(g);
  }
  if (list_path) {
    if (FILE* f = std::fopen(list_path, "w")) {
      for (const auto& g : groups) {
        for (const auto& e : g.entries) std::fprintf(f, "%s\n", e.path.c_str());
        std::fprintf(f, "\n");
      }
      std::fclose(f);
    }
  }
  std::printf("tree_files=%llu criterion=%d runs=%d unreadable=%llu\n",
              static_cast<unsigned long long>(tree.files(0)), criterion, runs,
              static_cast<unsigned long long>(unreadable));
  std::printf("groups=%zu files=%llu reclaimable=%llu seconds=%.4f\n", groups.size(),
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(reclaimable), seconds);
  return 0;
}
