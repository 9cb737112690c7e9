// The largest single block asked of operator new since the last reset, so a
// test can show that some work never reserves a large block. Linking this
// file replaces the global operator new of the whole test program.
#pragma once

#include <cstddef>

namespace tarnwick::testing {

void reset_largest_allocation();
size_t largest_allocation();

}  // namespace tarnwick::testing
