// Compares a chain of folders with its saved copy, as "Comparar com uma
// análise salva" does: chains of 10,000, 40,000 and 100,000 levels (one
// folder and one file per level), each saved to an index file and read
// back; the open analysis differs from the copy by one file, either ten
// levels down (eleven rows) or at the bottom of the chain (a row per
// level). Each depth runs in a process of its own and reports the
// comparison's time and the most memory it held at once (every allocation
// is counted), besides the process's peak. A comparison linear in the depth
// keeps both ratios to the 10,000 levels near 4 and 10 for either change;
// the memory moves in steps of two around that line where vectors grow by
// doubling, and the smallest chain's time gains from fitting in the
// processor's caches. A comparison whose rows each held their whole path
// would give 16 and 100 for the change at the bottom.
//
//   bench_compare [--runs N]          (7 runs of each by default)
//   bench_compare --levels N --at 10|bottom [--runs N]   one depth, in this process
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/compare.h"
#include "engine/index.h"

using namespace tarnwick;

// Every allocation of the process is counted, so that the comparison's own
// peak shows exactly, whatever the allocator keeps from earlier work.
namespace {
std::atomic<uint64_t> g_heap{0};
std::atomic<uint64_t> g_heap_peak{0};

void* counted_alloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const uint64_t now = g_heap.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  for (uint64_t peak = g_heap_peak.load(); now > peak && !g_heap_peak.compare_exchange_weak(peak, now);) {
  }
  return p;
}
void counted_free(void* p) {
  if (!p) return;
  g_heap.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return counted_alloc(n); }
void* operator new[](size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

namespace {

// One depth: the shortest time of `runs` comparisons (the least disturbed
// by other work on the machine), and the most memory one held at once.
int run_depth(int levels, bool at_bottom, int runs) {
  Tree open = bench::build_folder_chain(levels);
  char path[] = "/tmp/bench_compare_XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return 1;
  ::close(fd);
  if (!write_index_file(open, path)) {
    std::fprintf(stderr, "the chain could not be saved\n");
    return 1;
  }
  auto saved = read_index_file(path);
  ::unlink(path);
  if (!saved) {
    std::fprintf(stderr, "the saved chain could not be read back\n");
    return 1;
  }
  const int changed_level = at_bottom ? levels : 10;
  bench::grow_folder_chain(open, changed_level);

  std::vector<double> seconds;
  size_t rows = 0;
  uint64_t peak = 0;
  for (int r = 0; r < runs; ++r) {
    const uint64_t before = g_heap.load();
    g_heap_peak.store(before);
    const auto t0 = std::chrono::steady_clock::now();
    const auto result = compare_trees(*saved, open);
    seconds.push_back(bench::seconds_since(t0));
    rows = result.size();
    peak = std::max(peak, g_heap_peak.load() - before);
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("levels=%d changed_at=%s rows=%zu seconds=%.4f peak_bytes=%llu process_peak_resident_bytes=%llu\n",
              levels, at_bottom ? "bottom" : "10", rows, seconds.front(), static_cast<unsigned long long>(peak),
              static_cast<unsigned long long>(bench::peak_resident_bytes()));
  return rows == static_cast<size_t>(changed_level) + 1 ? 0 : 1;
}

struct Line {
  double seconds = 0;
  double peak = 0;
};

// Runs one depth in a child process and reads its line.
bool run_child(const char* self, int levels, bool at_bottom, int runs, Line& out) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    const std::string l = std::to_string(levels), r = std::to_string(runs);
    ::execl(self, self, "--levels", l.c_str(), "--at", at_bottom ? "bottom" : "10", "--runs", r.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::fputs(text.c_str(), stdout);
  unsigned long long peak = 0;
  const char* s = std::strstr(text.c_str(), "seconds=");
  const char* p = std::strstr(text.c_str(), "peak_bytes=");
  if (!s || !p || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  out.seconds = std::strtod(s + 8, nullptr);
  peak = std::strtoull(p + 11, nullptr, 10);
  out.peak = static_cast<double>(peak);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int levels = 0, runs = 7;
  bool at_bottom = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc)
      levels = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc)
      at_bottom = std::strcmp(argv[++i], "bottom") == 0;
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
  }
  if (levels > 0) return run_depth(levels, at_bottom, runs);

  const int depths[] = {10000, 40000, 100000};
  for (const bool bottom : {false, true}) {
    Line lines[3];
    for (int i = 0; i < 3; ++i) {
      if (!run_child("/proc/self/exe", depths[i], bottom, runs, lines[i])) {
        std::fprintf(stderr, "the run of %d levels failed\n", depths[i]);
        return 1;
      }
    }
    std::printf("changed_at=%s time_ratio_40k=%.2f time_ratio_100k=%.2f peak_ratio_40k=%.2f peak_ratio_100k=%.2f\n",
                bottom ? "bottom" : "10", lines[1].seconds / lines[0].seconds, lines[2].seconds / lines[0].seconds,
                lines[1].peak / lines[0].peak, lines[2].peak / lines[0].peak);
  }
  return 0;
}
