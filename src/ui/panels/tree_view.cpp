/*
 * Builds the folder-tree pane's flat list of visible rows from the tree and the expanded folder
 * and group sets, and applies the pane's requests to that state and to the current position.
 * Requests (reveal, toggle, expand all) only edit the expansion sets and set `rows_dirty`;
 * `update_tree_rows`, run each frame, then clears the rows and calls `flatten_tree_rows` from the
 * root. `apply_tree_move` changes the application's current folder and selection, and
 * `current_tree_row` finds that position again among the built rows. The remaining functions turn
 * a row into its label, size text, bar fraction and indentation.
 */
#include "ui/panels/tree_view.h"

#include <algorithm>
#include <utility>

#include "base/saturating.h"
#include "ui/jobs/refresh_job.h"
#include "ui/panels/table_rows.h"
#include "ui/state/app_state.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// During a scan the rows are rebuilt from a growing tree at most this often.
constexpr auto kRebuildInterval = 300ms;

// Saturates instead of wrapping: a depth of 65,535 stays 65,535, so a very deep chain never comes
// back to depth 0.
uint16_t deeper(uint16_t depth) { return depth == UINT16_MAX ? depth : static_cast<uint16_t>(depth + 1); }

// One pending row of the walk: a node, or the file-group row of `node`.
struct Pending {
  NodeId node = 0;
  // The measure of the row above it, kept so the pane can show a percentage and a share bar.
  uint64_t parent_measure = 0;
  uint64_t measure = 0;      // group rows: the sum of the files' measures
  uint64_t group_files = 0;  // group rows: how many files
  uint16_t depth = 0;
  // False once the node or any ancestor on the walk is flagged removed; children inherit it by
  // AND.
  bool live = true;
  bool group = false;
  // Half-open range; empty for a closed group, which only needs its header row.
  uint32_t files_begin = 0, files_end = 0;  // an open group's files in the walk's file list
};

struct Entry {
  uint64_t measure = 0;
  NodeId id = 0;
  bool group = false;
  bool live = true;  // not flagged removed itself
};

struct File {
  uint64_t measure = 0;
  NodeId id = 0;
  // The count of grouped files before this one, so ties keep children order.
  uint32_t position = 0;  // among the folder's files, in children order
  bool live = true;
};

// Bits of the per-node `open` table built in `flatten_tree_rows`.
constexpr uint8_t kOpenFolder = 1, kOpenGroup = 2;

// The one number of the node that the metric reads.
uint64_t measure_of(const Tree& tree, NodeId id, SizeMetric metric) {
  // Anything that is not Size or Files falls through to the allocated figure.
  switch (measure_figure(metric)) {
    case Tree::Figure::Size: return tree.size(id);
    case Tree::Figure::Files: return tree.files(id);
    case Tree::Figure::Allocated: break;
  }
  return tree.allocated(id);
}

}  // namespace

// The root, id 0, starts expanded so the first build already lists its children.
TreeViewState new_tree_view_state() {
  TreeViewState state;
  state.expanded_folders.insert(0);
  return state;
}

// Porcentagem reads the allocated figure; rows keep the parent's measure so the percentage is
// computed when the row is shown.
Tree::Figure measure_figure(SizeMetric metric) {
  switch (metric) {
    case SizeMetric::Tamanho: return Tree::Figure::Size;
    case SizeMetric::Arquivos: return Tree::Figure::Files;
    case SizeMetric::Alocado:
    case SizeMetric::Porcentagem: break;
  }
  return Tree::Figure::Allocated;
}

uint64_t node_measure(const Tree& tree, NodeId id, SizeMetric metric) { return measure_of(tree, id, metric); }

void flatten_tree_rows(TreeViewState& state, const Tree& tree, SizeMetric metric, NodeId node, uint16_t depth,
                       uint64_t parent_measure, bool files_individually) {
  // Which folders and groups are open, read once into a flat table: the
  // walk then asks an array, not the hash sets, for every folder it meets.
  // Every node has at most one row, and each open folder at most one group
  // row more: room for that is made once instead of by repeated growth. The
  // pages of the room no row reaches are never touched.
  std::vector<uint8_t> open(tree.node_count(), 0);
  // Ids the tree does not contain are skipped, so ids that are no longer in the tree never index
  // the table.
  for (NodeId id : state.expanded_folders)
    if (tree.contains(id)) open[id] |= kOpenFolder;
  for (NodeId id : state.expanded_groups)
    if (tree.contains(id)) open[id] |= kOpenGroup;
  state.rows.reserve(state.rows.size() + tree.node_count() + state.expanded_folders.size());

  // A depth-first walk with an explicit stack: children are pushed in
  // reverse of their display order, so they pop in it. An open group's
  // files are collected while its folder's children are read, into one
  // list shared by the whole walk.
  std::vector<Pending> stack;
  std::vector<Entry> entries;
  std::vector<File> files;
  stack.push_back({node, parent_measure, measure_of(tree, node, metric), 0, depth, tree.is_live(node), false});
  while (!stack.empty()) {
    const Pending at = stack.back();
    stack.pop_back();
    if (at.group) {
      state.rows.push_back({at.measure, at.parent_measure, at.group_files, at.node, at.depth, true, true, at.live});
      // Nothing was collected when the group is closed or the folder has no grouped files, so only
      // the header row is added.
      if (at.files_end == at.files_begin) continue;
      const auto first = files.begin() + at.files_begin, last = files.begin() + at.files_end;
      // Largest first, children order on ties (the position breaks them).
      std::sort(first, last, [](const File& a, const File& b) {
        return a.measure != b.measure ? a.measure > b.measure : a.position < b.position;
      });
      const uint16_t file_depth = deeper(at.depth);
      for (auto file = first; file != last; ++file)
        state.rows.push_back({file->measure, at.measure, 1, file->id, file_depth, false, false, at.live && file->live});
      // Every group opened deeper in the walk has already popped and cut its own files, so this
      // range is at the top of the list.
      files.resize(at.files_begin);  // the walk below this group is done: the list works as a stack
      continue;
    }

    const NodeId first_child = tree.first_child(at.node);
    // `has_children` comes from the first child whether or not the folder is open, so a collapsed
    // folder can still show its triangle.
    state.rows.push_back({at.measure, at.parent_measure, tree.files(at.node), at.node, at.depth, false,
                          first_child != kNoNode, at.live});
    // The folder check keeps a file id in the expanded set from being walked.
    if (!(open[at.node] & kOpenFolder) || !tree.is_folder(at.node)) continue;

    entries.clear();
    const bool group_open = (open[at.node] & kOpenGroup) != 0;
    const size_t files_begin = files.size();
    uint64_t group_measure = 0, group_files = 0;
    for (NodeId child = first_child; child != kNoNode; child = tree.next_sibling(child)) {
      const NodeFlags flags = tree.flags(child);
      const uint64_t m = measure_of(tree, child, metric);
      const bool live = !(flags & kRemoved);
      // With `files_individually` files are sorted among the folders and no group row is made.
      if (files_individually || (flags & kFolder)) {
        entries.push_back({m, child, false, live});
      } else {
        // Files are stored only for an open group, but the total and count below always
        // accumulate, so a closed group row still shows them.
        if (group_open) files.push_back({m, child, static_cast<uint32_t>(group_files), live});
        // Saturating, so a huge total stops at the maximum instead of wrapping.
        group_measure = saturating_add(group_measure, m);
        ++group_files;
      }
    }
    // The group row carries the folder's own id and is live here; each file's own flag is applied
    // when its row is made.
    if (group_files > 0) entries.push_back({group_measure, at.node, true, true});
    // Largest first; on equal measures the group sorts ahead, then lower ids. For example, a group
    // of 10 and folders 7 and 4 of 10 come out as group, 4, 7.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.measure != b.measure) return a.measure > b.measure;
      if (a.group != b.group) return a.group;
      return a.id < b.id;
    });
    const uint16_t child_depth = deeper(at.depth);
    // Pushed in reverse so the largest pops first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      // The group gets the folder's measure as its parent measure and the files pushed for this
      // folder as its range.
      if (it->group)
        stack.push_back({at.node, at.measure, group_measure, group_files, child_depth, at.live, true,
                         static_cast<uint32_t>(files_begin), static_cast<uint32_t>(files.size())});
      else
        stack.push_back({it->id, at.measure, it->measure, 0, child_depth, at.live && it->live, false});
    }
  }
}

void apply_tree_reveal(TreeViewState& state, const AppState& app, const Tree& tree) {
  // The request is cleared before any check, so a request that fails is dropped, not retried next
  // frame.
  const std::optional<NodeId> request = std::exchange(state.reveal, std::nullopt);
  if (!request || !tree.contains(*request) || (tree.flags(*request) & kRemoved)) return;
  std::vector<NodeId> ancestors;
  // Climbs to the root, which is also added. For node 5 under 3 under 0 this collects 3 and 0; a
  // request for the root collects nothing.
  for (NodeId at = *request; at != 0;) {
    at = tree.parent(at);
    if (!tree.contains(at) || (tree.flags(at) & kRemoved)) return;
    ancestors.push_back(at);
  }
  bool changed = false;
  for (NodeId id : ancestors) changed |= state.expanded_folders.insert(id).second;
  // Without individual file rows a file is only visible through its folder's group, so that group
  // is opened too.
  if (*request != 0 && !tree.is_folder(*request) && !app.prefs.arvore_arquivos)
    changed |= state.expanded_groups.insert(tree.parent(*request)).second;
  if (changed) state.rows_dirty = true;
  // The scroll is asked for even when everything was already open.
  state.scroll_to_current = true;
}

bool update_tree_rows(TreeViewState& state, const AppState& app, const Tree& tree,
                      std::chrono::steady_clock::time_point now) {
  bool rebuild = !state.last_build || app.metric != state.metric_seen || state.rows_dirty;
  // A newer tree generation alone: during a scan, builds are spaced out.
  if (!rebuild && tree.generation() != state.generation_seen) {
    const bool scanning = app.analysis && !is_scan_done(*app.analysis);
    // A clock reading before the last build counts as zero. During a scan, a build at t followed
    // by a frame at t+200 ms waits; a frame at t+350 ms rebuilds.
    const auto elapsed = now > *state.last_build ? now - *state.last_build : std::chrono::steady_clock::duration{};
    rebuild = !scanning || elapsed > kRebuildInterval;
  }
  if (!rebuild) return false;
  state.rows.clear();
  // The root's own measure is passed as its parent measure, so the root row's share is whole when
  // that measure is nonzero.
  flatten_tree_rows(state, tree, app.metric, 0, 0, node_measure(tree, 0, app.metric), app.prefs.arvore_arquivos);
  state.generation_seen = tree.generation();
  state.metric_seen = app.metric;
  state.last_build = now;
  state.rows_dirty = false;
  return true;
}

bool tree_state_contains(const TreeViewState& state, NodeId id, bool in_groups) {
  return (in_groups ? state.expanded_groups : state.expanded_folders).contains(id);
}

void expand_all_folders(TreeViewState& state, const Tree& tree, uint64_t levels, bool also_groups) {
  // The folders are gathered first, so each set is sized once.
  std::vector<NodeId> open;
  size_t level_begin = 0;
  if (levels > 0) open.push_back(0);
  // Breadth first, one level per pass: levels 1 keeps only the root and levels 2 adds its child
  // folders. It stops early once a level adds no folder.
  for (uint64_t level = 1; level < levels && level_begin < open.size(); ++level) {
    const size_t level_end = open.size();
    for (size_t i = level_begin; i < level_end; ++i)
      for (NodeId child = tree.first_child(open[i]); child != kNoNode; child = tree.next_sibling(child))
        if (tree.flags(child) & kFolder) open.push_back(child);
    level_begin = level_end;
  }
  // Both sets are replaced; without `also_groups` every group ends up closed.
  state.expanded_folders.clear();
  state.expanded_groups.clear();
  state.expanded_folders.reserve(open.size());
  state.expanded_folders.insert(open.begin(), open.end());
  if (also_groups) {
    state.expanded_groups.reserve(open.size());
    state.expanded_groups.insert(open.begin(), open.end());
  }
  state.rows_dirty = true;
}

bool can_refresh_folder(const AppState& app, const Tree& tree, NodeId id) {
  if (!app.analysis || !is_scan_done(*app.analysis) || app.source_index) return false;
  // A running full re-read of this same folder blocks another one, as does a queued one below.
  if (const RefreshJob* job = app.jobs.find<RefreshJob>(); job && job->request.node == id && job->request.full_reread)
    return false;
  for (const RefreshRequest& queued : app.refresh_queue)
    if (queued.node == id && queued.full_reread) return false;
  if (!tree.is_live(id)) return false;
  // The folder flag must be set and the link flag clear.
  if ((tree.flags(id) & (kFolder | kLink)) != kFolder) return false;
  return !node_path(tree, id).empty();
}

}  // namespace tarnwick

// [SECTION] What the pane shows and does

namespace tarnwick {

std::string tree_row_label(const AppState& app, const Tree& tree, const TreeRow& row) {
  // Singular text for exactly one file.
  if (row.is_group) return row.files == 1 ? "[1 arquivo]" : "[" + format_count(row.files) + " arquivos]";
  std::string label(tree.name(row.node));
  const NodeFlags flags = tree.flags(row.node);
  if (flags & kLink) label += "  (atalho, não seguido)";
  if (flags & kUnreadable) label += "  (leitura incompleta)";
  if (app.recycling_ids.contains(row.node)) label += "  (movendo para a Lixeira…)";
  return label;
}

std::string tree_row_size_text(const AppState& app, const TreeRow& row) {
  switch (app.metric) {
    case SizeMetric::Arquivos: return format_count(row.measure);
    // The row's measure as a share of its parent measure.
    case SizeMetric::Porcentagem: return format_percent(row.measure, row.parent_measure);
    case SizeMetric::Tamanho:
    case SizeMetric::Alocado: break;
  }
  return format_size(row.measure, app.unit);
}

float tree_row_fraction(const TreeRow& row) {
  return clamp_fraction(row.measure, row.parent_measure);
}

bool tree_row_highlighted(const AppState& app, const Tree& tree, const TreeRow& row) {
  // The current folder matches its own row when `current_mode` is 0 and its group row otherwise.
  if (row.node == app.current && row.is_group == (app.current_mode != 0)) return true;
  // Selected files highlight only on file rows, never on folder or group rows.
  return !row.is_group && !tree.is_folder(row.node) && app.selection.contains(row.node);
}

std::vector<std::string> tree_size_width_texts(const AppState& app, const Tree& tree) {
  switch (app.metric) {
    case SizeMetric::Arquivos:
      // The root's count is the largest in the tree, so it is the widest text.
      return {format_count(tree.files(0))};
    case SizeMetric::Porcentagem:
      // The full share, one over one.
      return {format_percent(1, 1)};
    case SizeMetric::Tamanho:
    case SizeMetric::Alocado:
      break;
  }
  return size_width_texts(app.unit, metric_value(app.metric, tree.size(0), tree.allocated(0), tree.files(0)));
}

// At zoom 1 a text 100 wide gives 106; a text 50 wide still gives the minimum of 84.
float tree_size_cell_width(float widest_text, float zoom) { return std::max(84.0f * zoom, widest_text + 6.0f * zoom); }

float tree_row_x0(float left, uint16_t depth, float zoom) {
  // At zoom 1 depth 30 is capped at 24: left plus 4 plus 360.
  return left + (4.0f + 15.0f * static_cast<float>(std::min<uint16_t>(depth, 24))) * zoom;
}

void apply_tree_toggle(TreeViewState& state, const TreeToggle& toggle) {
  auto& set = toggle.is_group ? state.expanded_groups : state.expanded_folders;
  if (toggle.insert)
    set.insert(toggle.node);
  else
    set.erase(toggle.node);
  state.rows_dirty = true;
}

void apply_tree_move(AppState& app, const Tree& tree, const TreeMove& move) {
  // A file moves the position to its parent folder.
  const NodeId folder = move.is_folder ? move.node : tree.parent(move.node);
  if (!tree.contains(folder)) return;
  // History grows only when the folder changes; a new move drops the forward history.
  if (folder != app.current) {
    app.back_stack.push_back(app.current);
    app.forward_stack.clear();
  }
  app.current = folder;
  // Mode 1 is the group row: taken for a group move and for every file move.
  app.current_mode = move.is_folder ? (move.is_group ? 1 : 0) : 1;
  app.selection.clear();
  // The file, or a folder other than the root moved to on its own row, is selected alone.
  if (!move.is_folder || (move.node != 0 && !move.is_group)) app.selection.insert(move.node);
  app.anchor.reset();
}

std::optional<size_t> current_tree_row(const TreeViewState& state, const AppState& app, const Tree& tree) {
  const bool group = app.current_mode != 0;
  // A file selected alone in group mode is its own position, found only when its group is
  // expanded.
  if (group && app.selection.size() == 1) {
    const NodeId file = *app.selection.begin();
    if (tree.contains(file) && !tree.is_folder(file) && tree.parent(file) == app.current)
      for (size_t i = 0; i < state.rows.size(); ++i)
        if (state.rows[i].node == file && !state.rows[i].is_group) return i;
  }
  // Otherwise the current folder's own row or its group row, whichever the mode names.
  for (size_t i = 0; i < state.rows.size(); ++i)
    if (state.rows[i].node == app.current && state.rows[i].is_group == group) return i;
  return std::nullopt;
}

}  // namespace tarnwick
