// The desktop's interface typefaces, as font files.
#pragma once

#include <optional>
#include <string>

namespace tarnwick {

struct SystemFontFiles {
  std::optional<std::string> regular;    // the default sans-serif face
  std::optional<std::string> bold;       // its bold face
  std::optional<std::string> monospace;  // the default monospace face
};

// The scalable fonts the desktop's font configuration picks; a face it
// cannot name is left empty.
SystemFontFiles system_font_files();

}  // namespace tarnwick
