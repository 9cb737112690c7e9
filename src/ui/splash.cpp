#include "splash.h"

namespace tarnwick {

void close_splash(SplashHandle& splash) {
  splash.open = false;
  splash.window = 0;
  if (splash.thread.joinable()) splash.thread.join();
}

}  // namespace tarnwick
