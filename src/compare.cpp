#include "compare.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace tarnwick {
namespace {

struct FolderTotals {
  uint64_t size = 0;
  uint64_t files = 0;
  bool operator==(const FolderTotals&) const = default;
};

using FlatTree = std::unordered_map<std::string, FolderTotals>;

// Every folder reachable from the root by its relative path. When a damaged
// tree holds two folders with one path, the one reached last wins.
FlatTree flatten_for_compare(const Tree& tree) {
  struct Entry {
    NodeId id;
    std::string path;
  };
  FlatTree flat;
  std::vector<Entry> stack;
  stack.push_back({0, std::string()});
  while (!stack.empty()) {
    Entry e = std::move(stack.back());
    stack.pop_back();
    for (NodeId c = tree.first_child(e.id); c != kNoNode; c = tree.next_sibling(c)) {
      if (!tree.is_folder(c)) continue;
      const std::string_view name = tree.name(c);
      std::string path;
      path.reserve(e.path.size() + 1 + name.size());
      if (!e.path.empty()) {
        path += e.path;
        path += '/';
      }
      path += name;
      stack.push_back({c, std::move(path)});
    }
    flat.insert_or_assign(std::move(e.path), FolderTotals{tree.size(e.id), tree.files(e.id)});
  }
  return flat;
}

uint64_t abs_difference(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// The row for `path`, or nothing when both sides hold it with equal totals.
bool next_comparison_row(const std::string& path, const FlatTree& a, const FlatTree& b, ComparisonRow& row) {
  const auto ia = a.find(path);
  const auto ib = b.find(path);
  const FolderTotals ta = ia == a.end() ? FolderTotals{} : ia->second;
  const FolderTotals tb = ib == b.end() ? FolderTotals{} : ib->second;
  if (ia != a.end() && ib != b.end() && ta == tb) return false;
  row = ComparisonRow{path, ta.size, tb.size, ta.files, tb.files};
  return true;
}

}  // namespace

std::vector<ComparisonRow> compare_trees(const Tree& earlier, const Tree& later) {
  const FlatTree a = flatten_for_compare(earlier);
  const FlatTree b = flatten_for_compare(later);

  std::vector<const std::string*> paths;
  paths.reserve(a.size() + b.size());
  for (const auto& entry : a) paths.push_back(&entry.first);
  for (const auto& entry : b)
    if (!a.count(entry.first)) paths.push_back(&entry.first);
  std::sort(paths.begin(), paths.end(), [](const std::string* x, const std::string* y) { return *x < *y; });

  std::vector<ComparisonRow> rows;
  ComparisonRow row;
  for (const std::string* path : paths)
    if (next_comparison_row(*path, a, b, row)) rows.push_back(std::move(row));

  std::stable_sort(rows.begin(), rows.end(), [](const ComparisonRow& x, const ComparisonRow& y) {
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
