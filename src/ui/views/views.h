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

#include "engine/stats.h"
#include "ui/commands/commands.h"
#include "ui/panels/table_rows.h"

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
// tree's generation (while scanning, at most one rebuild each 1.5 s). A
// small folder's are made at once; a large folder's by a job (tree_job.h),
// and until it delivers this gives the last statistics of the same folder
// and measure, or none. None also while the user has stopped that job.
std::shared_ptr<const SubtreeStats> cached_folder_stats(AppState& state, const Tree& tree);
// The statistics job's result, once it has come, becomes the memo, stamped
// with the generation it was made from (made from an older tree than the
// frame's, it is shown while the next job works); a job that ended without
// one raises a message and is not tried again by itself. The job step calls
// it each frame, so a result never waits for its page.
void take_folder_stats_result(AppState& state);
// cached_folder_stats for the Extensões, Idade dos arquivos and Arquivos
// principais pages: when it gives none, draws in their place the job's
// progress row, or the line of a stopped job with the button that starts
// it again.
std::shared_ptr<const SubtreeStats> folder_stats_for_page(AppState& state, const Tree& tree);
// A spinner and `text` on one line: a job of the page is at work.
void progress_row(std::string_view text);
// Empties the Detalhes rows memo, the statistics memo and the history
// cache, and drops the jobs that feed the first two.
void clear_view_caches(AppState& state);

// The chart page (charts.cpp).
void chart_page(AppState& state, const Tree& tree, CommandQueue& queue);

}  // namespace tarnwick
