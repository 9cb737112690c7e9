// The desktop's session bus as GIO shares it within the process.
//
// GIO gives every part of a process one connection to the session bus: the
// launching of applications takes it, and on a desktop with GVfs so do the
// file operations (the trash) and the file chooser. By GIO's default that
// connection ends the process as soon as the bus goes away, which a
// restarted session bus would do to a window holding an analysis.
#pragma once

namespace tarnwick {

// Call before anything that may take the shared connection (a hand-over, a
// move to the trash, the file chooser); cheap once done. Makes the shared
// connection one whose loss ends nothing, and keeps it. After a loss it lets
// go of the closed connection, so that the next hand-over connects afresh;
// when something else still holds the closed one, that hand-over fails with
// its own notice instead. Without a session bus address it does nothing
// (GIO would then start no bus for it either). Any thread; never fails.
void prepare_session_bus();

}  // namespace tarnwick
