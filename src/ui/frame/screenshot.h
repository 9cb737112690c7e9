// Screenshot runs: draw the window as usual, wait until it shows something
// worth keeping, capture it once, write it as PNG and close.
//
// The capture is asked at the 120th frame; while the start-up scan runs the
// count is held at 60 or below, for at most 30 seconds after start, so a
// quick scan is captured finished and a slow one still running.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "ui/shell/repaint.h"
#include "ui/shell/shell.h"

namespace tarnwick {

struct AppState;
struct ScreenshotSlot;

// The screenshot step of a frame; only while `screenshot_path` is present.
// Writes the file once the image has arrived, then closes the window; a
// failure writes "não foi possível salvar a captura: {}" on standard error
// and closes with exit status 1.
void screenshot_step(AppState& state, Toolkit& toolkit);

// The capture callback: puts the image (or the reason there is none) in the
// slot and asks for the frame that writes it. Any thread.
void store_screenshot_image(ScreenshotSlot& slot, const RepaintHandle& repaint, Result<RgbaImage, std::string> image);

// Writes the image to `path` as PNG, replacing an existing file only once
// the whole image is written. The format comes from the extension, compared
// without regard to case; only PNG is written.
Result<Ok, std::string> write_screenshot(const std::string& path, const RgbaImage& image);

}  // namespace tarnwick
