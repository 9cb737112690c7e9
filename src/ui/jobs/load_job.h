// The loading of an index file: its record and its thread body.
#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "base/result.h"
#include "base/winutil.h"
#include "engine/model.h"
#include "ui/jobs/channel.h"
#include "ui/jobs/file_job.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// The loading of an index file: the tree read, or why the file could not be
// read ("{path}:\n{error}").
using LoadMessage = Result<Tree, std::string>;
class LoadJob final : public FileJob<LoadMessage> {
 public:
  static constexpr JobKind kKind = JobKind::Load;
  LoadJob(JobHandle<LoadMessage> handle, std::string file) : FileJob(kKind, std::move(handle), std::move(file)) {}
  // The loaded analysis replaces the open one in one step, or the notice of
  // a file that could not be read; one that arrives while a move to the
  // trash runs is refused ("Aguarde").
  bool step(AppState& state, Toolkit& toolkit) override;
};

// The load thread's body: reads `file`, sends the tree or the failure and
// asks for a repaint. A cancel raised before the end sends nothing.
void run_load_job(const std::string& file, const std::atomic<bool>& cancel, const Sender<LoadMessage>& sender,
                  const RepaintHandle& repaint);

// A saved analysis read on a job's thread, or why it could not be read
// ("{path}:\n{error}"). Memory running out (or any other exception) is the
// file's failure too: nothing may escape the thread.
LoadMessage read_saved_analysis(const std::string& file, const std::atomic<bool>& cancel);

// Why `file` could not be read, as the notice says it.
std::string unreadable_index_text(const std::string& file, const IoError& error);

}  // namespace tarnwick
