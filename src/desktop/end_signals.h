// The program's end on SIGTERM, SIGHUP and SIGINT (a logout, a closed
// terminal, Ctrl+C): the temporary files still being written are removed,
// as the window's close removes them, so that no half-written file is left
// beside its target and every earlier file stays as it was; then the
// process ends by that same signal (its default action), so whoever waits
// for it sees which signal ended it (a shell reports 128 + the number).
//
// The signal handler only writes one byte to a pipe; a thread of its own
// reads it and does the rest. The end therefore comes promptly also while
// the window's thread is held (a native dialog, a write that blocks): the
// removal waits for no writer, only for the list's lock, which is held
// across one quick call at a time, and for no more than a second.
//
// Call once, from the program, after the list exists; the list is kept
// alive from then on. Child processes start with the default handling.
#pragma once

#include <memory>

namespace tarnwick {

class TemporaryFiles;

// False when the handlers could not be installed (the signals then end the
// program at once, as they would without this call).
bool end_on_termination_signals(std::shared_ptr<TemporaryFiles> temporaries);

}  // namespace tarnwick
