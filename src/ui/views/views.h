// The central area: the strip of view tabs, the page of the current view and
// the routines several pages share.
//
// Drawn on the GUI thread each frame; `tree` is the open analysis's tree
// under the frame's read lock, or null while none is open. Pages queue
// commands and change only view-local state.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "commands.h"
#include "stats.h"
#include "table_rows.h"

namespace tarnwick {

struct AppState;

// The page below the tab strip: the no-analysis placeholder, or the page of
// the current view.
void central_panel(const Tree* tree, AppState& state, CommandQueue& queue);
// The tabs; a click makes its view current and clears the selection.
void view_tab_strip(AppState& state);
// The page of the current view (Buscar and Duplicados excepted).
void show_view(AppState& state, const Tree& tree, CommandQueue& queue);
// A node list of a page as the folder list: the rows become the frame's
// listed rows (copied unless `source`, the build of the rows, is the one
// they were copied from last), then the table `page_id` draws them. `content` names what the
// list shows (list_content_key of what it was made from): when it changes,
// the list starts again at its top row. The sort a header click asked for,
// if any; `sort` with direction 2 gives a header that never sorts.
std::optional<ListSort> show_node_list(AppState& state, const Tree& tree, const char* page_id,
                                       std::span<const ListColumn> columns, std::span<const NodeId> rows, ListSort sort,
                                       uint64_t content, CommandQueue& queue, uint64_t source = 0);
// One number for the values a list's contents were made from.
uint64_t list_content_key(std::initializer_list<uint64_t> values);
// The placeholder of an empty page: a title and an explanation, centred.
void show_empty_state(std::string_view title, std::string_view explanation);

// Whether the open analysis's scan is still running (paused counts).
bool view_scan_running(const AppState& state);
// The statistics of the current folder, memoised by folder, measure and the
// tree's generation (while scanning, at most one rebuild each 1.5 s).
std::shared_ptr<const SubtreeStats> cached_folder_stats(AppState& state, const Tree& tree);
// Empties the Detalhes rows memo, the statistics memo and the history cache.
void clear_view_caches(AppState& state);

// The chart page (charts.cpp).
void chart_page(AppState& state, const Tree& tree, CommandQueue& queue);

}  // namespace tarnwick
