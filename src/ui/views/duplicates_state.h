// What the Duplicados page keeps: the groups of the last search, the marks
// made on them, the search's settings for the run and what the page draws
// from the groups and the marks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/duplicates.h"
#include "engine/model.h"
#include "ui/state/node_selection.h"

namespace tarnwick {

// One line of the group list: a group's header (kind 0) or one of its files
// (kind 1).
struct DuplicateListRow {
  uint8_t kind = 0;
  uint32_t group = 0;
  uint32_t member = 0;
  bool operator==(const DuplicateListRow&) const = default;
};

// The Duplicados view's marks, with the figures that go with them.
struct DuplicateMarks {
  NodeSelection marked;
  uint64_t unreadable = 0;
  NodeId folder = 0;  // the folder the search was started for
};

// What the Duplicados page draws from the groups and the marks, made again
// only when either changed: the flattened rows and the summary line, the
// listed marks and their size.
struct DuplicatesPageMemo {
  uint64_t result_version = UINT64_MAX;
  uint64_t marks_version = UINT64_MAX;
  std::vector<DuplicateListRow> rows;
  std::string summary;
  std::vector<NodeId> listed;
  uint64_t marked_total = 0;
};

struct DuplicatesPageState {
  std::optional<std::vector<DuplicateGroup>> result;
  uint64_t version = 0;  // moves on with every change of `result`
  uint64_t found = 0;    // results of duplicate searches taken (not their repairs)
  DuplicateMarks marks;
  DuplicatesPageMemo memo;
  // The search's criterion and minimum size, kept for the run.
  DuplicateCriterion criterion = DuplicateCriterion::content;
  uint64_t min_kib = 0;
};

}  // namespace tarnwick
