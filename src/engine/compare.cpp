#include "engine/compare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "base/invariant.h"

namespace tarnwick {
namespace {

uint64_t abs_difference(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// One folder present on either side or both, waiting to be compared: its
// node on each side (kNoNode when absent there) and its depth below the
// root.
struct Pair {
  NodeId earlier;
  NodeId later;
  uint32_t depth;
};

struct Named {
  std::string_view name;
  NodeId id;
};

// The folder children of `id`, in list order.
void folder_children(const Tree& tree, NodeId id, std::vector<Named>& out) {
  out.clear();
  for (NodeId c = tree.first_child(id); c != kNoNode; c = tree.next_sibling(c))
    if (tree.is_folder(c)) out.push_back({tree.name(c), c});
}

size_t count_named(const std::vector<Named>& list, std::string_view name) {
  return static_cast<size_t>(std::count_if(list.begin(), list.end(), [&](const Named& n) { return n.name == name; }));
}

// How often a name shows among the sub-folders of a pair on each side, and
// the earlier side's folder of that name.
struct NameCount {
  uint32_t earlier = 0, later = 0;
  NodeId earlier_id = kNoNode;
};

// Pushes the pairs of the sub-folders of a pair present on both sides: a
// folder is matched when its name is the only one of its kind on both
// sides; any other stands alone on its side. Lists of a few folders are
// matched directly, longer ones (a side with more than 8) through a table
// by name.
void push_sub_pairs(const std::vector<Named>& earlier, const std::vector<Named>& later, uint32_t depth,
                    std::unordered_map<std::string_view, NameCount>& table, std::vector<Pair>& stack) {
  if (earlier.size() <= 8 && later.size() <= 8) {
    for (const Named& c : later) {
      NodeId match = kNoNode;
      if (count_named(later, c.name) == 1 && count_named(earlier, c.name) == 1)
        match = std::find_if(earlier.begin(), earlier.end(), [&](const Named& e) { return e.name == c.name; })->id;
      stack.push_back({match, c.id, depth});
    }
    for (const Named& e : earlier)
      if (count_named(earlier, e.name) != 1 || count_named(later, e.name) != 1) stack.push_back({e.id, kNoNode, depth});
    return;
  }
  table.clear();
  for (const Named& e : earlier) {
    NameCount& n = table[e.name];
    ++n.earlier;
    n.earlier_id = e.id;
  }
  for (const Named& c : later) ++table[c.name].later;
  const auto alone = [](const NameCount& n) { return n.earlier == 1 && n.later == 1; };
  for (const Named& c : later) {
    const NameCount& n = table.at(c.name);
    stack.push_back({alone(n) ? n.earlier_id : kNoNode, c.id, depth});
  }
  for (const Named& e : earlier)
    if (!alone(table.at(e.name))) stack.push_back({e.id, kNoNode, depth});
}

// Whether path piece `a` followed by `a_end` sorts before `b` followed by
// `b_end`, byte by byte (unsigned), as whole paths compare.
bool piece_before(std::string_view a, char a_end, std::string_view b, char b_end) {
  const size_t n = std::min(a.size(), b.size());
  if (const int c = std::memcmp(a.data(), b.data(), n); c != 0) return c < 0;
  const auto x = static_cast<unsigned char>(a.size() > n ? a[n] : a_end);
  const auto y = static_cast<unsigned char>(b.size() > n ? b[n] : b_end);
  if (x != y) return x < y;
  return a.size() < b.size();
}

}  // namespace

std::string ComparisonRows::path(const ComparisonRow& row) const {
  std::vector<uint32_t> chain;  // from the row's folder up to, not including, the root
  for (uint32_t f = row.folder; f != kNoFolder && folders_[f].parent != kNoFolder; f = folders_[f].parent)
    chain.push_back(f);
  size_t length = chain.empty() ? 0 : chain.size() - 1;
  for (uint32_t f : chain) length += folders_[f].length;
  std::string text;
  text.reserve(length);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) text += '/';
    text += name(*it);
  }
  return text;
}

uint32_t ComparisonRows::add_folder(uint32_t parent, std::string_view name) {
  invariant(parent == kNoFolder || parent < folders_.size(), "a compared folder's parent");
  invariant(folders_.size() < kNoFolder && name.size() <= UINT32_MAX, "compared folders exhausted");
  folders_.push_back({parent, static_cast<uint32_t>(name.size()), names_.size()});
  names_.append(name);
  return static_cast<uint32_t>(folders_.size() - 1);
}

void ComparisonRows::add_row(const ComparisonRow& row) {
  invariant(row.folder < folders_.size(), "a comparison row's folder");
  rows_.push_back(row);
}

// A path is the pieces "name/" of the folders above it, then "name" of its
// own: within one folder, a sub-folder's own path and the paths below it
// ("name" and "name/…") sort as those two pieces do among the pieces of its
// siblings, since a name holds neither "/" nor a byte below it that could
// tie them ("name" ends the path, which sorts first). So the folders in
// path order are a walk down the folders that takes, in each folder, the
// pieces of its sub-folders in their order: a piece "name" places that
// sub-folder, a piece "name/" walks down into it. Sub-folders whose names
// are alike have equal pieces and are walked into together, so that the
// paths below them interleave as their bytes say.
std::vector<uint32_t> ComparisonRows::path_order() const {
  const auto n = static_cast<uint32_t>(folders_.size());
  std::vector<uint32_t> place(n, 0);
  // The sub-folders of each folder, one array for all.
  std::vector<uint32_t> first(size_t{n} + 1, 0), below(n);
  std::vector<uint32_t> roots;
  for (uint32_t f = 0; f < n; ++f)
    if (folders_[f].parent != kNoFolder) ++first[folders_[f].parent + 1];
  for (uint32_t f = 0; f < n; ++f) first[f + 1] += first[f];
  {
    std::vector<uint32_t> filled(first.begin(), first.end() - 1);
    for (uint32_t f = 0; f < n; ++f) {
      if (folders_[f].parent == kNoFolder)
        roots.push_back(f);
      else
        below[filled[folders_[f].parent]++] = f;
    }
  }
  struct Piece {
    uint32_t folder;
    bool down;  // "name/": the folders below it; else "name": the folder itself
  };
  const auto before = [&](const Piece& a, const Piece& b) {
    return piece_before(name(a.folder), a.down ? '/' : '\0', name(b.folder), b.down ? '/' : '\0');
  };
  struct Level {
    std::vector<Piece> pieces;
    size_t next = 0;
  };
  std::vector<Level> levels;
  // Opens the level below folders that share one path.
  const auto open = [&](const std::vector<uint32_t>& group) {
    Level level;
    for (uint32_t g : group) {
      for (uint32_t i = first[g]; i < first[g + 1]; ++i) {
        const uint32_t c = below[i];
        level.pieces.push_back({c, false});
        if (first[c + 1] > first[c]) level.pieces.push_back({c, true});
      }
    }
    std::stable_sort(level.pieces.begin(), level.pieces.end(), before);
    levels.push_back(std::move(level));
  };
  uint32_t next_place = 0;
  for (uint32_t r : roots) place[r] = next_place++;  // every root's path is ""
  open(roots);
  std::vector<uint32_t> group;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.pieces.size()) {
      levels.pop_back();
      continue;
    }
    const size_t from = level.next;
    size_t to = from + 1;
    while (to < level.pieces.size() && !before(level.pieces[from], level.pieces[to])) ++to;
    level.next = to;
    if (!level.pieces[from].down) {
      for (size_t i = from; i < to; ++i) place[level.pieces[i].folder] = next_place++;
      continue;
    }
    group.clear();
    for (size_t i = from; i < to; ++i) group.push_back(level.pieces[i].folder);
    // A level walked to its end goes before the next opens: down a chain of
    // folders only one level is kept at a time.
    if (to == level.pieces.size()) levels.pop_back();
    open(group);
  }
  return place;
}

// Both trees are walked together, depth first, one folder pair at a time.
// The folders on the way down from the root are kept as a trail; a row
// adds those of them that no row added yet to the rows' folders, so each
// folder is added once, and the rows share them.
ComparisonRows compare_trees(const Tree& earlier, const Tree& later) {
  ComparisonRows out;
  struct Step {
    const Tree* tree;  // a side the folder is on, for its name
    NodeId id;
    uint32_t folder;  // in `out`, once a row has needed it
  };
  std::vector<Step> trail;
  size_t added = 0;  // trail[0, added) are in `out`
  std::vector<Pair> stack{{0, 0, 0}};
  std::vector<Named> earlier_folders, later_folders;
  std::unordered_map<std::string_view, NameCount> table;
  while (!stack.empty()) {
    const Pair p = stack.back();
    stack.pop_back();
    const bool both = p.earlier != kNoNode && p.later != kNoNode;
    const Tree& named = p.earlier != kNoNode ? earlier : later;
    const NodeId named_id = p.earlier != kNoNode ? p.earlier : p.later;
    trail.resize(p.depth);
    added = std::min(added, trail.size());
    trail.push_back({&named, named_id, ComparisonRows::kNoFolder});

    const uint64_t size_a = p.earlier != kNoNode ? earlier.size(p.earlier) : 0;
    const uint64_t files_a = p.earlier != kNoNode ? earlier.files(p.earlier) : 0;
    const uint64_t size_b = p.later != kNoNode ? later.size(p.later) : 0;
    const uint64_t files_b = p.later != kNoNode ? later.files(p.later) : 0;
    if (!both || size_a != size_b || files_a != files_b) {
      for (; added < trail.size(); ++added) {
        Step& s = trail[added];
        s.folder = added == 0 ? out.add_folder(ComparisonRows::kNoFolder, {})
                              : out.add_folder(trail[added - 1].folder, s.tree->name(s.id));
      }
      out.add_row({trail.back().folder, size_a, size_b, files_a, files_b});
    }

    if (!both) {
      folder_children(named, named_id, later_folders);
      for (const Named& c : later_folders)
        stack.push_back(p.earlier != kNoNode ? Pair{c.id, kNoNode, p.depth + 1} : Pair{kNoNode, c.id, p.depth + 1});
      continue;
    }
    folder_children(earlier, p.earlier, earlier_folders);
    folder_children(later, p.later, later_folders);
    push_sub_pairs(earlier_folders, later_folders, p.depth + 1, table, stack);
  }

  const std::vector<uint32_t> place = out.path_order();
  std::stable_sort(out.rows_.begin(), out.rows_.end(), [&](const ComparisonRow& x, const ComparisonRow& y) {
    const uint64_t dx = abs_difference(x.size_later, x.size_earlier);
    const uint64_t dy = abs_difference(y.size_later, y.size_earlier);
    return dx != dy ? dx > dy : place[x.folder] < place[y.folder];
  });
  return out;
}

SizeChange size_change(const ComparisonRow& row) {
  if (row.size_later == row.size_earlier) return {};
  if (row.size_later > row.size_earlier) return {1, row.size_later - row.size_earlier};
  return {-1, row.size_earlier - row.size_later};
}

}  // namespace tarnwick
