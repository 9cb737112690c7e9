#include "ui/jobs/comparison_job.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "ui/jobs/load_job.h"

namespace tarnwick {

void run_comparison_job(const std::string& saved_file, TreeAccess& analysis, const std::atomic<bool>& cancel,
                        const Sender<ComparisonMessage>& sender, const RepaintHandle& repaint) {
  std::optional<ComparisonMessage> message;
  LoadMessage saved = read_saved_analysis(saved_file, cancel);
  if (!saved) {
    message.emplace(Failure{std::move(saved.error())});
  } else if (!cancel.load()) {
    try {
      ComparisonFound found{saved->root_path(), {}};
      found.rows = analysis.read([&](const Tree& tree) { return compare_trees(*saved, tree); });
      message.emplace(std::move(found));
    } catch (...) {
      message.emplace(Failure{unreadable_index_text(saved_file, IoError::os(ENOMEM))});
    }
  }
  analysis.let_go();
  if (!message || cancel.load()) return;
  sender.send(std::move(*message));
  repaint.request();
}

}  // namespace tarnwick
