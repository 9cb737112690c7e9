/*
 * Converts PNG bytes to an RGBA image and back through libpng's simplified in-memory API,
 * returning libpng's own message as the failure.
 */
#include "ui/shell/png_codec.h"

#include <png.h>

namespace tarnwick {

Result<RgbaImage, std::string> decode_png(std::span<const uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return Failure{std::string(image.message)};
  // Set only after the header is read, so finish_read converts any source format to four 8-bit
  // channels.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  // Sized from the format above as width × height × 4, so a 10 × 2 image takes 80 bytes; the
  // stride of 0 below means packed rows.
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return Failure{std::move(message)};
  }
  return out;
}

Result<std::string, std::string> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
    return Failure{std::string("a imagem capturada não tem o tamanho que declara")};
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer this call only measures, putting the encoded length in size; the second
  // call fills a string that long.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
    return Failure{std::string(png.message)};
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr))
    return Failure{std::string(png.message)};
  bytes.resize(size);
  return bytes;
}

}  // namespace tarnwick
