// Every stored node reference brought back to live nodes after the tree
// lost some.
#pragma once

#include <vector>

#include "engine/model.h"

namespace tarnwick {

struct AppState;

// Brings every stored node reference back to live nodes after removals:
// current folder, histories, selection, anchor, find hits, duplicate groups
// and marks; the folder tree rebuilds its rows. Nothing without an analysis.
void repair_navigation(AppState& state);

}  // namespace tarnwick
