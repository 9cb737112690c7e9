#include "base/invariant.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarnwick {

void invariant_failed(const char* message, const char* file, unsigned line) {
  // Straight to the descriptor, not through the stderr stream: an export
  // may have swapped that stream for a silent one meanwhile.
  char text[1024];
  const int length =
      std::snprintf(text, sizeof text, "tarnwick: invariant violated: %s (%s:%u)\n", message, file, line);
  if (length > 0) {
    const size_t size = std::min(static_cast<size_t>(length), sizeof text - 1);
    if (::write(STDERR_FILENO, text, size) < 0) {
      // Nothing more can be said.
    }
  }
  std::abort();
}

}  // namespace tarnwick
