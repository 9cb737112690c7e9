// What the folder-tree pane keeps between frames: the expansion, the
// visible rows and the requests it serves at its next drawing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "engine/model.h"

namespace tarnwick {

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
  // Neither the node nor an ancestor was flagged removed when the row was
  // built; the pane then need not walk a deep chain of parents per frame.
  bool live = true;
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
  int page_rows = 10;  // the rows the pane showed whole, for Page Up and Down
};

// Only the root expanded, nothing built, the rows to be built.
TreeViewState new_tree_view_state();

}  // namespace tarnwick
