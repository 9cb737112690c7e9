// Unsigned arithmetic that stops at the ends of its range instead of
// wrapping: totals read from a damaged index file can be anything, and a
// wrapped sum would show a tiny size for a huge folder.
#pragma once

#include <cstdint>
#include <limits>

namespace tarnwick {

inline uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}

inline uint64_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

}  // namespace tarnwick
