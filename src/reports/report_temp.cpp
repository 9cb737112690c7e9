/*
 * Builds a time-stamped file name in the private temporary folder and writes a printable report
 * there, returning the path so another program can open it.
 */
#include "reports/report_temp.h"

#include "base/format.h"
#include "desktop/app_paths.h"
#include "desktop/fs.h"
#include "reports/report.h"

namespace tarnwick {

Result<std::string, IoError> temp_report_path(std::string_view extension) {
  auto folder = private_temp_folder();
  if (!folder) return Failure{folder.error()};
  // For example, at 1700000000 seconds with extension "ext" the name is
  // "relatorio-1700000000.ext".
  std::string name = "relatorio-" + std::to_string(now_unix_seconds());
  name.push_back('.');
  name.append(extension);
  return join_path(*folder, name);
}

Result<std::string, std::string> write_printable_report(const Report& report, const FileOps& ops) {
  auto path = temp_report_path(report_extension(ReportFormat::Impressora));
  // The IoError becomes the text shown to the user, because this overload reports errors as
  // strings.
  if (!path) return Failure{io_error_description(path.error())};
  if (auto r = export_report(report, ReportFormat::Impressora, *path, nullptr, ops); !r) return Failure{r.error()};
  return std::move(*path);
}

Result<std::string, std::string> write_printable_report(const Tree& tree, NodeId start, const Preferences& preferences,
                                                        const std::unordered_set<NodeId>& expanded) {
  // Builds the report itself, then writes it with the default file operations.
  return write_printable_report(build_report(tree, start, ReportFormat::Impressora, preferences, expanded));
}

}  // namespace tarnwick
