// Reading a path list of one long line, and of many short ones, at a
// quarter, a half and the whole of the megabyte a list may hold: the time
// should grow with the size, not with its square. Each line names nothing
// that exists, or a folder through runs of "/." and "/..", so the system
// calls are there too.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ui/commands/commands_files.h"

using namespace tarnwick;

namespace {

std::string repeated(std::string text, std::string_view unit, size_t size) {
  while (text.size() + unit.size() <= size) text += unit;
  return text;
}

std::string ideographic_spaces(size_t size) { return repeated("", "\u3000", size); }

// The median of five readings of the list and its notice, in milliseconds.
double read_ms(const std::string& list) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const PathList read = read_path_list(list);
    const std::string notice = path_list_left_out_text(read);
    times.push_back(1000 * bench::seconds_since(start));
    if (notice.size() > 8192) std::fprintf(stderr, "notice of %zu bytes\n", notice.size());
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

}  // namespace

int main() {
  struct Shape {
    const char* name;
    std::string (*make)(size_t);
  };
  const Shape shapes[] = {
      {"uma linha /aaa…", [](size_t n) { return "/" + std::string(n - 2, 'a') + "\n"; }},
      {"uma linha /a/a/…", [](size_t n) { return repeated("", "/a", n - 1) + "\n"; }},
      {"uma linha /tmp/./.…", [](size_t n) { return repeated("/tmp", "/.", n - 1) + "\n"; }},
      {"uma linha /tmp/../..…", [](size_t n) { return repeated("/tmp", "/..", n - 1) + "\n"; }},
      {"uma linha de aspas", [](size_t n) { return std::string(n - 1, '"') + "\n"; }},
      {"uma linha de espaços U+3000", [](size_t n) { return ideographic_spaces(n - 1) + "\n"; }},
      {"uma linha de bytes inválidos", [](size_t n) { return std::string(n - 1, '\xFF') + "\n"; }},
      {"linhas curtas /nenhuma/N", [](size_t n) { return repeated("", "/nenhuma/x\n", n); }},
      // Each line the same folder again: judged, then left out as a repeat.
      {"linhas curtas /tmp/", [](size_t n) { return repeated("", "/tmp/\n", n); }},
  };
  std::printf("%-30s %10s %10s %10s %8s\n", "lista", "256 KB", "512 KB", "1 MB", "1MB/256KB");
  for (const Shape& shape : shapes) {
    double ms[3];
    for (int i = 0; i < 3; ++i) ms[i] = read_ms(shape.make(kPathListLimit >> (2 - i)));
    std::printf("%-30s %8.2f ms %8.2f ms %8.2f ms %8.1f\n", shape.name, ms[0], ms[1], ms[2],
                ms[2] / std::max(ms[0], 1e-3));
  }
  return 0;
}
