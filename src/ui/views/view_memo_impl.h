// Template bodies of view_memo.h.
#pragma once

#include <algorithm>

namespace tarnwick {

// Keeps the folder's live children (only files when files_only), then stable-sorts them with
// `less`, so rows it ranks equal stay in stored order.
template <class Less>
std::vector<NodeId> build_detail_rows(const Tree& tree, NodeId folder, bool files_only, Less less) {
  std::vector<NodeId> rows;
  for (NodeId child : tree.children(folder)) {
    if ((tree.flags(child) & kRemoved) != 0) continue;
    if (files_only && tree.is_folder(child)) continue;
    rows.push_back(child);
  }
  std::stable_sort(rows.begin(), rows.end(), less);
  return rows;
}

}  // namespace tarnwick
