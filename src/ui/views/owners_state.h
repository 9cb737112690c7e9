// What the Usuários page keeps: the owners' totals, the owner names already
// read for the lists, and the cache of the system's owner lookups.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "desktop/owners.h"
#include "engine/model.h"
#include "ui/jobs/job_types.h"

namespace tarnwick {

struct OwnersPageState {
  OwnersState owners = idle_owners_state();
  uint64_t computed = 0;  // results taken in so far: each is told to a screen reader once
  std::unordered_map<NodeId, std::string> names;
  OwnerCache cache;
};

}  // namespace tarnwick
