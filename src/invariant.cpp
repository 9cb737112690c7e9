#include "invariant.h"

#include <cstdio>
#include <cstdlib>

namespace tarnwick {

void invariant_failed(const char* message, const std::source_location& where) {
  std::fprintf(stderr, "tarnwick: invariant violated: %s (%s:%u)\n", message, where.file_name(),
               static_cast<unsigned>(where.line()));
  std::fflush(stderr);
  std::abort();
}

}  // namespace tarnwick
