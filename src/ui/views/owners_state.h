// What the Usuários page keeps: the owners' totals, the owner names already
// read for the lists, and the cache of the system's owner lookups.
#pragma once

#include <string>
#include <unordered_map>

#include "desktop/owners.h"
#include "engine/model.h"
#include "ui/jobs/job_types.h"

namespace tarnwick {

struct OwnersPageState {
  OwnersState owners = idle_owners_state();
  std::unordered_map<NodeId, std::string> names;
  OwnerCache cache;
};

}  // namespace tarnwick
