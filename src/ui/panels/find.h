// The Buscar page: a row of filters over the current folder, the search run
// once the scan has finished (by a job for a large folder), and its hits in
// the shared node list. Also the wrapping row that the Duplicados page
// shares with it.
//
// Drawn by the central panel with the tree under the frame's read lock; the
// decisions are in find_rows.h.
#pragma once

#include <cstdint>

#include "ui/commands/commands.h"

namespace tarnwick {

struct AppState;

void find_page(AppState& state, const Tree& tree, CommandQueue& queue);

// Between the items of a filter row: the next group of `width` pixels goes
// on this line when it fits, else on a new one, so that no field or button
// ends out of reach in a narrow page.
void next_in_row(float width);

}  // namespace tarnwick
