#include "ui/jobs/save_job.h"

#include <utility>

#include "engine/index.h"

namespace tarnwick {

void run_save_job(TreeAccess& analysis, const std::string& file, const std::atomic<bool>& cancel,
                  const Sender<SaveMessage>& sender, const RepaintHandle& repaint, const FileOps& ops) {
  SaveMessage written = Failure{IoError::os(ENOMEM)};
  try {
    Result<std::string, IoError> bytes = analysis.read([&](const Tree& tree) { return encode_index(tree, &cancel); });
    analysis.let_go();
    if (!bytes)
      written = Failure{std::move(bytes.error())};
    else
      written = write_index_bytes(*bytes, file, ops, &cancel);
  } catch (...) {
  }
  sender.send(std::move(written));
  repaint.request();
}

}  // namespace tarnwick
