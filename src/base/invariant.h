// Internal invariants that stay checked in release builds.
//
// A broken invariant (a node id out of range, a broken lock rule) is a bug in
// this program, never a user error: it ends the process with a message on
// standard error instead of letting a corrupted analysis go on.
#pragma once

namespace tarnwick {

[[noreturn]] void invariant_failed(const char* message, const char* file, unsigned line);

// The caller's place comes from the compiler built-ins that GCC and Clang
// share: Clang 14 (the fuzz build's compiler) cannot give libstdc++ what
// std::source_location needs.
inline void invariant(bool condition, const char* message, const char* file = __builtin_FILE(),
                      unsigned line = __builtin_LINE()) {
  if (!condition) [[unlikely]]
    invariant_failed(message, file, line);
}

}  // namespace tarnwick
