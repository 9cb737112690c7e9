#include "invariant.h"

#include <cstdio>
#include <cstdlib>

namespace tarnwick {

void invariant_failed(const char* message, const char* file, unsigned line) {
  std::fprintf(stderr, "tarnwick: invariant violated: %s (%s:%u)\n", message, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tarnwick
