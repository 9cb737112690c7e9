// The folders whose totals differ between two analyses, for the Comparação
// view: typically an analysis saved in an index file (earlier) against the
// open one (later).
//
// Folders are matched by their path relative to each analysis's root, so the
// roots need not be the same path. Paths compare byte for byte: a folder
// renamed only in letter case is another folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model.h"

namespace tarnwick {

struct ComparisonRow {
  std::string path;           // display names below the root joined with "/"; "" for the root
  uint64_t size_earlier = 0;  // 0 when the folder is absent on that side
  uint64_t size_later = 0;
  uint64_t files_earlier = 0;
  uint64_t files_later = 0;
  bool operator==(const ComparisonRow&) const = default;
};

// One row for every folder (the root included) present on one side only or
// whose size or file count differs; ordered by the size difference's
// magnitude, largest first, then by path bytes ascending. Reads both trees:
// the caller holds the read lock of any shared one. Walks any depth with its
// own stack; never fails.
std::vector<ComparisonRow> compare_trees(const Tree& earlier, const Tree& later);

// later − earlier as a sign and an exact magnitude, for any pair of sizes
// (a signed 64-bit difference would overflow beyond 2^63).
struct SizeChange {
  int sign = 0;  // -1 shrank, 0 same, +1 grew
  uint64_t magnitude = 0;
};
SizeChange size_change(const ComparisonRow& row);

}  // namespace tarnwick
