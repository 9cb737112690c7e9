#include "job_results.h"

#include "mod.h"

namespace tarnwick {

// Nothing starts a move or a refresh yet, so there is never a result to take.
void drain_recycle_results(AppState&, Toolkit&) {}
void apply_refresh_result(AppState&) {}
void start_next_refresh(AppState&, Toolkit&) {}

}  // namespace tarnwick
