// The status bar: one row of texts about the job in progress, the scan, the
// volume, the files, the unreadable places, the selection and the time the
// scan took. Read-only, apart from the link that opens the list of
// unreadable places.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "engine/model.h"

namespace tarnwick {

struct AppState;

enum class StatusKind : uint8_t { Label, Warning, Link };

struct StatusItem {
  std::string text;
  StatusKind kind = StatusKind::Label;
  bool gap_after = true;  // wide space before the next item
  bool operator==(const StatusItem&) const = default;
};

// The items of this frame, left to right. `tree` is the open analysis's
// tree under the caller's read lock, null when none is open; `now` measures
// a running scan's time.
std::vector<StatusItem> status_bar_items(const AppState& state, const Tree* tree,
                                         std::chrono::steady_clock::time_point now);

// The live selected ids and their summed size, keyed by what they came from.
struct SelectionTotals;
SelectionTotals sum_selection(const AppState& state, const Tree& tree);

// Draws the items in the current row; a click on the link opens the list of
// unreadable places.
void status_bar(AppState& state, const Tree* tree);

}  // namespace tarnwick
