// Storage for the large blocks of a big analysis (node chunks, name blocks).
//
// A tree fills such blocks front to back under its write lock. Backed by
// ordinary pages, every page costs a fault on first use, which on virtual
// machines takes microseconds and adds up to a large share of a scan; large
// pages cut the faults by a factor of 512 (and the TLB misses of every later
// walk over the tree). Small trees keep ordinary allocations: a large page
// would cost them memory they never use.
#pragma once

#include <cstddef>

namespace tarnwick {

// A block of at least `bytes`, suitably aligned for any type; `large` asks
// for large pages (for blocks of a structure that is known to grow big).
// Ends the program when memory is exhausted.
void* allocate_block(size_t bytes, bool large);
void free_block(void* block);

struct BlockFree {
  void operator()(void* block) const { free_block(block); }
};

}  // namespace tarnwick
