/*
 * Turns each failure text a desktop hand-off's thread sends into a message box under its title.
 */
#include "ui/jobs/hand_off_job.h"

#include <optional>

#include "ui/state/app_state.h"

namespace tarnwick {

bool DesktopHandOff::step(AppState& state, Toolkit&) {
  while (std::optional<std::string> text = receiver.try_receive())
    show_message_owned_text(state, title, std::move(*text));
  // False once the thread has let go of its channel; the registry then drops this record.
  return !receiver.disconnected();
}

}  // namespace tarnwick
