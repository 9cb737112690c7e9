// The bodies of the panels, drawn inside the areas the main window's layout
// gives them. They read the tree under the frame's read lock (null while no
// analysis is open), change view-local state at once and queue a command for
// everything else.
#pragma once

#include <optional>

#include "engine/model.h"
#include "ui/commands/commands.h"
#include "ui/frame/layout.h"

namespace tarnwick {

struct AppState;

// The ribbon's tab row and body: ribbon.h.
// The analysis-target path box with its buttons.
void target_bar_panel(AppState& state, const Tree* tree, CommandQueue& queue);
// Back, forward, up, refresh and the breadcrumbs; `parent` is the current
// folder's parent, `wide` selects the wide layout.
void nav_bar(AppState& state, std::optional<NodeId> parent, bool wide, CommandQueue& queue, const Tree* tree);
// The drives list, inside its framed strip.
void drives_table(AppState& state, CommandQueue& queue);
// The folder tree: draws its own box frame over the available area.
void folder_tree_host(const BoxFrame& frame, const Tree* tree, AppState& state, CommandQueue& queue);
// The page of the current view, inside the central box frame.
void central_panel_body(const Tree* tree, AppState& state, CommandQueue& queue);

}  // namespace tarnwick
