/*
 * Reads a path list the user chose on a worker thread and, back on the GUI thread, turns it into a
 * new analysis or a message. read_path_list_file produces one PathListMessage: a size or read
 * failure, or the parsed list. PathListJob::step reports a failure, refuses a list with no
 * folders, or starts the analysis of the folders taken and then lists the lines left out.
 */
#include "ui/jobs/path_list_job.h"

#include <optional>
#include <utility>

#include "base/winutil.h"
#include "desktop/fs.h"
#include "ui/commands/commands_files.h"
#include "ui/state/analysis.h"
#include "ui/state/app_state.h"

namespace tarnwick {

PathListMessage read_path_list_file(const std::string& path, const std::atomic<bool>& cancel) {
  // Read no further than one byte past the limit.
  auto bytes = read_whole_file(path, kPathListLimit);
  // InvalidData from the size-limited read means the file passed kPathListLimit; any other error
  // is reported with its system description.
  if (!bytes && bytes.error().kind == IoError::Kind::InvalidData)
    return Failure{PathListFailure{"Arquivo grande demais", "A lista de caminhos deve ter no máximo 1 MB."}};
  if (!bytes) return Failure{PathListFailure{"Não foi possível ler", failed_on(path, io_error_description(bytes.error()))}};
  return read_path_list(*bytes, &cancel);
}

bool PathListJob::step(AppState& state, Toolkit& toolkit) {
  std::optional<PathListMessage> message = receiver.try_receive();
  // With no message yet, the job goes on while the sender lives; a disconnect without a message
  // ends it with no message box.
  if (!message) return !receiver.disconnected();
  if (!*message) {
    show_message_owned_text(state, message->error().title, std::move(message->error().text));
    return false;
  }
  PathList& list = **message;
  std::string left_out = path_list_left_out_text(list);
  if (list.folders.empty()) {
    std::string text = "O arquivo precisa ter um caminho completo de pasta existente em cada linha.";
    if (!left_out.empty()) text += "\n" + left_out;
    show_message_owned_text(state, "Nenhum caminho válido", std::move(text));
    return false;
  }
  // The tree before the call, compared afterwards to learn whether start_analysis put a new
  // analysis in place.
  const SharedTree before = state.analysis ? state.analysis->tree : nullptr;
  start_analysis(state, toolkit.repaint, std::move(list.folders));
  // Said once the analysis of the rest is under way (a refusal speaks for
  // itself).
  const bool started = state.analysis && state.analysis->tree != before;
  if (started && !left_out.empty())
    show_message_owned_text(state, "Alguns caminhos ficaram de fora", std::move(left_out));
  return false;
}

}  // namespace tarnwick
