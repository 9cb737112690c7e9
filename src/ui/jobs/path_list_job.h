// The reading of a path list the user chose: what it gives, its record
// and its thread body.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// A line of a path list that was not taken, and why ("não encontrado",
// "não é uma pasta", ...).
struct PathListLine {
  size_t number = 0;  // from 1
  std::string text;   // the line's path as read (the system's bytes)
  std::string reason;
  bool operator==(const PathListLine&) const = default;
};

// What a path list gave.
struct PathList {
  std::vector<std::string> folders;    // folded, in file order
  std::vector<PathListLine> left_out;  // in line order, the first 20; blank lines are not listed
  size_t more_left_out = 0;            // lines left out after those
  // The first line not read because 50 folders were taken before it (a
  // line that names something, not a blank one); 0 when nothing was cut.
  size_t cut_at_line = 0;
};

// The reading of a path list the user chose, on a thread of its own: each
// line is a path looked up on the disk, and a list of a megabyte may hold
// half a million of them. Its step starts the analysis of the folders
// taken, or says why none was.
struct PathListFailure {
  std::string title;
  std::string text;
};
using PathListMessage = Result<PathList, PathListFailure>;
class PathListJob final : public ChannelJob<PathListMessage> {
 public:
  static constexpr JobKind kKind = JobKind::PathList;
  explicit PathListJob(JobHandle<PathListMessage> handle) : ChannelJob(kKind, std::move(handle)) {}
  bool step(AppState& state, Toolkit& toolkit) override;
};

// Reads and checks the list on its own thread.
PathListMessage read_path_list_file(const std::string& path, const std::atomic<bool>& cancel);

}  // namespace tarnwick
