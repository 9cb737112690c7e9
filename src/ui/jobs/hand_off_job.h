// An item opened or shown by the desktop, on a thread of its own.
#pragma once

#include <string>
#include <utility>

#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// An item being opened or shown by the desktop on a thread of its own: the
// desktop may take seconds to answer (a file manager starting, a network
// mount that stopped answering while its type is read). The thread sends
// the failure's text, or nothing, and ends.
class DesktopHandOff final : public ChannelJob<std::string> {
 public:
  static constexpr JobKind kKind = JobKind::HandOff;
  DesktopHandOff(JobHandle<std::string> handle, std::string title)
      : ChannelJob(kKind, std::move(handle)), title(std::move(title)) {}
  // A failure raises its message box; the hand-off is over once its thread ended.
  bool step(AppState& state, Toolkit& toolkit) override;

  std::string title;  // of the message box a failure raises
};

}  // namespace tarnwick
