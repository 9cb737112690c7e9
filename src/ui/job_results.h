// The job step of each frame: results of the trash and refresh jobs taken
// in without blocking and applied to the tree, and the next queued folder
// refresh started. Runs right after the scan-end step, before any drawing.
#pragma once

namespace tarnwick {

struct AppState;
struct Toolkit;

// Drains the running move's channel: progress, removed nodes, and at its end
// the refreshes it asks for, its failures and the next queued move.
void drain_recycle_results(AppState& state, Toolkit& toolkit);
// Takes the running refresh's result, if it arrived, and merges it.
void apply_refresh_result(AppState& state);
// Starts the front of the refresh queue when no move and no refresh runs.
void start_next_refresh(AppState& state, Toolkit& toolkit);

}  // namespace tarnwick
