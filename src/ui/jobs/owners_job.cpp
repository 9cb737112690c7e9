/*
 * Starts the owners computation of the current folder through the job registry and takes its
 * totals back in the job step. start_owners_job registers an OwnersJob that replaces an earlier
 * one and then resets the Usuários owners state; step stores the one message it receives, with the
 * folder it was for, and stopped resets that state again.
 */
#include "ui/jobs/owners_job.h"

#include <chrono>

#include "ui/jobs/start_registered.h"
#include "ui/state/app_state.h"
#include "ui/views/stats_rows.h"

namespace tarnwick {

OwnersState idle_owners_state() {
  OwnersState state;
  state.reset_at = std::chrono::steady_clock::now();
  return state;
}

void start_owners_job(AppState& state, const Tree& tree, OwnerNameLookup lookup) {
  if (!state.analysis) return;
  const NodeId folder = state.current;
  // A folder no longer in the tree counts 0 files, so the job's progress total is 0.
  const uint64_t total = tree.is_live(folder) ? tree.files(folder) : 0;
  auto cancel = new_cancel_flag();
  auto progress = std::make_shared<std::atomic<uint64_t>>(0);
  // An older computation gives way: dropping it raises its flag.
  const OwnersJob* job = start_registered<OwnersJob>(
      state.jobs, {.repaint = state.repaint, .cancel = cancel, .tree = state.analysis->tree, .replace = true},
      [folder, lookup = std::move(lookup), cancel, progress, repaint = state.repaint](
          TreeAccess& access, const std::atomic<bool>&, const Sender<std::vector<OwnerTotal>>& sender) {
        run_owners_job(access, folder, lookup, cancel, progress, sender, repaint);
      },
      progress, total, folder);
  if (!job) {
    show_message(state, "Usuários", "Não foi possível iniciar o cálculo dos proprietários.");
    return;
  }
  // Reset only after the job was registered: on a failed start the message is shown and the owners
  // state is left as it was.
  state.users.owners = idle_owners_state();
}

bool OwnersJob::step(AppState& state, Toolkit&) {
  if (auto message = receiver.try_receive()) {
    state.users.owners.result = std::move(*message);
    state.users.owners.folder = folder;
    ++state.users.computed;
    // The totals come in one message, so the job is over once it is taken.
    return false;
  }
  // An empty channel with a live sender means the job is still running; a disconnected sender
  // without totals means it ended without them.
  if (!receiver.disconnected()) return true;
  show_message(state, "Usuários", "O cálculo dos proprietários falhou e foi interrompido.");
  return false;
}

void OwnersJob::stopped(AppState& state) { state.users.owners = idle_owners_state(); }

}  // namespace tarnwick
