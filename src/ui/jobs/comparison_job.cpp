/*
 * Compares the open analysis with a saved one on a job thread, then turns the single message into
 * window state. run_comparison_job reads the saved file, builds the rows inside the tree's read
 * callback, calls let_go and sends one message plus a repaint unless cancelled.
 * ComparisonJob::step polls through take_delivered: a failure becomes a notice, and a result
 * becomes the Comparação tab.
 */
#include "ui/jobs/comparison_job.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "ui/commands/commands_files.h"
#include "ui/jobs/load_job.h"
#include "ui/state/app_state.h"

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
      // Any exception from building the rows is reported as an out-of-memory error on the saved
      // file.
      message.emplace(Failure{unreadable_index_text(saved_file, IoError::os(ENOMEM))});
    }
  }
  // Runs on every path, including a failed read and a cancel, before the early return below.
  analysis.let_go();
  // A cancel raised after the rows were built still discards them.
  if (!message || cancel.load()) return;
  sender.send(std::move(*message));
  repaint.request();
}

bool ComparisonJob::step(AppState& state, Toolkit&) {
  bool over = false;
  auto delivered = take_delivered(*this, over);
  // Nothing yet: keep polling until take_delivered reports the job over.
  if (!delivered) return !over;
  if (!delivered->message) {
    show_message(state, "Não foi possível carregar", delivered->message.error());
    return false;
  }
  ComparisonFound& found = *delivered->message;
  bool same_place = false;
  // With no open analysis same_place stays false, so the title carries the warning.
  if (state.analysis) {
    const SharedTree tree = state.analysis->tree;
    same_place = same_root_path(found.saved_root, tree->read()->root_path());
  }
  std::string title = "Comparação com " + display_text(file);
  if (!same_place) title += "\nAtenção: a análise salva é de outro local (" + display_text(found.saved_root) + ").";
  state.comparison = Comparison{file, std::move(title), std::move(found.rows)};
  ++state.comparisons_made;
  state.view = ViewTab::Comparacao;
  return false;
}

}  // namespace tarnwick
