// Feeds arbitrary bytes to the index reader, the same code that reads files.
// Whatever it accepts must be a tree whose parents come before their
// children and whose every path can be built.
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
  for (NodeId id = 1; id < tree->node_count(); ++id) {
    invariant(tree->parent(id) < id, "a parent after its child");
    invariant(!(tree->flags(id) & kRemoved), "a removed node was loaded");
    (void)node_path(*tree, id);
  }
  return 0;
}
