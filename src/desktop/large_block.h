// Storage for the large blocks of a big analysis (node chunks, name blocks).
//
// A tree fills such blocks front to back. Backed by ordinary pages, every
// page costs a fault on first use; large pages cut the faults by a factor of
// 512 (and the TLB misses of every later walk over the tree), but each of
// their faults clears 2 MiB at once, which on virtual machines can take
// milliseconds. A scan fills its blocks from several threads at once, where
// small faults spread over the threads cost less: its blocks take ordinary
// pages first and may be merged into large ones once the scan is over.
// Small trees keep ordinary allocations: a large page would cost them memory
// they never use.
#pragma once

#include <cstddef>

namespace tarnwick {

enum class BlockPages {
  kOrdinary,    // a plain allocation
  kLarge,       // large pages from the first fault on
  kLargeLater,  // ordinary pages until allow_large_pages is called
};

// A block of at least `bytes`, suitably aligned for any type. Large pages
// are for blocks of a structure that is known to grow big. Ends the program
// when memory is exhausted.
void* allocate_block(size_t bytes, BlockPages pages);
// Lets the system merge a kLargeLater block of `bytes` into large pages, in
// the background.
void allow_large_pages(void* block, size_t bytes);
void free_block(void* block);

struct BlockFree {
  void operator()(void* block) const { free_block(block); }
};

}  // namespace tarnwick
