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
#include <string>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "engine/model.h"
#include "ui/panels/tree_view_state.h"

namespace tarnwick {

struct AppState;

// A node's measure for a size metric: size, allocated space, file count, or
// allocated space again for the percentage (rows keep the parent measure
// and the pane divides).
uint64_t node_measure(const Tree& tree, NodeId id, SizeMetric metric);
// The figure of a node that the metric reads (for Tree::read_children).
Tree::Figure measure_figure(SizeMetric metric);

// Appends the row of `node` and the rows of everything expanded below it:
// sub-folders and one file-group row (or, with `files_individually`, every
// child) largest first; ties put the group first, then ascending ids. An
// expanded group lists its files largest first, in children order on ties.
// Walks without recursion, so a chain of any depth is safe; depths above
// 65,535 stay at 65,535.
void flatten_tree_rows(TreeViewState& state, const Tree& tree, SizeMetric metric, NodeId node, uint16_t depth,
                       uint64_t parent_measure, bool files_individually);

// Consumes the reveal request: every ancestor of the node is expanded (and,
// for a file listed through its folder's group, that group), and the pane is
// asked to scroll to the current row. A request for a node that is gone or
// lies below a removed folder is dropped.
void apply_tree_reveal(TreeViewState& state, const AppState& app, const Tree& tree);

// The rebuild rule, once per frame while an analysis is open, with the
// frame's clock reading: rebuilds when the rows were never built, the metric
// changed, the rows are dirty, or the tree grew and either the scan is over
// or more than 300 ms passed since the last build (a clock reading earlier
// than the last build counts as no time). True when it rebuilt.
bool update_tree_rows(TreeViewState& state, const AppState& app, const Tree& tree,
                      std::chrono::steady_clock::time_point now);

// Whether `id` is in the expanded file groups (`in_groups`) or folders.
bool tree_state_contains(const TreeViewState& state, NodeId id, bool in_groups);

// Replaces the expansion: every folder above depth `levels` is expanded (and
// its file group too with `also_groups`); 0 leaves even the root collapsed.
void expand_all_folders(TreeViewState& state, const Tree& tree, uint64_t levels, bool also_groups);

// Whether the folder may be queued for a refresh now: the analysis is open,
// scanned to its end and not loaded from a file; no full re-read of it runs
// or waits; it is a live folder, not a link, with a path.
bool can_refresh_folder(const AppState& app, const Tree& tree, NodeId id);

// [SECTION] What the pane shows and does (drawn by folder_tree.cpp)

// "[N arquivos]" for a group row, else the name with its status suffixes.
std::string tree_row_label(const AppState& app, const Tree& tree, const TreeRow& row);
// The row's measure in the current size mode (a percentage of the parent
// measure in porcentagem).
std::string tree_row_size_text(const AppState& app, const TreeRow& row);
// How much of the share bar is filled: measure over parent measure, at most
// 1, and 0 when the parent measure is 0.
float tree_row_fraction(const TreeRow& row);
// The current position, or a file row whose file is selected.
bool tree_row_highlighted(const AppState& app, const Tree& tree, const TreeRow& row);
// The left edge of the triangle cell, in pixels at `zoom`: indentation (15
// points a level) stops at depth 24.
float tree_row_x0(float left, uint16_t depth, float zoom = 1.0f);
// The texts the rows' size cell must hold: those of the root's measure, the
// largest of the tree, in the current size mode and unit.
std::vector<std::string> tree_size_width_texts(const AppState& app, const Tree& tree);
// The size cell between the icon and the name: 84 points wide, or as wide as
// its widest text (pixels) and a small gap from the icon; pixels at `zoom`.
float tree_size_cell_width(float widest_text, float zoom = 1.0f);

// What one frame of clicks asks for, applied after all rows are drawn.
struct TreeToggle {
  NodeId node = 0;
  bool is_group = false;
  bool insert = false;
};
struct TreeMove {
  NodeId node = 0;
  bool is_group = false;
  bool is_folder = false;
};
void apply_tree_toggle(TreeViewState& state, const TreeToggle& toggle);
// Moves the current position to the row: a folder (or its group row)
// becomes current, a file makes its parent current on the group row and is
// selected alone. The old folder goes on the back stack when it changes.
void apply_tree_move(AppState& app, const Tree& tree, const TreeMove& move);
// Index of the row of the current position, if it is among the rows: the
// row of a file selected alone in the current folder's group (a file row is
// a position of its own), else the current folder's own or group row.
std::optional<size_t> current_tree_row(const TreeViewState& state, const AppState& app, const Tree& tree);

}  // namespace tarnwick
