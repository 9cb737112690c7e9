#include "ui/jobs/load_job.h"

#include <cerrno>
#include <utility>

#include "base/winutil.h"
#include "engine/index.h"

namespace tarnwick {

std::string unreadable_index_text(const std::string& file, const IoError& error) {
  return display_text(file) + ":\n" + io_error_description(error);
}

LoadMessage read_saved_analysis(const std::string& file, const std::atomic<bool>& cancel) {
  try {
    auto saved = read_index_file(file, &cancel);
    if (!saved) return Failure{unreadable_index_text(file, saved.error())};
    return std::move(*saved);
  } catch (...) {
    return Failure{unreadable_index_text(file, IoError::os(ENOMEM))};
  }
}

void run_load_job(const std::string& file, const std::atomic<bool>& cancel, const Sender<LoadMessage>& sender,
                  const RepaintHandle& repaint) {
  LoadMessage loaded = read_saved_analysis(file, cancel);
  if (cancel.load()) return;
  sender.send(std::move(loaded));
  repaint.request();
}

}  // namespace tarnwick
