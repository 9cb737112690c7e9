// The Usuários view's owners computation: its record.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "desktop/owners.h"
#include "engine/model.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"
#include "ui/views/stats_rows.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// The running computation; its totals go to `owners` when they come.
class OwnersJob final : public ChannelJob<std::vector<OwnerTotal>> {
 public:
  static constexpr JobKind kKind = JobKind::Owners;
  OwnersJob(JobHandle<std::vector<OwnerTotal>> handle, std::shared_ptr<std::atomic<uint64_t>> progress, uint64_t total,
            NodeId folder)
      : ChannelJob(kKind, std::move(handle)), progress(std::move(progress)), total(total), folder(folder) {}
  // The totals, or a message when it ended without them.
  bool step(AppState& state, Toolkit& toolkit) override;
  void stopped(AppState& state) override;  // the owners state is idle again

  std::shared_ptr<std::atomic<uint64_t>> progress;  // files done
  uint64_t total = 0;                               // files it was given
  NodeId folder = 0;
};

// Starts the owners computation of the current folder (the GUI thread only
// reads the folder's file count) and makes it the state's, which cancels
// one that ran; a thread that cannot start raises a message instead.
void start_owners_job(AppState& state, const Tree& tree, OwnerNameLookup lookup = system_owner_lookup());

}  // namespace tarnwick
