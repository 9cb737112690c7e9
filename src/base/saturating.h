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

// Size, allocated space and file count of a set of files, summed together:
// the one record that statistics, reports and the owners job add up. Every
// add saturates at the 64-bit maximum.
struct Totals {
  uint64_t size = 0;
  uint64_t allocated = 0;
  uint64_t files = 0;

  void add(uint64_t more_size, uint64_t more_allocated, uint64_t more_files) {
    size = saturating_add(size, more_size);
    allocated = saturating_add(allocated, more_allocated);
    files = saturating_add(files, more_files);
  }
  void add(const Totals& more) { add(more.size, more.allocated, more.files); }
  bool operator==(const Totals&) const = default;
};

}  // namespace tarnwick
