#include "large_block.h"

#include <sys/mman.h>

#include <cstdlib>

#include "invariant.h"

namespace tarnwick {
namespace {
constexpr size_t kLargePage = size_t{2} << 20;
}

void* allocate_block(size_t bytes, bool large) {
  void* block = nullptr;
  if (large) {
    const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    block = std::aligned_alloc(kLargePage, rounded);
    // Only advice: without transparent huge pages the block is ordinary memory.
    if (block) ::madvise(block, rounded, MADV_HUGEPAGE);
  } else {
    block = std::malloc(bytes);
  }
  invariant(block != nullptr, "out of memory");
  return block;
}

void free_block(void* block) { std::free(block); }

}  // namespace tarnwick
