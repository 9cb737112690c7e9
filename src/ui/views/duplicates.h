// The Duplicados page: the criterion row, the duplicates job's progress,
// and the groups with their marks and the move of the marked files to the
// trash (only through the move command and its confirmation).
//
// Drawn by the central panel with the tree under the frame's read lock; the
// decisions and the job are in views/duplicate_rows.h.
#pragma once

#include "ui/commands/commands.h"

namespace tarnwick {

struct AppState;

void duplicates_page(AppState& state, const Tree& tree, CommandQueue& queue);

}  // namespace tarnwick
