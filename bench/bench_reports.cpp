// A report of a million lines: builds a synthetic tree of 1,000,000 nodes,
// builds its report with every folder and file (the walk's line cap), writes
// it as CSV, text, XML and HTML, and reports the seconds of each step and the
// peak resident memory of the whole process, tree included.
//
//   bench_reports [nodes] [folder for the files, default $TMPDIR or /tmp]
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "report.h"

using namespace tarnwick;

namespace {

// The most resident memory the process has held (VmHWM), in bytes.
uint64_t peak_resident_bytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  uint64_t kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      kb = std::strtoull(line + 6, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return kb * 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t nodes = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
  const std::string path = folder + "/bench-reports-" + std::to_string(::getpid());

  const Tree tree = bench::build_synthetic_tree(nodes);
  const uint64_t tree_peak = peak_resident_bytes();

  Preferences prefs = default_preferences();
  for (ExportOptions& o : prefs.export_options) {
    o.profundidade = ExportDepth::Tudo;
    o.conteudo = ExportContent::Arquivos;
    o.extensoes = true;
    o.maiores = true;
  }
  auto start = std::chrono::steady_clock::now();
  const Report report = build_report(tree, 0, ReportFormat::Csv, prefs, {});
  const double build_seconds = bench::seconds_since(start);

  struct Output {
    const char* key;
    ReportFormat format;
    double seconds = 0;
    long long bytes = 0;
  } outputs[] = {{"csv", ReportFormat::Csv}, {"text", ReportFormat::Texto}, {"xml", ReportFormat::Xml},
                 {"html", ReportFormat::Html}};
  for (Output& o : outputs) {
    start = std::chrono::steady_clock::now();
    auto r = export_report(report, o.format, path);
    o.seconds = bench::seconds_since(start);
    if (!r) {
      std::fprintf(stderr, "%s: %s\n", o.key, r.error().c_str());
      return 1;
    }
    struct stat st {};
    ::stat(path.c_str(), &st);
    o.bytes = static_cast<long long>(st.st_size);
  }
  ::unlink(path.c_str());

  for (const Output& o : outputs) std::printf("%s: %.3f s, %lld bytes\n", o.key, o.seconds, o.bytes);
  std::printf("nodes=%u lines=%zu tree_peak_mb=%.1f peak_mb=%.1f build_seconds=%.3f csv_seconds=%.3f "
              "text_seconds=%.3f xml_seconds=%.3f html_seconds=%.3f\n",
              tree.node_count(), report.lines.size(), static_cast<double>(tree_peak) / 1048576.0,
              static_cast<double>(peak_resident_bytes()) / 1048576.0, build_seconds, outputs[0].seconds,
              outputs[1].seconds, outputs[2].seconds, outputs[3].seconds);
  return 0;
}
