// The program's version as the help window and the splash show it.
#pragma once

namespace tarnwick {

inline constexpr const char* kProgramVersion = "0.1.3";

}  // namespace tarnwick
