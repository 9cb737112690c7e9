// Subtree statistics of the root and two searches (a mask and a regular
// expression) over a synthetic analysis of 1,000,000 nodes; medians of
// several runs in milliseconds.
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "engine/search.h"
#include "engine/stats.h"
#include "settings/prefs.h"

using namespace tarnwick;

int main(int argc, char** argv) {
  const uint32_t nodes = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const int runs = 9;
  const Tree tree = bench::build_synthetic_tree(nodes);
  const int64_t now = 1700000000;

  StatsParams params;
  params.type_groups = builtin_file_type_groups();
  params.band_starts = default_age_bands();
  params.largest_count = 100;
  size_t extensions = 0;
  const double stats_s = bench::median_seconds(
      runs, [&] { extensions = compute_subtree_stats(tree, 0, now, true, params).extensions.size(); });

  FindQuery mask;
  mask.text = "*.log";
  uint64_t mask_hits = 0;
  const double mask_s = bench::median_seconds(runs, [&] { mask_hits = find_files(tree, 0, mask, now)->match_count; });

  FindQuery regex;
  regex.text = "(foto|imagem)[0-9]+\\.(jpg|png)$";
  regex.is_regex = true;
  regex.kind = FindKind::ArquivosEPastas;
  uint64_t regex_hits = 0;
  const double regex_s =
      bench::median_seconds(runs, [&] { regex_hits = find_files(tree, 0, regex, now)->match_count; });

  std::printf("nodes=%u extensions=%zu mask_hits=%llu regex_hits=%llu\n", tree.node_count(), extensions,
              static_cast<unsigned long long>(mask_hits), static_cast<unsigned long long>(regex_hits));
  std::printf("stats_ms=%.1f mask_ms=%.1f regex_ms=%.1f\n", stats_s * 1000, mask_s * 1000, regex_s * 1000);
  return 0;
}
