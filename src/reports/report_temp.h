// Report files that other programs open: the printable page shown by the
// browser and the e-mail draft's attachment. They are written to the private
// temporary folder (app_paths.h), never to a shared one, and stay there:
// nothing removes them, and a file made in the same second as an earlier one
// of the same kind replaces it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "base/result.h"
#include "base/winutil.h"
#include "engine/model.h"
#include "reports/report.h"
#include "settings/prefs.h"

namespace tarnwick {

// "relatorio-{current Unix seconds}.{extension}" in the private temporary
// folder, which is created when missing. Fails when the folder cannot be
// made or is not the user's own.
Result<std::string, IoError> temp_report_path(std::string_view extension);

// Writes a printable page (a report built for ReportFormat::Impressora) to
// a temporary file, through `ops`, and returns its path, or the error text
// to show.
Result<std::string, std::string> write_printable_report(const Report& report, const FileOps& ops = system_file_ops());
// The page of `start`, built and written; the caller holds the tree's read
// lock.
Result<std::string, std::string> write_printable_report(const Tree& tree, NodeId start,
                                                        const Preferences& preferences,
                                                        const std::unordered_set<NodeId>& expanded);

}  // namespace tarnwick
