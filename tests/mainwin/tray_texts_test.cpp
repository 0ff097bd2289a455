// The notification-area icon's texts and timing: the summary of running
// downloads, the submenu's file names, and the wait for the notification
// area after a start with the desktop session.
#include <gtest/gtest.h>

#include "app/action_support.hpp"
#include "app/core/desktop/session_wait.hpp"
#include "app/core/desktop/tray_summary.hpp"
#include "platform/status_notifier.hpp"

namespace tov {
namespace {

using namespace std::chrono_literals;

// An empty `running_speed` leaves the item without a task, which is how these tests express "not
// running". A speed of 0.0 still attaches a FakeTask, so a stalled download and a stopped one stay
// distinct.
model::Item item(std::uint64_t id, std::string name, std::optional<double> running_speed) {
  model::Item i;
  i.id = id;
  i.file_name = std::move(name);
  if (running_speed) {
    i.runtime.task = std::make_shared<app::test::FakeTask>();
    i.runtime.speed = *running_speed;
  }
  return i;
}

TEST(TrayTooltip, SumsUpTheRunningDownloadsInListOrder) {
  struct Case {
    const char* name;
    std::vector<model::Item> items;
    std::optional<std::string> text;
  };
  // Speeds go in as bytes per second and come out in steps of 1024: 2.0 * 1024 * 1024 reads as
  // 2.000 MB/sec. In the last case 100 + 200 + 212 gives 512 KB/sec, and the stopped item adds
  // nothing to the count of 3.
  const Case cases[] = {
      {"nothing in the list", {}, std::nullopt},
      {"nothing running", {item(1, "a", std::nullopt), item(2, "b", std::nullopt)}, std::nullopt},
      {"one at 2 MiB/s", {item(1, "a", 2.0 * 1024 * 1024)}, "1 downloading, 2.000 MB/sec"},
      {"three adding up to 512 KiB/s",
       {item(1, "a", 100.0 * 1024), item(2, "b", 200.0 * 1024), item(3, "stopped", std::nullopt),
        item(4, "c", 212.0 * 1024)},
       "3 downloading, 512.000 KB/sec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tray::tooltip_text(c.items), c.text);
  }
  // A running download that sends nothing yet still counts.
  const auto stalled = tray::tooltip_text({item(1, "a", 0.0)});
  // Must be an ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(stalled);
  EXPECT_TRUE(stalled->starts_with("1 downloading, ")) << *stalled;
}

TEST(TrayTooltip, TheSubmenuListsRunningDownloadsOnly) {
  // The ids are deliberately not in ascending order among the running items' neighbours (3, 1, 9),
  // and the item at speed 0.0 has to appear, since having a task decides, not the speed.
  const std::vector<model::Item> items{item(3, "first.iso", 10.0), item(1, "idle.zip", std::nullopt),
                                       item(9, "second.mkv", 0.0)};
  const std::vector<std::pair<std::uint64_t, std::string>> expected{{3, "first.iso"}, {9, "second.mkv"}};
  EXPECT_EQ(tray::running_downloads(items), expected);
}

TEST(TrayEntryText, CutsLongNamesAndDoublesAmpersands) {
  const std::string forty_eight(48, 'n');
  // Each letter takes two bytes in UTF-8, so the 48 letters fill 96 bytes and a limit counted in
  // bytes would cut them.
  std::string accents;
  for (int i = 0; i < 48; ++i)
    accents += "\u00e9";
  struct Case {
    std::string name;
    std::string text;
  };
  // The ellipsis comes on top of the 48 characters kept, so a cut name shows 49. Names of exactly
  // 48 stay whole.
  const Case cases[] = {
      {forty_eight, forty_eight},
      {forty_eight + "x", forty_eight + "\u2026"},
      {"Tom & Jerry.mkv", "Tom && Jerry.mkv"},
      {"&&", "&&&&"},
      // Characters, not bytes: 48 two-byte letters fit, the 49th is cut.
      {accents + "\u00e9", accents + "\u2026"},
      {accents, accents},
      // An ampersand past the cut is gone with the rest.
      {forty_eight + "&", forty_eight + "\u2026"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tray::download_entry_text(c.name), c.text);
  }
}

// In a dbusmenu label the underscore marks the access key, so a literal one is doubled, while "&&"
// shrinks to a single "&". An ampersand with nothing after it marks no key and stays.
TEST(TrayEntryText, DbusmenuShowsTheMenuTextAsWritten) {
  struct Case {
    const char* text;
    const char* label;
  };
  const Case cases[] = {
      {"Tom && Jerry", "Tom & Jerry"},
      {"&Options", "_Options"},
      {"snake_case.txt", "snake__case.txt"},
      {"trailing &", "trailing &"},
      {"Open Kestrun Download Manager", "Open Kestrun Download Manager"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::dbusmenu_label(c.text), c.label) << c.text;
}

// Time is simulated by adding offsets to `start_`, so no test sleeps. `wait_` carries its state
// from one step to the next.
class SessionWaitTest : public testing::Test {
protected:
  using Clock = app::SessionWait::Clock;
  // Looks once a second of `seconds`, from the start; the first outcome
  // that ends the wait and when.
  std::pair<app::SessionWaitStep, int> run(int seconds, const std::function<bool(int)>& has_icon,
                                           const std::function<bool(int)>& visible) {
    for (int s = 0; s <= seconds; ++s) {
      // Visibility is passed as a callable so that the step can skip the query; `has_icon` is
      // evaluated on every pass.
      const auto step = app::session_wait_step(wait_, start_ + std::chrono::seconds(s), has_icon(s),
                                               [&] { return visible(s); });
      if (step.outcome != app::SessionWaitOutcome::waiting)
        return {step, s};
    }
    // A second of -1 means the wait was still going after the last look.
    return {{}, -1};
  }
  // Declared before `wait_`, whose initializer reads it.
  Clock::time_point start_ = Clock::now();
  app::SessionWait wait_{.started = start_, .icon_since = {}, .last_check = {}};
};

TEST_F(SessionWaitTest, AnIconSeenAfterFiveSecondsEndsTheWaitHidden) {
  const auto [step, at] = run(
      60, [](int) { return true; }, [](int s) { return s >= 5; });
  EXPECT_EQ(step.outcome, app::SessionWaitOutcome::in_tray);
  EXPECT_EQ(at, 5);
  EXPECT_EQ(step.since_start, 5000ms);
  EXPECT_FALSE(wait_.started);
}

TEST_F(SessionWaitTest, WithoutATrayItGivesUpThirtySecondsAfterTheStart) {
  // Visibility reports true throughout, yet without an icon it must not end the wait.
  const auto [step, at] = run(
      60, [](int) { return false; }, [](int) { return true; });
  EXPECT_EQ(step.outcome, app::SessionWaitOutcome::gave_up);
  EXPECT_EQ(at, 30);
  EXPECT_EQ(step.since_start, 30000ms);
}

TEST_F(SessionWaitTest, AnIconNeverShownCountsFromItsCreation) {
  const auto [step, at] = run(
      90, [](int s) { return s >= 10; }, [](int) { return false; });
  EXPECT_EQ(step.outcome, app::SessionWaitOutcome::gave_up);
  // The icon appears at second 10 and gets its own 30 seconds, hence 40 rather than 30.
  EXPECT_EQ(at, 40);
}

TEST_F(SessionWaitTest, LooksAtMostOnceASecondAndNotAfterTheWaitEnded) {
  int asked = 0;
  const auto look = [&](Clock::duration at) {
    return app::session_wait_step(wait_, start_ + at, true, [&] {
      ++asked;
      return false;
    });
  };
  look(0ms);
  look(400ms);
  look(999ms);
  // The looks at 400 and 999 ms fall within a second of the first; the one at exactly 1000 ms is
  // due again.
  EXPECT_EQ(asked, 1);
  look(1000ms);
  EXPECT_EQ(asked, 2);
  wait_.started.reset(); // the window was shown from the tray
  // With `started` empty the step reports `waiting` even at 60 s, so that outcome also covers a
  // wait that is over.
  EXPECT_EQ(look(60s).outcome, app::SessionWaitOutcome::waiting);
  EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace tov
