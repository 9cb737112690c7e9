// In-memory analyses for tests, built through the model's own operations:
// list the items by path ("fotos/a.jpg"; a path ending in "/" is a folder)
// and look their ids up by the same path afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model.h"
#include "support/entries.h"

namespace tarnwick::testing {

struct Item {
  std::string path;  // relative to the root; "x/" is a folder, parents are made as needed
  uint64_t size = 0;
  int64_t modified = 0;
  uint64_t allocated = UINT64_MAX;  // UINT64_MAX: the same as size
  int64_t accessed = 0;
  int64_t created = 0;
  NodeFlags flags = 0;
};

struct BuiltTree {
  Tree tree;
  std::map<std::string, NodeId> ids;  // by path, folders without the final "/"
  NodeId id(const std::string& path) const { return ids.at(path); }
};

// Children keep the order in which the list first names them.
inline BuiltTree build_tree(const std::vector<Item>& items, std::string root = "/r") {
  std::map<std::string, std::vector<ScanEntry>> listings;  // folder path -> its entries
  std::vector<std::string> folder_order{""};
  auto ensure_folder = [&](const std::string& path, auto& self) -> void {
    if (path.empty() || listings.count(path)) return;
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    self(parent, self);
    listings[parent].push_back(entry(slash == std::string::npos ? path : path.substr(slash + 1), 0, kFolder));
    listings[path];
    folder_order.push_back(path);
  };
  for (const Item& item : items) {
    const bool folder = !item.path.empty() && item.path.back() == '/';
    const std::string path = folder ? item.path.substr(0, item.path.size() - 1) : item.path;
    if (folder) {
      ensure_folder(path, ensure_folder);
      continue;
    }
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    ensure_folder(parent, ensure_folder);
    listings[parent].push_back(entry(slash == std::string::npos ? path : path.substr(slash + 1),
                                     {.size = item.size,
                                      .allocated = item.allocated == UINT64_MAX ? item.size : item.allocated,
                                      .modified = item.modified,
                                      .accessed = item.accessed,
                                      .created = item.created,
                                      .flags = item.flags}));
  }
  BuiltTree out{Tree(std::move(root)), {}};
  out.ids[""] = 0;
  // Parents come before their sub-folders in folder_order.
  for (const std::string& folder : folder_order) {
    auto entries = std::move(listings[folder]);
    const NodeId parent = out.ids.at(folder);
    add_scanned_children(out.tree, parent, std::move(entries));
    for (NodeId c : out.tree.children(parent)) {
      const std::string name(out.tree.name(c));
      out.ids[folder.empty() ? name : folder + "/" + name] = c;
    }
  }
  return out;
}

// A chain of `depth` folders named `name` below `from`, linked directly
// (without adding totals, which would cost a walk up the chain per level).
// The chain goes after `from`'s other children. Returns the deepest folder.
inline NodeId build_folder_chain(Tree& tree, NodeId from, uint32_t depth, const char* name = "d") {
  NodeId tail = kNoNode;
  for (NodeId c : tree.children(from)) tail = c;
  NodeId parent = from;
  for (uint32_t i = 0; i < depth; ++i) {
    TreeNode init;
    init.name = name;
    init.parent = parent;
    init.flags = kFolder;
    const NodeId id = tree.append_node(init);
    tree.link_child_after(parent, tail, id);
    parent = id;
    tail = kNoNode;
  }
  return parent;
}

// The child of `parent` with this display name, or kNoNode.
inline NodeId child_named(const Tree& t, NodeId parent, std::string_view name) {
  for (NodeId c : t.children(parent))
    if (t.name(c) == name) return c;
  return kNoNode;
}

// A node's four totals, comparable and printable in test failures.
struct NodeTotals {
  uint64_t files = 0, folders = 0, size = 0, allocated = 0;
  bool operator==(const NodeTotals&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const NodeTotals& t) {
  return os << "{files " << t.files << ", folders " << t.folders << ", size " << t.size << ", allocated " << t.allocated
            << "}";
}
inline NodeTotals totals_of(const Tree& t, NodeId id) {
  return {t.files(id), t.folders(id), t.size(id), t.allocated(id)};
}

// The node at `path` ("a/b", display names) below the root; "" is the
// root. kNoNode when a name is missing.
inline NodeId node_at(const Tree& t, std::string_view path) {
  NodeId id = 0;
  while (!path.empty() && id != kNoNode) {
    const size_t slash = path.find('/');
    id = child_named(t, id, path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return id;
}

// The first difference between two trees, node by node (every field, the
// children list and the file id, removed nodes included), then their root
// paths, messages, error counts and generations; empty when there is none.
inline std::string first_difference(const Tree& a, const Tree& b) {
  if (a.node_count() != b.node_count())
    return "node counts " + std::to_string(a.node_count()) + " and " + std::to_string(b.node_count());
  for (NodeId id = 0; id < a.node_count(); ++id) {
    const TreeNode x = a.node(id), y = b.node(id);
    const bool same = x.name == y.name && x.raw_name == y.raw_name && x.size == y.size &&
                      x.allocated == y.allocated && x.files == y.files && x.folders == y.folders &&
                      x.modified == y.modified && x.accessed == y.accessed && x.created == y.created &&
                      x.parent == y.parent && x.flags == y.flags;
    if (!same) return "node " + std::to_string(id) + " (" + std::string(x.name) + "): fields";
    if (a.children(id).to_vector() != b.children(id).to_vector())
      return "node " + std::to_string(id) + " (" + std::string(x.name) + "): children";
    if (!(a.file_id(id) == b.file_id(id))) return "node " + std::to_string(id) + " (" + std::string(x.name) + "): file id";
  }
  if (a.root_path() != b.root_path()) return "root paths";
  if (a.errors() != b.errors() || a.error_count() != b.error_count()) return "messages";
  if (a.generation() != b.generation()) return "generations";
  return "";
}

}  // namespace tarnwick::testing
