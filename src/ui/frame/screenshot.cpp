#include "ui/frame/screenshot.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "desktop/atomic_file.h"
#include "ui/shell/png_codec.h"
#include "ui/state/app_state.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kCaptureFrame = 120;
constexpr uint32_t kHeldFrame = 60;
constexpr auto kLongestWait = 30s;

// Extensions of image formats other than PNG, upper case.
constexpr std::array<std::string_view, 20> kOtherImageFormats{
    "JPG", "JPEG", "JFIF", "GIF",  "BMP", "TIF", "TIFF", "WEBP", "ICO", "CUR",
    "TGA", "PNM",  "PPM",  "PGM", "PBM", "PAM", "AVIF", "QOI",  "EXR", "HDR",
};

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

Result<Ok, std::string> check_png_path(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
    return Failure{std::string("o nome do arquivo não tem a extensão de um formato de imagem")};
  const std::string extension = upper_ascii(name.substr(dot + 1));
  if (extension == "PNG") return Ok{};
  if (std::ranges::find(kOtherImageFormats, extension) != kOtherImageFormats.end())
    return Failure{"o formato " + extension + " não pode ser gravado; só PNG"};
  return Failure{"a extensão ." + std::string(name.substr(dot + 1)) + " não é de um formato de imagem"};
}

}  // namespace

Result<Ok, std::string> write_screenshot(const std::string& path, const RgbaImage& image) {
  if (auto checked = check_png_path(path); !checked) return checked;
  auto bytes = encode_png(image);
  if (!bytes) return Failure{std::move(bytes.error())};
  if (auto written = write_file_atomically(path, *bytes); !written) return Failure{io_error_description(written.error())};
  return Ok{};
}

void store_screenshot_image(ScreenshotSlot& slot, const RepaintHandle& repaint, Result<RgbaImage, std::string> image) {
  {
    std::lock_guard lock(slot.mutex);
    slot.image = std::move(image);
  }
  repaint.request();
}

void screenshot_step(AppState& state, Toolkit& toolkit) {
  toolkit.window.request_repaint(0ms);

  std::optional<Result<RgbaImage, std::string>> image;
  {
    std::lock_guard lock(state.screenshot_slot->mutex);
    image.swap(state.screenshot_slot->image);
  }
  if (image) {
    Result<Ok, std::string> written =
        image->ok() ? write_screenshot(*state.screenshot_path, image->value()) : Failure{image->error()};
    state.screenshot_path.reset();
    toolkit.window.close = true;
    if (!written) {
      std::fprintf(stderr, "não foi possível salvar a captura: %s\n", written.error().c_str());
      std::fflush(stderr);
      toolkit.window.exit_status = 1;
    }
    return;
  }

  if (state.screenshot_frames < UINT32_MAX) ++state.screenshot_frames;
  const auto now = std::chrono::steady_clock::now();
  if (is_scanning(state) && (now < state.created_at || now - state.created_at < kLongestWait)) {
    state.screenshot_frames = std::min(state.screenshot_frames, kHeldFrame);
    return;
  }
  if (state.screenshot_frames >= kCaptureFrame && !state.screenshot_requested) {
    state.screenshot_requested = true;
    toolkit.window.capture = [slot = state.screenshot_slot, repaint = toolkit.repaint](Result<RgbaImage, std::string> shot) {
      store_screenshot_image(*slot, repaint, std::move(shot));
    };
  }
}

}  // namespace tarnwick
