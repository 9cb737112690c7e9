// What the application state keeps of its jobs besides the running ones
// (job_registry.h): the requests waiting in its queues, and the owners
// computation's finished totals. Small, so that the state's header need not
// include every job.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/saturating.h"
#include "engine/duplicates.h"
#include "engine/model.h"

namespace tarnwick {

// A folder to read again, waiting in `refresh_queue`.
struct RefreshRequest {
  NodeId node = 0;
  bool full_reread = false;  // read the whole subtree again
  bool notify = false;       // tell the user about a failure or a vanished folder
  bool operator==(const RefreshRequest&) const = default;
};

// One item of a confirmed move, with what the scan recorded of it. Right
// before moving it the job reads the item again without following links and
// refuses it when it is no longer what the user confirmed.
struct RecycleItem {
  std::string path;  // node_path when the request was built
  NodeId node = 0;
  bool is_folder = false;
  bool is_link = false;
  uint64_t size = 0;     // a file's logical size; a folder's totals are not compared
  int64_t modified = 0;  // a file's modification time, whole seconds
  bool operator==(const RecycleItem&) const = default;
};

// One confirmation's items, in the confirmed order. `groups` holds the
// duplicate groups of the marked items when the request is the Duplicados
// view's marks: the job checks again that each keeps a copy before moving.
struct RecycleRequest {
  std::vector<RecycleItem> items;
  std::vector<DuplicateGroup> groups;
};

struct OwnerTotal {
  std::string owner;
  Totals totals;  // the owner's files, summed with saturation
  bool operator==(const OwnerTotal&) const = default;
};

// The Usuários view's owners totals: none, or those of `folder`. While a
// computation runs (an OwnersJob) they are none. `reset_at` is when they
// were last reset.
struct OwnersState {
  std::optional<std::vector<OwnerTotal>> result;
  std::optional<NodeId> folder;
  std::chrono::steady_clock::time_point reset_at;
};

// Nothing computed, reset now.
OwnersState idle_owners_state();

}  // namespace tarnwick
