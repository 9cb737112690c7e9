#include "jobs.h"

namespace tarnwick {

OwnersState idle_owners_state() {
  OwnersState state;
  state.reset_at = std::chrono::steady_clock::now();
  return state;
}

}  // namespace tarnwick
