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
#include <string_view>
#include <vector>

#include "engine/model.h"

namespace tarnwick {

struct ComparisonRow {
  uint32_t folder = 0;        // in its ComparisonRows: the folder whose path the row shows
  uint64_t size_earlier = 0;  // 0 when the folder is absent on that side
  uint64_t size_later = 0;
  uint64_t files_earlier = 0;
  uint64_t files_later = 0;
  bool operator==(const ComparisonRow&) const = default;
};

// The rows of a comparison, with the folders they name. A folder is kept as
// its display name and the folder above it, so the rows of a change deep
// down share the beginning of their paths instead of each holding a copy:
// time and memory grow with the depth, not with its square.
class ComparisonRows {
 public:
  static constexpr uint32_t kNoFolder = UINT32_MAX;

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const ComparisonRow& operator[](size_t i) const { return rows_[i]; }
  std::vector<ComparisonRow>::const_iterator begin() const { return rows_.begin(); }
  std::vector<ComparisonRow>::const_iterator end() const { return rows_.end(); }

  // The row's relative path: the display names below the root joined with
  // "/"; "" for the root. Made on each call, in time linear in its length.
  std::string path(const ComparisonRow& row) const;

  // Building: a folder below `parent` (kNoFolder for the root, whose name
  // is not part of any path), then rows that name folders already added.
  uint32_t add_folder(uint32_t parent, std::string_view name);
  void add_row(const ComparisonRow& row);
  // The folders in the order of their paths' bytes: each folder's place.
  std::vector<uint32_t> path_order() const;

 private:
  struct Folder {
    uint32_t parent;
    uint32_t length;
    uint64_t offset;  // of the name in names_
  };
  std::string_view name(uint32_t folder) const {
    return {names_.data() + folders_[folder].offset, folders_[folder].length};
  }
  friend ComparisonRows compare_trees(const Tree&, const Tree&);

  std::vector<ComparisonRow> rows_;
  std::vector<Folder> folders_;
  std::string names_;
};

// One row for every folder (the root included) present on one side only or
// whose size or file count differs; ordered by the size difference's
// magnitude, largest first, then by path bytes ascending. A folder is
// matched when its display name is the only one of its kind among its
// folder's sub-folders on both sides; folders whose names show alike
// (names that are not UTF-8 and differ only in their invalid bytes show
// the same, and a saved analysis keeps only what shows) cannot be told
// apart, so each gets a row of its own side, with everything below it.
// Reads both trees: the caller holds the read lock of any shared one. Walks
// any depth with its own stack; never fails.
ComparisonRows compare_trees(const Tree& earlier, const Tree& later);

// later − earlier as a sign and an exact magnitude, for any pair of sizes
// (a signed 64-bit difference would overflow beyond 2^63).
struct SizeChange {
  int sign = 0;  // -1 shrank, 0 same, +1 grew
  uint64_t magnitude = 0;
};
SizeChange size_change(const ComparisonRow& row);

}  // namespace tarnwick
