// Writing a report of a million lines: builds a synthetic analysis of about
// 1,000,000 nodes, then builds a report of every folder and file in it (so
// the walk stops at its limit of 1,000,000 lines) and writes it in one
// format. Reports the seconds of building and of writing the report, the
// output's size and rate, and the peak resident memory of the whole run
// (tree included).
//
//   bench_reports FORMAT [folder for the file, default $TMPDIR or /tmp] [--keep]
//
// FORMAT is a format word (impressora, pdf, excel, html, csv, sqlite, texto,
// xml) or "lista", the CSV list of the same million nodes. --keep leaves the
// file in the folder as bench-relatorio.{extension} (for comparing outputs).
//
// For "excel" the program then times a reference: a bare libxlsxwriter loop
// in constant-memory mode writing the same cells with the same formats, from
// texts prepared before the clock starts, and prints both and their ratio.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"
#include "bench_support.h"
#include "reports/report.h"
#include "reports/tree_csv.h"

using namespace tarnwick;

namespace {

// The workbook's "Pastas" sheet written straight through the library: the
// cost that any workbook writer of these cells pays.
double reference_workbook_seconds(const Report& report, const std::string& path) {
  // The cell texts, prepared outside the timed part: one arena, offsets.
  std::string arena;
  std::vector<size_t> names, dates;
  names.reserve(report.lines.size() + 1);
  dates.reserve(report.lines.size() + 1);
  for (const ReportLine& line : report.lines) {
    names.push_back(arena.size());
    arena.append(3 * static_cast<size_t>(line.level), ' ');
    arena.append(report_line_name(report, line)).push_back('\0');
    dates.push_back(arena.size());
    arena.append(format_timestamp(line.modified, "%d/%m/%Y %H:%M")).push_back('\0');
  }

  const auto start = std::chrono::steady_clock::now();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  lxw_format* size = workbook_add_format(book);
  format_set_num_format(size, report.options.unidades ? "#,##0.0,,\" MB\"" : "#,##0");
  lxw_format* share = workbook_add_format(book);
  format_set_num_format(share, "0.0%");
  lxw_worksheet* ws = workbook_add_worksheet(book, "Pastas");
  worksheet_set_column(ws, 0, 0, 60, nullptr);
  worksheet_set_column(ws, 1, 6, 16, nullptr);
  worksheet_freeze_panes(ws, 1, 0);
  const char* heads[] = {"Nome", "Tamanho", "Alocado", "Arquivos", "Pastas", "% do pai", "Modificado em"};
  for (lxw_col_t c = 0; c < 7; ++c) worksheet_write_string(ws, 0, c, heads[c], bold);
  for (size_t i = 0; i < report.lines.size(); ++i) {
    const ReportLine& line = report.lines[i];
    const auto row = static_cast<lxw_row_t>(i + 1);
    worksheet_write_string(ws, row, 0, arena.data() + names[i], line.is_folder ? bold : nullptr);
    worksheet_write_number(ws, row, 1, static_cast<double>(line.size), size);
    worksheet_write_number(ws, row, 2, static_cast<double>(line.allocated), size);
    worksheet_write_number(ws, row, 3, static_cast<double>(line.files), nullptr);
    worksheet_write_number(ws, row, 4, static_cast<double>(line.folders), nullptr);
    worksheet_write_number(ws, row, 5, static_cast<double>(line.share), share);
    worksheet_write_string(ws, row, 6, arena.data() + dates[i], nullptr);
  }
  const lxw_error closed = workbook_close(book);
  const double seconds = bench::seconds_since(start);
  if (closed != LXW_NO_ERROR) {
    std::fprintf(stderr, "falha da referência: %s\n", lxw_strerror(closed));
    std::exit(1);
  }
  return seconds;
}

// Processor seconds (user and system, every thread) of this process so far.

long long file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0)
      keep = true;
    else
      args.push_back(argv[i]);
  }
  const bool list = !args.empty() && args[0] == "lista";
  const uint8_t code = list ? static_cast<uint8_t>(ReportFormat::Csv) : args.empty() ? 255 : parse_report_format(args[0]);
  if (code >= kReportFormatCount) {
    std::fprintf(stderr,
                 "uso: bench_reports impressora|pdf|excel|html|csv|sqlite|texto|xml|lista [pasta] [--keep]\n");
    return 2;
  }
  const auto format = static_cast<ReportFormat>(code);
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = args.size() > 1 ? args[1] : (tmp && *tmp ? tmp : "/tmp");
  const std::string stem = folder + "/bench-" + (list ? "lista" : "relatorio");
  const std::string path = keep ? stem + "." + report_extension(format)
                                : stem + "-" + std::to_string(::getpid()) + "." + report_extension(format);

  // A few nodes over the million, so the report reaches its line limit.
  const Tree tree = bench::build_synthetic_tree(1'000'100);
  Preferences prefs = default_preferences();
  ExportOptions& options = prefs.options_for(format);
  options.profundidade = ExportDepth::Tudo;
  options.conteudo = ExportContent::Arquivos;

  const double cpu_start = bench::cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  const Report report = build_report(tree, 0, format, prefs, {});
  const double build_seconds = bench::seconds_since(start);
  std::string error;
  if (list) {
    // The list of the same nodes, in report order.
    std::vector<NodeId> ids;
    ids.reserve(report.lines.size());
    for (const ReportLine& line : report.lines) ids.push_back(line.node);
    const double cpu_write_start = bench::cpu_seconds();
    const auto write_start = std::chrono::steady_clock::now();
    if (auto r = export_tree_csv(tree, ids, path); !r) error = io_error_text(r.error());
    // The list walks no tree: its time is the writing alone.
    const double seconds = bench::seconds_since(write_start);
    const double cpu = bench::cpu_seconds() - cpu_write_start;
    const long long bytes = file_size(path);
    if (!keep) ::unlink(path.c_str());
    if (!error.empty()) {
      std::fprintf(stderr, "falha: %s\n", error.c_str());
      return 1;
    }
    std::printf("format=lista lines=%zu seconds=%.3f cpu_seconds=%.3f mb_per_s=%.0f peak_mb=%.1f bytes=%lld\n",
                ids.size(), seconds, cpu, static_cast<double>(bytes) / 1e6 / seconds,
                static_cast<double>(bench::peak_resident_bytes()) / 1048576.0, bytes);
    return 0;
  }
  if (auto r = export_report(report, format, path); !r) error = r.error();
  const double seconds = bench::seconds_since(start);
  const double cpu = bench::cpu_seconds() - cpu_start;
  const double peak_mb = static_cast<double>(bench::peak_resident_bytes()) / 1048576.0;
  const long long bytes = file_size(path);
  if (!keep) ::unlink(path.c_str());
  if (!error.empty()) {
    std::fprintf(stderr, "falha: %s\n", error.c_str());
    return 1;
  }
  std::string reference;
  if (format == ReportFormat::Excel) {
    const std::string ref_path = folder + "/bench-referencia-" + std::to_string(::getpid()) + ".xlsx";
    const double ref = reference_workbook_seconds(report, ref_path);
    ::unlink(ref_path.c_str());
    char buf[96];
    std::snprintf(buf, sizeof buf, " reference_seconds=%.3f ratio=%.2f", ref, seconds / ref);
    reference = buf;
  }
  // seconds: building and writing the report; cpu_seconds: the processor time
  // of the same, all threads; mb_per_s: output bytes (10^6) per second.
  std::printf(
      "format=%s lines=%zu build_seconds=%.3f seconds=%.3f cpu_seconds=%.3f mb_per_s=%.0f peak_mb=%.1f bytes=%lld%s\n",
      args[0].c_str(), report.lines.size(), build_seconds, seconds, cpu, static_cast<double>(bytes) / 1e6 / seconds,
      peak_mb, bytes, reference.c_str());
  return 0;
}
