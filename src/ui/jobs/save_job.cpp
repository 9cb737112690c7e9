/*
 * Saves the open analysis to an index file on a worker thread and reports how it went on the GUI
 * thread. run_save_job sends one SaveMessage, a failure included; SaveJob::step turns it into a
 * message box, and unwritten_file gives the file when no successful outcome has arrived.
 */
#include "ui/jobs/save_job.h"

#include <optional>
#include <utility>

#include "engine/index.h"
#include "ui/commands/commands_files.h"
#include "ui/state/app_state.h"

namespace tarnwick {

void run_save_job(TreeAccess& analysis, const std::string& file, const std::atomic<bool>& cancel,
                  const Sender<SaveMessage>& sender, const RepaintHandle& repaint, const FileOps& ops) {
  // This ENOMEM failure is the one sent when encoding or writing throws, since the catch leaves it
  // unchanged.
  SaveMessage written = Failure{IoError::os(ENOMEM)};
  try {
    Result<std::string, IoError> bytes = analysis.read([&](const Tree& tree) { return encode_index(tree, &cancel); });
    // The tree is let go once encoded: the write needs only the bytes.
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

bool SaveJob::step(AppState& state, Toolkit&) {
  bool over = false;
  auto saved = take_delivered(*this, over);
  if (!saved) {
    // Ended without a word: whatever stopped it, the file was not written.
    if (over && !thread().cancelled()) show_message(state, "Não foi possível salvar", failed_on(file, kCutShortText));
    return !over;
  }
  if (saved->message)
    show_message(state, "Análise salva", saved_in(file));
  else
    show_message(state, "Não foi possível salvar", failed_on(file, io_error_description(saved->message.error())));
  return false;
}

std::string SaveJob::unwritten_file() {
  const std::optional<SaveMessage> saved = receiver.try_receive();
  // An empty string when a successful outcome was waiting; the file's name when none arrived or it
  // held a failure.
  return saved && *saved ? std::string() : file;
}

}  // namespace tarnwick
