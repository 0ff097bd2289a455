// Show requests: name and detail, the Options pages, the hand-over to the
// window, and the crash tests' guard.

#include "app/core/requests/show_window.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/core/app/ui_command.hpp"
#include "app_support.hpp"

namespace tov::app::test {
namespace {

TEST(ShowRequest, SplitsAtTheFirstColon) {
  EXPECT_EQ(split_show("menu:2:theme"), (ShowRequest{"menu", "2:theme"}));
  EXPECT_EQ(split_show("about"), (ShowRequest{"about", ""}));
  EXPECT_EQ(split_show("options:"), (ShowRequest{"options", ""}));
}

TEST(ShowRequest, OptionsPages) {
  struct Case {
    const char* detail;
    int page;
  } cases[] = {{"types", 1},   {"saveto", 2},   {"downloads", 3}, {"connection", 4}, {"proxy", 5},
               {"logins", 6},  {"accounts", 7}, {"sounds", 8},    {"regional", 9},   {"archives", 10},
               {"remote", 11}, {"pair", 11},    {"general", 0},   {"panels", 0},     {"LOGINS", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(options_page(c.detail), c.page) << c.detail;
}

class ShowWindowTest : public AppTest {};

TEST_F(ShowWindowTest, WindowNamesGoToTheWindowAndCrashTestsNeedTheirSwitch) {
  auto app = make();
  std::vector<ShowRequest> shown;
  app->show_window_hook = [&](ShowRequest request) {
    shown.push_back(std::move(request));
    return true;
  };
  ::unsetenv("TOV_CRASH_TEST");
  show_window_hook(*app, "options:logins");
  show_window_hook(*app, "crash-test:abort"); // without the switch: nothing at all
  ::setenv("TOV_CRASH_TEST", "yes", 1);
  show_window_hook(*app, "crash-test:abort"); // only exactly "1" counts
  ::setenv("TOV_CRASH_TEST", "1", 1);
  show_window_hook(*app, "crash-test:unknown-kind"); // only logs
  ::unsetenv("TOV_CRASH_TEST");
  EXPECT_EQ(shown, (std::vector<ShowRequest>{{"options", "logins"}}));
}

TEST_F(ShowWindowTest, CommandNamesRunTheirCommandAndDownloadNamesNeedADownload) {
  auto app = make();
  std::vector<ShowRequest> shown;
  app->show_window_hook = [&](ShowRequest request) {
    shown.push_back(std::move(request));
    return true;
  };
  // On an empty list "delete" does nothing at all.
  show_window_hook(*app, "delete");
  EXPECT_FALSE(pending<RemoveRequest>(app->asks));
  std::vector<UiCommand> to_window;
  app->hooks.window_command = [&](App&, const UiCommand& c) { to_window.push_back(c); };
  for (const char* name : {"about", "find", "language"})
    show_window_hook(*app, name);
  EXPECT_EQ(to_window, (std::vector<UiCommand>{app::command::About{}}));
  EXPECT_TRUE(app->find_window);
  EXPECT_TRUE(app->language_picker);
  // "delete" asks to remove the first download, as a click on its row would,
  // whatever is selected.
  app->items.push_back(plain_item(4));
  app->items.push_back(plain_item(5));
  app->selection.ids = {5};
  show_window_hook(*app, "delete");
  ASSERT_TRUE(pending<RemoveRequest>(app->asks));
  EXPECT_EQ(pending<RemoveRequest>(app->asks)->name, "f4");
  // The window still hears of each, to bring its window forward.
  EXPECT_EQ(shown.size(), 5u);
}

TEST_F(ShowWindowTest, PanicTestEndsTheProgramWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto app = make();
  EXPECT_DEATH(
      {
        ::setenv("TOV_CRASH_TEST", "1", 1);
        show_window_hook(*app, "crash-test:panic");
      },
      "crash test: a panic on purpose");
}

} // namespace
} // namespace tov::app::test
