// Feeds arbitrary bytes to the index reader, the same code that reads files.
// Whatever it accepts must be a tree whose parents come before their
// children, whose every path can be built, and whose names and root path
// are no longer than a file system allows.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/invariant.h"
#include "engine/index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnwick;
  auto tree = read_index_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!tree) {
    const auto kind = tree.error().kind;
    invariant(kind == IoError::Kind::InvalidData || kind == IoError::Kind::UnexpectedEof,
              "the reader gave an error of another kind");
    return 0;
  }
  const bool several_roots = tree->root_path().empty();
  invariant(least_raw_size(tree->root_path()) <= kIndexMaxPath, "a root path longer than a path may be");
  for (NodeId id = 1; id < tree->node_count(); ++id) {
    invariant(tree->parent(id) < id, "a parent after its child");
    const size_t limit = several_roots && tree->parent(id) == 0 ? kIndexMaxPath : kIndexMaxName;
    invariant(least_raw_size(tree->name(id)) <= limit, "a name longer than a file system allows");
    invariant(!(tree->flags(id) & kRemoved), "a removed node was loaded");
    (void)node_path(*tree, id);
  }
  return 0;
}
