// Show requests: name and detail, the Options pages, the hand-over to the
// window layer through its queue, the answer on whether a name is known,
// and the crash tests' guard.

#include "app/core/requests/show_window.hpp"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "app/core/app/ui_command.hpp"
#include "app/core/app/window_requests.hpp"
#include "app/core/requests/requests.hpp"
#include "app_support.hpp"
#include "ipc/envelope.hpp"
#include "support/env_guard.hpp"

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

class ShowWindowTest : public AppTest {
protected:
  // The show names and the command windows the window layer was asked for.
  static std::vector<ShowRequest> names(App& app) {
    std::vector<ShowRequest> names;
    for (WindowRequest& request : app.window_requests.take())
      if (auto* named = std::get_if<NamedWindow>(&request))
        names.push_back(std::move(named->request));
    return names;
  }
};

TEST_F(ShowWindowTest, WindowNamesGoToTheWindowAndCrashTestsNeedTheirSwitch) {
  auto app = make();
  app->window_requests.set_window(true);
  {
    std::optional<tov::test::EnvGuard> crash_test(std::in_place, "TOV_CRASH_TEST", nullptr);
    show_by_name(*app, "options:logins");
    show_by_name(*app, "crash-test:abort"); // without the switch: nothing at all
    crash_test.emplace("TOV_CRASH_TEST", "yes");
    show_by_name(*app, "crash-test:abort"); // only exactly "1" counts
    crash_test.emplace("TOV_CRASH_TEST", "1");
    show_by_name(*app, "crash-test:unknown-kind"); // only logs
  }
  EXPECT_EQ(names(*app), (std::vector<ShowRequest>{{"options", "logins"}}));
}

TEST_F(ShowWindowTest, CommandNamesRunTheirCommandAndDownloadNamesNeedADownload) {
  auto app = make();
  app->window_requests.set_window(true);
  // On an empty list "delete" does nothing at all.
  EXPECT_TRUE(show_by_name(*app, "delete"));
  EXPECT_FALSE(pending<RemoveRequest>(app->asks));
  for (const char* name : {"about", "find", "language"})
    EXPECT_TRUE(show_by_name(*app, name)) << name;
  std::vector<UiCommand> to_window;
  bool find = false;
  bool language = false;
  for (WindowRequest& request : app->window_requests.take()) {
    if (auto* asked = std::get_if<CommandWindow>(&request))
      to_window.push_back(asked->command);
    find = find || std::holds_alternative<FindWindow>(request);
    language = language || std::holds_alternative<LanguageWindow>(request);
  }
  EXPECT_EQ(to_window, (std::vector<UiCommand>{app::command::About{}}));
  EXPECT_TRUE(find);
  EXPECT_TRUE(language);
  // "delete" asks to remove the first download, as a click on its row would,
  // whatever is selected.
  app->items.push_back(plain_item(4));
  app->items.push_back(plain_item(5));
  app->selection.ids = {5};
  show_by_name(*app, "delete");
  ASSERT_TRUE(pending<RemoveRequest>(app->asks));
  EXPECT_EQ(pending<RemoveRequest>(app->asks)->name, "f4");
  EXPECT_TRUE(app->window_requests.empty()) << "a command's name is not the window layer's to carry out";
}

// Whether a name is known is the model's answer, the same with and without
// a window for the names of commands; the window layer's own names are
// known only while it takes requests.
TEST_F(ShowWindowTest, TheChannelHearsWhetherANameIsKnown) {
  struct Case {
    const char* show;
    bool with_window;
    bool without_window;
  } cases[] = {
      {"no-such-window", false, false}, {"", false, false},     {"menu:2:theme", true, false},
      {"renderer-lost", true, false},   {"about", true, true},  {"progress:limit", true, true},
      {"category:nothing", true, true}, {"Menu", false, false}, {"options:logins", true, true},
  };
  for (const Case& c : cases) {
    for (const bool window : {true, false}) {
      auto app = make();
      app->window_requests.set_window(window);
      EXPECT_EQ(show_by_name(*app, c.show), window ? c.with_window : c.without_window)
          << c.show << (window ? " with" : " without") << " a window";
      if (!window) {
        EXPECT_TRUE(app->window_requests.empty()) << "nothing waits for a window that never comes";
      }
    }
  }
}

// The channel's answer to a show request names the refusal, and says why
// there is no window where there is none.
TEST_F(ShowWindowTest, AChannelShowOfAnUnknownNameIsRefused) {
  for (const bool window : {true, false}) {
    auto app = make();
    app->window_requests.set_window(window);
    ipc::Envelope request;
    request.show = "no-such-window";
    const std::string answer = handle_envelope(*app, request);
    EXPECT_NE(answer.find(R"("code":"unknown-window")"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("runs without a window") == std::string::npos, window) << answer;
    EXPECT_TRUE(names(*app).empty());
    request.show = "menu:1";
    EXPECT_EQ(handle_envelope(*app, request) == "ok", window);
    const std::vector<ShowRequest> carried_out =
        window ? std::vector<ShowRequest>{{"menu", "1"}} : std::vector<ShowRequest>{};
    EXPECT_EQ(names(*app), carried_out);
  }
}

TEST_F(ShowWindowTest, PanicTestEndsTheProgramWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto app = make();
  EXPECT_DEATH(
      {
        ::setenv("TOV_CRASH_TEST", "1", 1);
        show_by_name(*app, "crash-test:panic");
      },
      "crash test: a panic on purpose");
}

} // namespace
} // namespace tov::app::test
