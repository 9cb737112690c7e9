// Writing a report of a million lines: builds a synthetic analysis of about
// 1,000,000 nodes, then builds a report of every folder and file in it (so
// the walk stops at its limit of 1,000,000 lines) and writes it in one
// format. Reports the seconds of building and writing the report, and the
// peak resident memory of the whole run (tree included).
//
//   bench_reports FORMAT [folder for the file, default $TMPDIR or /tmp]
//
// FORMAT is a format word: impressora, pdf, excel, html, csv, sqlite, texto,
// xml.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "report.h"

using namespace tarnwick;

int main(int argc, char** argv) {
  const uint8_t code = argc > 1 ? parse_report_format(argv[1]) : 255;
  if (code >= kReportFormatCount) {
    std::fprintf(stderr, "uso: bench_reports impressora|pdf|excel|html|csv|sqlite|texto|xml [pasta]\n");
    return 2;
  }
  const auto format = static_cast<ReportFormat>(code);
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
  const std::string path = folder + "/bench-relatorio-" + std::to_string(::getpid()) + "." + report_extension(format);

  // A few nodes over the million, so the report reaches its line limit.
  const Tree tree = bench::build_synthetic_tree(1'000'100);
  Preferences prefs = default_preferences();
  ExportOptions& options = prefs.options_for(format);
  options.profundidade = ExportDepth::Tudo;
  options.conteudo = ExportContent::Arquivos;

  const auto start = std::chrono::steady_clock::now();
  const Report report = build_report(tree, 0, format, prefs, {});
  const auto written = export_report(report, format, path);
  const double seconds = bench::seconds_since(start);
  if (!written) {
    std::fprintf(stderr, "falha: %s\n", written.error().c_str());
    return 1;
  }
  struct stat st {};
  ::stat(path.c_str(), &st);
  ::unlink(path.c_str());
  std::printf("format=%s lines=%zu seconds=%.2f peak_mb=%.1f bytes=%lld\n", argv[1], report.lines.size(), seconds,
              static_cast<double>(bench::peak_resident_bytes()) / 1048576.0, static_cast<long long>(st.st_size));
  return 0;
}
