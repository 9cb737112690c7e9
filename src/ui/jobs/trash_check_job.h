// The checks of a request to move items to the trash, made on a thread of
// their own for a long request: what they find, the record, and the checks
// themselves, which the command also makes at once for a short request.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/model.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"
#include "ui/state/node_selection.h"

namespace tarnwick {

struct AppState;
struct Toolkit;
struct RecycleConfirmationMemo;

// What the checks of a request to move items to the trash found: the
// cleaned list to confirm and its memo, or the message that refuses it
// (title empty: none). A list of nothing asks nothing.
struct TrashChecked {
  std::vector<NodeId> ids;
  std::shared_ptr<RecycleConfirmationMemo> memo;
  std::string refused_title, refused_text;
};
// The checks of a request of a million items take longer than a frame: a
// job makes them, and its step opens the confirmation, or says why not.
class TrashCheckJob final : public ChannelJob<TrashChecked> {
 public:
  static constexpr JobKind kKind = JobKind::TrashCheck;
  explicit TrashCheckJob(JobHandle<TrashChecked> handle) : ChannelJob(kKind, std::move(handle)) {}
  bool step(AppState& state, Toolkit& toolkit) override;
};
// A request of this many items or more is checked by a TrashCheckJob.
inline constexpr size_t kTrashCheckJobFromItems = 20'000;

// The checks of a request, under the tree's read lock: the cleaned list,
// why it is refused, and the confirmation's memo.
TrashChecked check_trash_request(const Tree& tree, const std::vector<NodeId>& nodes, const NodeSet& moving,
                                 size_t root_count);

// The confirmation of what was checked, or the message that refuses it.
void open_trash_confirmation(AppState& state, TrashChecked checked);

}  // namespace tarnwick
