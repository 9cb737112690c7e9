// Memory per node of an analysis: builds a synthetic tree of 1,000,000 nodes
// and reports the growth of resident memory divided by the node count.
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"

using namespace tarnwick;

int main(int argc, char** argv) {
  const uint32_t nodes = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const uint64_t before = bench::resident_bytes();
  Tree tree = bench::build_synthetic_tree(nodes);
  const uint64_t after = bench::resident_bytes();

  uint64_t name_bytes = 0, long_names = 0;
  for (NodeId id = 1; id < tree.node_count(); ++id) {
    name_bytes += tree.name(id).size();
    if (tree.name(id).size() > 15) ++long_names;
  }
  const double per_node = static_cast<double>(after - before) / tree.node_count();
  std::printf("average_name=%.1f long_names=%.1f%% tree_bytes=%zu\n",
              static_cast<double>(name_bytes) / (tree.node_count() - 1),
              100.0 * static_cast<double>(long_names) / (tree.node_count() - 1), tree.memory_bytes());
  std::printf("nodes=%u bytes_per_node=%.1f\n", tree.node_count(), per_node);
  return 0;
}
