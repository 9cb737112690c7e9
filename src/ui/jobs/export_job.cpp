/*
 * Turns what an export job sent into a notice on the window's thread. ExportJob::step polls the
 * receiver: a success picks its notice by the job's ending, a failure shows its text under
 * export_failure_title, and a job that ended silently without being cancelled reports the
 * cut-short text. unwritten_file consumes any waiting message to tell which file, if any, was left
 * unwritten.
 */
#include "ui/jobs/export_job.h"

#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "ui/commands/commands_files.h"
#include "ui/state/app_state.h"

namespace tarnwick {

const char* export_failure_title(ExportEnding ending) {
  switch (ending) {
    case ExportEnding::OpenPrintablePage:
      return "Não foi possível imprimir";
    case ExportEnding::OpenEmailDraft:
      return "Não foi possível criar o e-mail";
    case ExportEnding::Notice:
      break;
  }
  // Notice, and any value outside the listed ones, gets the generic export title.
  return "Falha ao exportar";
}

namespace {

// The page's own script opens the browser's print dialog.
void printable_page_notice(AppState& state, const HandedFile& page) {
  // A page that a browser opened needs no notice.
  if (page.opened) return;
  std::string text =
      "A página de impressão foi salva, mas nenhum navegador a abriu. Abra-a num navegador para "
      "imprimir:\n";
  show_message_owned_text(state, "Não foi possível imprimir", text + display_text(page.path));
}

void email_draft_notice(AppState& state, const HandedFile& draft) {
  // Unlike the printable page, an opened draft still gets a notice naming where it was saved.
  if (!draft.opened) {
    std::string text =
        "O rascunho foi salvo, mas nenhum programa de e-mail o abriu. Abra este arquivo no seu "
        "programa de e-mail:\n";
    show_message_owned_text(state, "Rascunho criado", text + display_text(draft.path));
    return;
  }
  show_message(state, "Rascunho criado",
               "O rascunho foi aberto no programa associado a arquivos de e-mail (.eml). Revise e envie por lá.\n" +
                   saved_in(draft.path));
}

}  // namespace

bool ExportJob::step(AppState& state, Toolkit&) {
  std::optional<ExportMessage> message = receiver.try_receive();
  if (!message) {
    // The job still runs: keep polling.
    if (!receiver.disconnected()) return true;
    // Ended without a word: whatever stopped it, the file was not written.
    if (!thread().cancelled())
      show_message(state, export_failure_title(ending),
                   path.empty() ? std::string(kCutShortText) : failed_on(path, kCutShortText));
    return false;
  }
  // A failed Result carries the full error text, which is moved into the notice.
  if (!*message) {
    show_message_owned_text(state, export_failure_title(ending), std::move(message->error()));
    return false;
  }
  switch (ending) {
    case ExportEnding::Notice:
      show_message(state, "Exportação concluída", saved_in(path));
      break;
    case ExportEnding::OpenPrintablePage:
      printable_page_notice(state, *written);
      break;
    case ExportEnding::OpenEmailDraft:
      email_draft_notice(state, *written);
      break;
  }
  return false;
}

// Takes the message off the channel, so step can no longer see it afterwards.
std::string ExportJob::unwritten_file() {
  const std::optional<ExportMessage> message = receiver.try_receive();
  // A success message gives an empty string; no message yet, or a failure, gives the job's path,
  // which may itself be empty.
  return message && *message ? std::string() : path;
}

}  // namespace tarnwick
