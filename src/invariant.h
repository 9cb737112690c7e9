// Internal invariants that stay checked in release builds.
//
// A broken invariant (a node id out of range, a broken lock rule) is a bug in
// this program, never a user error: it ends the process with a message on
// standard error instead of letting a corrupted analysis go on.
#pragma once

#include <source_location>

namespace tarnwick {

[[noreturn]] void invariant_failed(const char* message, const std::source_location& where);

inline void invariant(bool condition, const char* message,
                      const std::source_location& where = std::source_location::current()) {
  if (!condition) [[unlikely]]
    invariant_failed(message, where);
}

}  // namespace tarnwick
