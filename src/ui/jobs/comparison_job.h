// The comparison of the open analysis with a saved one: its record and its
// thread body.
#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "base/result.h"
#include "engine/compare.h"
#include "ui/jobs/channel.h"
#include "ui/jobs/file_job.h"
#include "ui/jobs/job_runner.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// What the comparison job hands back: the rows and the root of the saved
// analysis; or why the saved file could not be read ("{path}:\n{error}").
struct ComparisonFound {
  std::string saved_root;
  ComparisonRows rows;
};
using ComparisonMessage = Result<ComparisonFound, std::string>;
class ComparisonJob final : public FileJob<ComparisonMessage> {
 public:
  static constexpr JobKind kKind = JobKind::Comparison;
  ComparisonJob(JobHandle<ComparisonMessage> handle, std::string file)
      : FileJob(kKind, std::move(handle), std::move(file)) {}
  // The Comparação view with its rows, or the notice of a file that could
  // not be read. A comparison that was stopped or failed leaves the window
  // as it was.
  bool step(AppState& state, Toolkit& toolkit) override;
};

// The comparison thread's body: reads `saved_file`, then compares it with
// the open tree under that tree's read lock (compare_trees, the saved
// analysis as the earlier one; the rows own their paths), sends one message
// and asks for a repaint. A cancel raised before the end sends nothing.
// While it compares, the tree cannot change: the job step waits with its
// writes (it never blocks on the lock).
void run_comparison_job(const std::string& saved_file, TreeAccess& analysis, const std::atomic<bool>& cancel,
                        const Sender<ComparisonMessage>& sender, const RepaintHandle& repaint);

}  // namespace tarnwick
