// The saving of the open analysis to an index file: its record and its
// thread body.
#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "base/result.h"
#include "desktop/atomic_file.h"
#include "ui/jobs/channel.h"
#include "ui/jobs/file_job.h"
#include "ui/jobs/job_runner.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// The saving of the open analysis: the outcome of write_index_file.
using SaveMessage = Result<Ok, IoError>;
class SaveJob final : public FileJob<SaveMessage> {
 public:
  static constexpr JobKind kKind = JobKind::Save;
  SaveJob(JobHandle<SaveMessage> handle, std::string file) : FileJob(kKind, std::move(handle), std::move(file)) {}
  // "Análise salva", or "Não foi possível salvar" with why. Stop leaves a
  // save alone: only the close cuts one short.
  bool step(AppState& state, Toolkit& toolkit) override;
  std::string unwritten_file() override;
};

// The save thread's body: encodes the live tree under the read lock, lets
// the tree go, then writes the bytes to `file` (write_index_bytes with
// `cancel`, through `ops`), sends the outcome, also that of a cancelled
// write, and asks for a repaint. No lock is held while the file is written.
void run_save_job(TreeAccess& analysis, const std::string& file, const std::atomic<bool>& cancel,
                  const Sender<SaveMessage>& sender, const RepaintHandle& repaint,
                  const FileOps& ops = system_file_ops());

}  // namespace tarnwick
