// What a screen reader is told when it happens, without the focus moving
// there: an analysis that ends (with its totals in the size mode shown) or
// is stopped, an analysis opened from a file, a view that opened, a move to
// the trash that ended, a search's count, a duplicate search's result, the
// owners the Usuários page computed, a key command on the selection that
// found nothing selected. A
// sighted user sees them appear in the status bar or on the page; a
// reader's user is told once, as a notification (the accessibility layer's
// announce). Failures need none of this: they come as message boxes, which
// take the focus.
//
// Worked out from the state frame by frame, without the toolkit: the memory
// holds what was seen last, so that each outcome is told once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

struct AppState;

struct OutcomeMemory {
  uint64_t analysis = 0;  // the view generation of the analysis seen
  bool open = false;
  bool scanning = false;
  uint64_t find_runs = 0;
  uint64_t duplicates_found = 0;
  uint64_t owners_computed = 0;
  uint64_t recycle_ends = 0;
  uint64_t unselected_presses = 0;
  uint8_t view = 0;   // the view tab shown
  uint8_t file_page = 255;  // the file page's side page shown; 255: the page is closed
  // A first frame was seen: the view and the side page that stood then are
  // no news (an analysis open then is: it started with the window).
  bool seen = false;
};

// The outcomes that came since the last call, in this order: the view that
// opened, the side page of the file page that opened (Comparar, Exportação,
// Imprimir, Opções), the analysis, the move to the trash, the search, the
// duplicates, the owners, a key that found nothing selected.
// Reads the open analysis's tree under its read lock, which the caller must
// not hold.
std::vector<std::string> outcomes_to_tell(OutcomeMemory& memory, const AppState& state);

}  // namespace tarnwick
