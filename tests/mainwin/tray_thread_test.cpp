// The tray icon is served from a thread of its own: when the system refuses
// it, the program runs on without an icon, as it does without a bus.
#include <gtest/gtest.h>

#include "app/core/app/app.hpp"
#include "app/shell/tray.hpp"
#include "base/thread.hpp"
#include "support/private_bus.hpp"

namespace tov::tray {
namespace {

TEST(TrayThread, ARefusedThreadLeavesTheProgramWithoutAnIcon) {
  test::SessionBus bus;
  if (bus.address().empty())
    GTEST_SKIP() << "dbus-daemon did not start";
  auto app = app::app_new({}).value();
  {
    // The icon's bus thread is unnamed.
    RefuseThreads refused("");
    std::optional<Tray> tray;
    EXPECT_NO_THROW(tray = create_tray(
                        *app, [] {}, bus.address()));
    EXPECT_FALSE(tray) << "no icon without its thread";
  }
  EXPECT_TRUE(create_tray(
      *app, [] {}, bus.address()))
      << "an icon once threads are given";
  app::app_teardown(std::move(app));
}

} // namespace
} // namespace tov::tray
