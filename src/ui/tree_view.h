// The folder-tree pane's state: which folders and file groups are expanded,
// the visible rows built from them, and the requests the pane serves at its
// next drawing. One lives in the application state per open analysis; a new
// analysis replaces it with a fresh one.
//
// GUI thread only. Functions that read the tree expect the caller to hold
// its read lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "format.h"
#include "model.h"

namespace tarnwick {

struct AppState;

// One visible line: a node, the file-group row of a folder (`is_group`, with
// the folder as `node`), or a file under an expanded group.
struct TreeRow {
  uint64_t measure = 0;
  uint64_t parent_measure = 0;
  uint64_t files = 0;
  NodeId node = 0;
  uint16_t depth = 0;
  bool is_group = false;
  bool has_children = false;
};

struct TreeViewState {
  std::vector<TreeRow> rows;
  std::optional<NodeId> reveal;  // a node the next frame makes visible
  uint64_t generation_seen = 0;
  SizeMetric metric_seen = SizeMetric::Tamanho;
  std::optional<std::chrono::steady_clock::time_point> last_build;  // none: never built
  std::unordered_set<NodeId> expanded_folders;
  std::unordered_set<NodeId> expanded_groups;  // folders whose file-group row is open
  bool rows_dirty = true;
  bool scroll_to_current = false;
};

// Only the root expanded, nothing built, the rows to be built.
TreeViewState new_tree_view_state();

// Whether `id` is in the expanded file groups (`in_groups`) or folders.
bool tree_state_contains(const TreeViewState& state, NodeId id, bool in_groups);

// Replaces the expansion: every folder above depth `levels` is expanded (and
// its file group too with `also_groups`); 0 leaves even the root collapsed.
void expand_all_folders(TreeViewState& state, const Tree& tree, uint64_t levels, bool also_groups);

// Whether the folder may be queued for a refresh now: the analysis is open,
// scanned to its end and not loaded from a file; no full re-read of it runs
// or waits; it is a live folder, not a link, with a path.
bool can_refresh_folder(const AppState& app, const Tree& tree, NodeId id);

}  // namespace tarnwick
