// What the Buscar page decides, apart from drawing it: when a search runs,
// the search itself with its sorting and its error (on a job thread when
// the folder is large), the re-sort of a header click and the count line
// above the hits.
//
// GUI thread, but for the search job's own work; the tree is read under the
// frame's read lock. Nothing here includes the toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/format.h"
#include "engine/model.h"
#include "engine/search.h"
#include "ui/commands/commands.h"
#include "ui/jobs/search_job.h"
#include "ui/panels/table_rows.h"

namespace tarnwick {

struct AppState;

// The kind combo's entries, in kind order.
inline constexpr const char* kFindKindCaptions[] = {"Arquivos", "Pastas", "Arquivos e pastas"};
// The caption of a kind; anything past the last means both.
const char* find_kind_caption(FindKind kind);

// Whether this frame searches, and what the pending flag becomes. A search
// asked for by a command (`pending`) waits for the scan's end; one asked for
// by Enter or the button (`requested`) while scanning is dropped.
struct FindRun {
  bool run = false;
  bool pending = false;
  bool operator==(const FindRun&) const = default;
};
FindRun find_run_decision(bool pending, bool requested, bool finished);

// Runs the query below the current folder with the megabytes value as its
// minimum size and `now` (Unix seconds, 0 before 1970). Success: the hits
// sorted by the view's sort, stored, and the selection emptied (also when
// the hits are the same). Failure: a "Busca" message queued, the stored hits
// kept. Below a folder of `AppState::tree_job_from_nodes` nodes or more the
// search is a job (a FindJob, which replaces a search still running), and
// take_find_result stores its outcome in the same way; the hits shown
// before stay until then.
void run_find(AppState& state, const Tree& tree, CommandQueue& queue, int64_t now);

// A search's outcome as the page keeps it (the hits stored, the selection
// emptied); a failure's text is handed to `fail`.
void store_find_outcome(AppState& state, Result<FindResult, std::string> found,
                        const std::function<void(std::string)>& fail);

// Drops the hits that are not live any more and counts the rest: the match
// count becomes the hits kept, the total their sizes (a hit inside another
// hit counted once).
void drop_dead_hits(FindResult& found, const Tree& tree);

// A header click: stores the sort and re-sorts the stored hits. Never
// searches.
void resort_find_hits(AppState& state, const Tree& tree, ListSort sort);

// "{} encontrado(s), {}", and " (mostrando os 5.000 maiores)" when more
// matched than are kept.
std::string find_count_line(const FindResult& result, SizeUnit unit);

}  // namespace tarnwick
