// Whether the notification-area icon is seen: the test switch, and the
// system's answer kept for a second.

#include "app/core/desktop/tray_visible.hpp"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "support/env_guard.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;

class TrayVisible : public testing::Test {
protected:
  // The switch as each test sets it; unset unless the test says.
  void set_switch(const char* value) { switch_.emplace("TOV_TEST_TRAY_VISIBLE", value); }

  // The callbacks capture the fixture and read has_icon, shows and asked when they are called, so
  // a test can change the answers after the watch is made. The watch must not outlive the fixture.
  TrayWatch watch_with_icon() {
    TrayWatch watch;
    watch.has_icon = [this] { return has_icon; };
    watch.system_shows = [this] {
      ++asked;
      return shows;
    };
    return watch;
  }
  bool has_icon = true;
  bool shows = false;
  int asked = 0;

private:
  std::optional<tov::test::EnvGuard> switch_{std::in_place, "TOV_TEST_TRAY_VISIBLE", nullptr};
};

TEST_F(TrayVisible, TheTestSwitchCountsOnlyAsOne) {
  struct Case {
    const char* value;
    bool visible;
  };
  for (const auto& c :
       std::vector<Case>{{"1", true}, {"0", false}, {"true", false}, {"", false}, {"11", false}}) {
    SCOPED_TRACE(c.value);
    set_switch(c.value);
    auto watch = watch_with_icon();
    // The system would say yes here, so the rows that expect false can pass only if the switch
    // overrules it.
    shows = true;
    EXPECT_EQ(tray_icon_visible(watch), c.visible);
    EXPECT_EQ(asked, 0) << "the switch answers without asking the system";
  }
}

TEST_F(TrayVisible, WithoutAnIconTheAnswerIsYes) {
  // The switch says no, so a yes must come from the missing icon: first a watch with no callbacks
  // set, then one whose has_icon answers false.
  set_switch("0");
  TrayWatch empty;
  EXPECT_TRUE(tray_icon_visible(empty));
  auto watch = watch_with_icon();
  has_icon = false;
  EXPECT_TRUE(tray_icon_visible(watch));
}

TEST_F(TrayVisible, TheSystemsAnswerIsKeptForAWholeSecond) {
  auto watch = watch_with_icon();
  // The times are passed in, so the test needs no sleep. At 999 ms the old yes still stands
  // although shows is now false; at exactly 1 s the system is asked again.
  const auto t0 = std::chrono::steady_clock::now();
  shows = true;
  EXPECT_TRUE(tray_icon_visible(watch, t0));
  shows = false;
  EXPECT_TRUE(tray_icon_visible(watch, t0 + 999ms));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(tray_icon_visible(watch, t0 + 1s));
  EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace tov::app
