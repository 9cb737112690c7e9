#include "ui/jobs/sort_job.h"

#include <optional>

#include "ui/jobs/start_registered.h"
#include "ui/panels/table_rows.h"
#include "ui/state/app_state.h"

namespace tarnwick {

bool start_sort_job(AppState& state, const SharedTree& shared, const Tree& tree, const DetailRowsKey& key) {
  // Replacing a job drops it, which raises its cancel flag.
  return start_registered<DetailSortJob>(
             state.jobs, {.repaint = state.repaint, .tree = shared, .replace = true},
             [key, repaint = state.repaint](TreeAccess& access, const std::atomic<bool>& cancel,
                                            const Sender<DetailSortResult>& sender) {
               run_detail_sort_job(access, key, cancel, sender, repaint);
             },
             key, tree.generation(), state.views.memo_now()) != nullptr;
}

bool DetailSortJob::wants_frames(const AppState& state) const { return state.view == ViewTab::Detalhes; }

void run_detail_sort_job(TreeAccess& tree, DetailRowsKey key, const std::atomic<bool>& cancel,
                         const Sender<DetailSortResult>& sender, const RepaintHandle& repaint) {
  try {
    DetailSortResult result;
    SortKeys keys = tree.read([&](const Tree& locked) {
      result.generation = locked.generation();
      if (!locked.is_live(key.folder)) return SortKeys{};
      return gather_sort_keys(locked, detail_listing(locked, key.folder, key.files_only), key.sort, key.metric);
    });
    tree.let_go();  // the keys hold all they need: an analysis closed meanwhile is let go
    std::optional<std::vector<NodeId>> rows = sort_gathered(std::move(keys), &cancel);
    if (!rows || cancel.load()) return;
    result.rows = std::move(*rows);
    sender.send(std::move(result));
    repaint.request();
  } catch (...) {
    // A failure sends nothing; the window then sorts in the frame.
  }
}

}  // namespace tarnwick
