// PNG images in and out of memory, as 8-bit RGBA.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "ui/shell/shell.h"

namespace tarnwick {

// Any PNG, converted to 8-bit RGBA. Fails with the decoder's message.
Result<RgbaImage, std::string> decode_png(std::span<const uint8_t> bytes);

// The image as an 8-bit RGBA PNG with the encoder's default compression.
// The pixel buffer must hold exactly width × height × 4 bytes.
Result<std::string, std::string> encode_png(const RgbaImage& image);

}  // namespace tarnwick
