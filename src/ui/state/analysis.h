// Starting an analysis, resetting the view to a new one, and putting new
// options in force. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "settings/prefs.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// Starts the analysis of `roots`, as one analysis when there are several.
// Refused while a move to the trash runs ("Aguarde") and when a root is not
// an existing folder ("Não foi possível analisar"); a refused start changes
// nothing but the notice, and an empty list does nothing. Otherwise a single
// root goes to the front of the recent list, the volume is read, the view is
// reset and the scan thread starts; only then is the analysis that was open
// before stopped and released. `repaint` is asked for a frame when the scan
// ends.
void start_analysis(AppState& state, const RepaintHandle& repaint, std::vector<std::string> roots);
void start_analysis_of_path(AppState& state, const RepaintHandle& repaint, std::string path);

// Clears what belongs to the analysis shown (position, histories, selection,
// folder-tree state, results of finds, duplicates and owners, the refresh
// job and its queue, the comparison, an index file being loaded) so that
// the next one starts fresh. The analysis itself, its roots and volume
// readings, the target text, the find query, the trash job and its queue,
// an index file being saved, the notice and the dialogs stay.
void reset_analysis_view(AppState& state);

// Puts `prefs` in force: saves them to the profile, shortens the recent list
// to the new limit, applies the display preferences, and tells the user
// when an open scanned analysis has to be analysed again for changed masks,
// hidden items or hard links. Profile write failures are silent.
void apply_options(AppState& state, Toolkit& toolkit, Preferences prefs);

}  // namespace tarnwick
