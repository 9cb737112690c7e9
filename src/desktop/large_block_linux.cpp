/*
 * Allocates analysis blocks either with malloc or, for the large modes, 2 MiB-aligned and rounded
 * up to whole 2 MiB units, with advice on whether the kernel may back them with huge pages.
 * allow_large_pages later lifts the advice for kLargeLater blocks. All blocks are released with
 * free.
 */
#include "desktop/large_block.h"

#include <sys/mman.h>

#include <cstdlib>

#include "base/invariant.h"

namespace tarnwick {
namespace {
constexpr size_t kLargePage = size_t{2} << 20;

// Rounds up to whole 2 MiB units, as aligned_alloc needs a size that is a multiple of the
// alignment: 3 MiB gives 4 MiB.
size_t rounded(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }
}  // namespace

void* allocate_block(size_t bytes, BlockPages pages) {
  void* block = nullptr;
  if (pages != BlockPages::kOrdinary) {
    block = std::aligned_alloc(kLargePage, rounded(bytes));
    // Only advice: without transparent huge pages the block is ordinary memory.
    if (block) ::madvise(block, rounded(bytes), pages == BlockPages::kLarge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  } else {
    block = std::malloc(bytes);
  }
  invariant(block != nullptr, "out of memory");
  return block;
}

// Uses the same rounding as allocate_block, so the advice covers the whole allocation.
void allow_large_pages(void* block, size_t bytes) { ::madvise(block, rounded(bytes), MADV_HUGEPAGE); }

void free_block(void* block) { std::free(block); }

}  // namespace tarnwick
