#include "panels.h"

#include "mod.h"
#include "views/views.h"

namespace tarnwick {

// The panels show their frames; what goes inside them is drawn by the
// ribbon, navigation, browsing and view modules.

void target_bar_panel(AppState&, const Tree*, CommandQueue&) {}
void nav_bar(AppState&, std::optional<NodeId>, bool, CommandQueue&, const Tree*) {}
void drives_table(AppState&, CommandQueue&) {}

// folder_tree_host: folder_tree.cpp.

void central_panel_body(const Tree* tree, AppState& state, CommandQueue& queue) { central_panel(tree, state, queue); }

}  // namespace tarnwick
