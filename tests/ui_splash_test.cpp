// The start-up splash without a display: there is none, and a handle that
// holds nothing closes without effect. (The program's own "Error: " line
// without a display is checked in ui_program_test.cpp.)
#include <gtest/gtest.h>

#include <chrono>

#include "splash.h"
#include "support/scoped_env.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;

TEST(SplashWithoutDisplay, NoDisplayNoSplash) {
  ScopedEnv env;
  for (const std::optional<std::string>& value : {std::optional<std::string>{}, std::optional<std::string>{":4711"}}) {
    SCOPED_TRACE(value.value_or("(none)"));
    env.set("DISPLAY", value);
    EXPECT_FALSE(start_splash({.limit = 1s, .dpi = std::nullopt}));
  }
  SplashHandle empty;
  close_splash(empty);
  EXPECT_FALSE(empty.open);
}

}  // namespace
}  // namespace tarnwick
