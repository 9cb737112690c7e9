/*
 * Sizes the splash window by DPI and shuts its thread down.
 */
#include "ui/shell/splash.h"

namespace tarnwick {

SplashSize splash_size(int dpi) {
  if (dpi <= 96) return {420, 190};
  // Above 96 DPI both sides scale, so 144 DPI gives 630 × 285.
  return {dpi * 420 / 96, dpi * 190 / 96};
}

void close_splash(SplashHandle& splash) {
  if (splash.stop) splash.stop->store(true);
  splash.open = false;
  splash.window = 0;
  if (splash.thread.joinable()) splash.thread.join();
}

}  // namespace tarnwick
