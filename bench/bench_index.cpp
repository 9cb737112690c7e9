// Saving and loading an analysis: writes a synthetic tree of 1,000,000 nodes
// to an index file and reads it back, several times each, and reports the
// median seconds of each and the file's size.
//
//   bench_index [nodes] [folder for the file, default $TMPDIR or /tmp]
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "engine/index.h"

using namespace tarnwick;

int main(int argc, char** argv) {
  const uint32_t nodes = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
  const std::string path = folder + "/bench-index-" + std::to_string(::getpid()) + ".trwk";
  constexpr int kRuns = 7;

  const Tree tree = bench::build_synthetic_tree(nodes);
  bool ok = true;
  const double write_seconds = bench::median_seconds(kRuns, [&] {
    auto r = write_index_file(tree, path);
    if (!r) {
      std::fprintf(stderr, "write failed: %s\n", io_error_description(r.error()).c_str());
      ok = false;
    }
  });
  uint32_t read_nodes = 0;
  const double read_seconds = bench::median_seconds(kRuns, [&] {
    auto r = read_index_file(path);
    if (!r) {
      std::fprintf(stderr, "read failed: %s\n", io_error_description(r.error()).c_str());
      ok = false;
      return;
    }
    read_nodes = r->node_count();
  });
  struct stat st {};
  ::stat(path.c_str(), &st);
  ::unlink(path.c_str());
  if (!ok || read_nodes != tree.node_count()) return 1;
  std::printf("nodes=%u write_seconds=%.3f read_seconds=%.3f bytes=%lld\n", tree.node_count(), write_seconds,
              read_seconds, static_cast<long long>(st.st_size));
  return 0;
}
