#include "compare.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace tarnwick {
namespace {

uint64_t abs_difference(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

constexpr size_t kAbsent = SIZE_MAX;

// One folder present on either side or both, waiting to be compared: its
// node on each side (kNoNode when absent there) and the length of its
// parent's path in the walk's path text.
struct Pair {
  NodeId earlier;
  NodeId later;
  size_t parent_path = kAbsent;  // kAbsent: the root, whose path is ""
};

struct Named {
  std::string_view name;
  NodeId id;
};

// The folder children of `id` in list order, less those whose name an
// earlier one has (only a damaged tree has such twins; the first listed
// stands for them).
void folder_children(const Tree& tree, NodeId id, std::vector<Named>& out,
                     std::unordered_map<std::string_view, NodeId>& table) {
  out.clear();
  for (NodeId c = tree.first_child(id); c != kNoNode; c = tree.next_sibling(c))
    if (tree.is_folder(c)) out.push_back({tree.name(c), c});
  if (out.size() < 2) return;
  table.clear();
  std::erase_if(out, [&](const Named& n) { return !table.emplace(n.name, n.id).second; });
}

}  // namespace

// Both trees are walked together, depth first, one folder pair at a time:
// the children of a pair are matched by name (through a table of one
// side's folders when they are many), and the walk's path text grows and shrinks with the depth, so
// time and memory are linear in the folders of both trees (plus the paths
// of the rows made). A path shared by two folders of one side (a damaged
// tree) stands for the first listed, with everything below it.
std::vector<ComparisonRow> compare_trees(const Tree& earlier, const Tree& later) {
  std::vector<ComparisonRow> rows;
  std::string path;
  std::vector<Pair> stack{{0, 0, kAbsent}};
  std::vector<Named> earlier_folders, later_folders;
  std::unordered_map<std::string_view, NodeId> table;  // by name: one side's folders, where there are many
  while (!stack.empty()) {
    const Pair p = stack.back();
    stack.pop_back();
    const Tree& named = p.earlier != kNoNode ? earlier : later;
    const NodeId named_id = p.earlier != kNoNode ? p.earlier : p.later;
    if (p.parent_path == kAbsent) {
      path.clear();
    } else {
      path.resize(p.parent_path);
      if (!path.empty()) path += '/';
      path += named.name(named_id);
    }
    const uint64_t size_a = p.earlier != kNoNode ? earlier.size(p.earlier) : 0;
    const uint64_t files_a = p.earlier != kNoNode ? earlier.files(p.earlier) : 0;
    const uint64_t size_b = p.later != kNoNode ? later.size(p.later) : 0;
    const uint64_t files_b = p.later != kNoNode ? later.files(p.later) : 0;
    if (p.earlier == kNoNode || p.later == kNoNode || size_a != size_b || files_a != files_b)
      rows.push_back(ComparisonRow{path, size_a, size_b, files_a, files_b});

    const size_t here = path.size();
    if (p.earlier == kNoNode || p.later == kNoNode) {
      folder_children(named, named_id, later_folders, table);
      for (const Named& c : later_folders)
        stack.push_back(p.earlier != kNoNode ? Pair{c.id, kNoNode, here} : Pair{kNoNode, c.id, here});
      continue;
    }
    folder_children(earlier, p.earlier, earlier_folders, table);
    folder_children(later, p.later, later_folders, table);
    // Matched by name: directly when both lists are short, else through a
    // table of the earlier side's. A match takes the earlier folder out.
    const bool short_lists = earlier_folders.size() * later_folders.size() <= 64;
    if (!short_lists) {
      table.clear();
      for (const Named& c : earlier_folders) table.emplace(c.name, c.id);
    }
    for (const Named& c : later_folders) {
      NodeId match = kNoNode;
      if (short_lists) {
        for (Named& e : earlier_folders) {
          if (e.id != kNoNode && e.name == c.name) {
            match = e.id;
            e.id = kNoNode;
            break;
          }
        }
      } else if (const auto it = table.find(c.name); it != table.end()) {
        match = it->second;
        table.erase(it);
      }
      stack.push_back({match, c.id, here});
    }
    if (short_lists) {
      for (const Named& e : earlier_folders)
        if (e.id != kNoNode) stack.push_back({e.id, kNoNode, here});
    } else {
      for (const auto& [name, id] : table) stack.push_back({id, kNoNode, here});
    }
  }

  std::sort(rows.begin(), rows.end(), [](const ComparisonRow& x, const ComparisonRow& y) {
    const uint64_t dx = abs_difference(x.size_later, x.size_earlier);
    const uint64_t dy = abs_difference(y.size_later, y.size_earlier);
    return dx != dy ? dx > dy : x.path < y.path;
  });
  return rows;
}

SizeChange size_change(const ComparisonRow& row) {
  if (row.size_later == row.size_earlier) return {};
  if (row.size_later > row.size_earlier) return {1, row.size_later - row.size_earlier};
  return {-1, row.size_earlier - row.size_later};
}

}  // namespace tarnwick
