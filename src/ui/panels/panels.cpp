#include "ui/panels/panels.h"

#include "ui/state/app_state.h"
#include "ui/views/views.h"

namespace tarnwick {

// The panels show their frames; what goes inside them is drawn by the
// ribbon, navigation, browsing and view modules.

// ribbon_tab_strip, ribbon_body_panel: ribbon.cpp.
// target_bar_panel: target_bar.cpp; nav_bar: nav_bar.cpp; drives_table: drives_list.cpp.

// folder_tree_host: folder_tree.cpp.

void central_panel_body(const Tree* tree, AppState& state, CommandQueue& queue) { central_panel(tree, state, queue); }

}  // namespace tarnwick
