#include "job_results.h"

#include "mod.h"

namespace tarnwick {

// Nothing starts a move or a refresh yet, so there is never a result to take.
void drain_recycle_results(AppState&, Toolkit&) {}
void apply_refresh_result(AppState&) {}
void start_next_refresh(AppState&, Toolkit&) {}

// Until the move job lands, a started move is a handle whose channel has no
// sender: it holds its items and never reports.
void start_recycle_request(AppState& state, Toolkit&, RecycleRequest request) {
  if (state.recycle_job) {
    state.recycle_queue.push_back(std::move(request));
    return;
  }
  auto channel = make_channel<RecycleProgress>();
  state.recycle_job.emplace(RecycleJob{std::move(channel.second), std::move(request), {}, {}, 0});
}

}  // namespace tarnwick
