// The Buscar page: a row of filters over the current folder, the search run
// on the GUI thread once the scan has finished, and its hits in the shared
// node list. Also the number fields and the wrapping row that the
// Duplicados page shares with it.
//
// Drawn by the central panel with the tree under the frame's read lock; the
// decisions are in find_rows.h.
#pragma once

#include <cstdint>

#include "commands.h"

namespace tarnwick {

struct AppState;

void find_page(AppState& state, const Tree& tree, CommandQueue& queue);

// A drag field over a whole number from 0 to `max`, `width` pixels wide. It
// works on a signed 64-bit copy, so that a typed "-5" stores 0 rather than
// wrapping to the maximum as an unsigned field does. Like every whole-number
// field of the toolkit it takes no letters: "1e400" reads 1400. `format`
// must be a "%lld" format. True when the value changed.
bool whole_number_field(const char* id, uint64_t& value, uint64_t max, float speed, const char* format, float width);
// A drag field over megabytes from 0 to 10,000,000. "1e400" typed stores the
// maximum; a leading "+", "*" or "/" works on the old value.
bool megabytes_field(const char* id, double& value, float width);

// Between the items of a filter row: the next group of `width` pixels goes
// on this line when it fits, else on a new one, so that no field or button
// ends out of reach in a narrow page.
void next_in_row(float width);

}  // namespace tarnwick
