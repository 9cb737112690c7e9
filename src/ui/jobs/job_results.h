// The job step's work on the tree: results of the trash and refresh jobs
// taken in without blocking and applied to the tree (their records' steps,
// in the registry's walk), and the next queued folder refresh started after
// the walk. Each function takes the tree's lock itself: the write lock once
// per applied message (a lock not free leaves the messages for a later
// frame), the read lock to start a refresh or to repair.
#pragma once

#include <vector>

#include "engine/model.h"

namespace tarnwick {

struct AppState;
struct Toolkit;
struct TrashOps;

// Drains the running move's channel completely: progress, removed nodes,
// and at its end the refreshes it asks for, one message box with its
// failures and the next queued move (started at once). Repairs the
// navigation when something was removed. (RecycleJob::step)
void drain_recycle_results(AppState& state, Toolkit& toolkit);
// Takes the running refresh's result, if it arrived, and merges it. A
// result for a folder that left the tree meanwhile is dropped silently.
// (RefreshJob::step)
void apply_refresh_result(AppState& state);
// Starts the front of the refresh queue when no move and no refresh runs.
void start_next_refresh(AppState& state, Toolkit& toolkit);

// Brings every stored node reference back to live nodes after removals:
// current folder, histories, selection, anchor, find hits, duplicate groups
// and marks; the folder tree rebuilds its rows. Nothing without an analysis.
void repair_navigation(AppState& state);

// The confirmation of a move of `ids`: the items still live and not being
// moved join `recycling_ids`, a running refresh goes back to the queue, and
// the move starts now or waits behind the running one. When every item is
// a marked duplicate, the request carries the groups of the Duplicados
// view, which the job checks again before the first item moves.
void confirm_recycle_move(AppState& state, Toolkit& toolkit, const std::vector<NodeId>& ids);

}  // namespace tarnwick
