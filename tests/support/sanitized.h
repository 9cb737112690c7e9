// Whether the tests run under a sanitizer. Every memory access is checked
// there and a test with much data takes many times longer, so such tests
// take smaller data in those builds: enough to reach the same paths (several
// blocks, several threads, the limits), while the optimised build keeps the
// full size.
#pragma once

namespace tarnwick::testing {

#ifdef TARNWICK_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace tarnwick::testing
