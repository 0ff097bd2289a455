// The time since the user's last input, read from a private X server as the
// window program reads it for the shared speed limit: it grows while nobody
// touches the keyboard or the pointer, and starts again from nothing at a
// key press or a pointer move sent through XTEST.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/last_input.hpp"
#include "support/env_guard.hpp"
#include "support/xvfb.hpp"

namespace tov::platform {
namespace {

using namespace std::chrono_literals;

TEST(LastInput, GrowsWhileIdleAndRestartsAtInput) {
  tov::test::Xvfb xvfb;
  ASSERT_TRUE(xvfb.display());
  tov::test::EnvGuard display("DISPLAY", *xvfb.display());
  auto input = LastInput::open();
  ASSERT_TRUE(input) << input.error();

  struct Case {
    const char* what;
    const char* first; // the input the idle time is counted from
    const char* again;
  };
  for (const Case& step : {Case{"a key", "key shift", "key ctrl"},
                           Case{"a pointer move", "mousemove 200 300", "mousemove 400 100"}}) {
    SCOPED_TRACE(step.what);
    xvfb.xdotool(step.first);
    std::this_thread::sleep_for(600ms);
    const auto before = (*input)->idle_ms();
    ASSERT_TRUE(before);
    EXPECT_GE(*before, 500U);
    xvfb.xdotool(step.again);
    const auto after = (*input)->idle_ms();
    ASSERT_TRUE(after);
    EXPECT_LT(*after, *before);
    EXPECT_LT(*after, 400U);
  }
}

TEST(LastInput, NoDisplayIsAnError) {
  tov::test::EnvGuard display("DISPLAY", std::string(":99999"));
  auto input = LastInput::open();
  ASSERT_FALSE(input);
  EXPECT_EQ(input.error(), "the display could not be opened");
}

} // namespace
} // namespace tov::platform
