// The one road to a window: the model pushes a typed request, the window
// layer's opener table opens (or raises) the window; without a window
// layer nothing waits, and each request is answered or carried out as the
// program does without a window.

#include "app/core/app/window_requests.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/actions/start.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/requests/requests.hpp"
#include "app/dialogs/grabber/grabber.hpp"
#include "app/dialogs/progress/progress.hpp"
#include "app/dialogs/routine/show/open_dialogs.hpp"
#include "app/options/state.hpp"
#include "app/options/window.hpp"
#include "app_support.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {
namespace {

TEST(WindowRequests, WaitOnlyWhileAWindowLayerTakesThem) {
  WindowRequests requests;
  EXPECT_FALSE(requests.push(CommandWindow{command::About{}, std::nullopt})) << "no window layer yet";
  EXPECT_TRUE(requests.empty());
  requests.set_window(true);
  EXPECT_TRUE(requests.push(CommandWindow{command::About{}, std::nullopt}));
  EXPECT_TRUE(requests.push(FindWindow{{}, false}));
  ASSERT_EQ(requests.waiting().size(), 2u);
  const std::vector<WindowRequest> taken = requests.take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<CommandWindow>(taken[0])) << "in the order they came";
  EXPECT_TRUE(std::holds_alternative<FindWindow>(taken[1]));
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(requests.push(FindWindow{}));
  requests.set_window(false);
  EXPECT_TRUE(requests.empty()) << "what the leaving window layer did not take is dropped";
}

class WindowRoad : public test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    app_->window_requests.set_window(true);
  }
  void TearDown() override {
    app_teardown(std::move(app_));
    test::AppTest::TearDown();
  }
  // One frame's opening, as the window layer does it (the options window's
  // opener after the dialogs' table).
  std::vector<ShowRequest> open() {
    static constexpr std::array<dialogs::Opener, 1> k_more{options::open_options};
    dialogs::Openers openers{states_, [this](std::string_view name) { raised_.emplace_back(name); }};
    return dialogs::open_requested(*app_, openers, k_more);
  }
  std::unique_ptr<App> app_;
  dialogs::DialogStates states_;
  std::vector<std::string> raised_;
};

// A command that opens a window is one request; the opener opens the
// window, and raises it when it is open already.
TEST_F(WindowRoad, ACommandPushesOneRequestAndTheOpenerOpensItsWindow) {
  struct Case {
    UiCommand command;
    std::string_view window;
  } cases[] = {
      {command::About{}, "about"},
      {command::Options{}, options::k_options_name},
      {command::Find{}, "find"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window));
    run_command(*app_, c.command);
    ASSERT_EQ(app_->window_requests.waiting().size(), 1u);
    EXPECT_FALSE(states_.is_open(c.window)) << "nothing opens before the window layer's frame";
    EXPECT_TRUE(open().empty());
    EXPECT_TRUE(states_.is_open(c.window));
    EXPECT_TRUE(app_->window_requests.empty());
    raised_.clear();
    run_command(*app_, c.command);
    (void)open();
    EXPECT_EQ(raised_, std::vector<std::string>{std::string(c.window)}) << "the open one comes forward";
    EXPECT_TRUE(states_.is_open(c.window));
  }
  // A command no window takes opens nothing.
  run_command(*app_, command::ToggleDarkMode{});
  const std::vector<std::string> before = states_.names();
  EXPECT_TRUE(open().empty());
  EXPECT_EQ(states_.names(), before);
}

// The window layer's own names come back from the opening for it to carry
// out; the windows of commands named in the same request open beside them.
TEST_F(WindowRoad, ShowNamesComeBackToTheWindowLayerInOrder) {
  EXPECT_TRUE(show_by_name(*app_, "menu:2:theme"));
  EXPECT_TRUE(show_by_name(*app_, "about"));
  EXPECT_TRUE(show_by_name(*app_, "zoom:1.5"));
  EXPECT_EQ(open(), (std::vector<ShowRequest>{{"menu", "2:theme"}, {"zoom", "1.5"}}));
  EXPECT_TRUE(states_.is_open("about"));
}

// Without a window (headless mode, or a model no window layer took), each
// request is answered or carried out as the program always did there, and
// nothing waits for a window that never comes.
using WindowlessRoad = test::AppTest;

TEST_F(WindowlessRoad, RequestsAreAnsweredAsBefore) {
  for (const bool headless : {true, false}) {
    SCOPED_TRACE(headless ? "headless" : "no window layer");
    auto app = make();
    app->headless = headless;
    app->settings.show_start_dialog = true;
    const auto answer = [&](ipc::Envelope request) { return handle_envelope(*app, std::move(request)); };

    ipc::Envelope menu;
    menu.show = "menu:1";
    const std::string refused = answer(menu);
    EXPECT_NE(refused.find(R"("code":"unknown-window")"), std::string::npos) << refused;
    EXPECT_NE(refused.find("runs without a window"), std::string::npos) << refused;

    ipc::Envelope about;
    about.show = "about";
    EXPECT_EQ(answer(about), "ok") << "the name of a command is known without a window";

    ipc::Envelope links;
    links.links = {"http://127.0.0.1:9/a.zip", "http://127.0.0.1:9/b.zip"};
    const std::string no_grabber = answer(links);
    EXPECT_NE(no_grabber.find(R"("code":"unsupported-request")"), std::string::npos) << no_grabber;

    // An address the window would have shown first is added directly.
    ipc::Envelope add;
    add.url = "http://127.0.0.1:9/file.bin";
    (void)answer(add);
    EXPECT_EQ(app->items.size(), 1u);

    run_command(*app, command::Options{});
    run_command(*app, command::Find{});
    EXPECT_TRUE(app->window_requests.empty());
    app_teardown(std::move(app));
  }
}

// With the window, the same address waits for the new-download window
// instead of being added.
TEST_F(WindowRoad, WithAWindowAnAddressOpensTheNewDownloadWindow) {
  app_->settings.show_start_dialog = true;
  ipc::Envelope add;
  add.url = "http://127.0.0.1:9/file.bin";
  EXPECT_EQ(handle_envelope(*app_, add), "ok");
  EXPECT_TRUE(app_->items.empty());
  ASSERT_EQ(app_->window_requests.waiting().size(), 1u);
  const auto* asked = std::get_if<AddressWindow>(&app_->window_requests.waiting().front());
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->address.serialize(), "http://127.0.0.1:9/file.bin");
  ASSERT_TRUE(asked->request);
}

// A download's progress window has one state, the window's own: asked for
// again it is shown again (also out of the notification area) and brought
// forward, never opened a second time.
TEST_F(WindowRoad, AProgressWindowAskedForTwiceHasOneStateAndComesBack) {
  model::Item item = test::plain_item(1);
  item.status = model::DownloadStatus::stopped;
  app_->items.push_back(item);
  const auto progress_states = [&] {
    return std::ranges::count_if(states_.names(), [&](const std::string& name) {
      return states_.find<dialogs::progress::ProgressState>(name) != nullptr;
    });
  };
  run_command(*app_, command::Open{}, true, 1);
  run_command(*app_, command::Open{}, true, 1);
  EXPECT_TRUE(open().empty());
  EXPECT_EQ(progress_states(), 1);
  EXPECT_EQ(raised_, std::vector<std::string>{"progress-1"}) << "the second request raises the first";
  dialogs::progress::ProgressState* state = states_.find<dialogs::progress::ProgressState>("progress-1");
  ASSERT_TRUE(state);
  state->hidden = true; // hidden in the notification area
  state->limit_text = "77";
  run_command(*app_, command::Open{}, true, 1);
  (void)open();
  EXPECT_FALSE(state->hidden) << "opened from the list again, it comes back";
  EXPECT_EQ(state->limit_text, "77") << "the same state";
  EXPECT_EQ(progress_states(), 1);
  // A start asks for the window without bringing an open one forward.
  raised_.clear();
  state->hidden = true;
  add_status_window(*app_, 1);
  (void)open();
  EXPECT_TRUE(state->hidden);
  EXPECT_TRUE(raised_.empty());
  // A download no longer in the list gets none.
  run_command(*app_, command::Open{}, true, 9);
  EXPECT_TRUE(app_->window_requests.empty());
}

// Bringing a window forward is a request too; one for a window that is not
// open does nothing.
TEST_F(WindowRoad, ARaiseForAClosedWindowDoesNothing) {
  ASSERT_TRUE(app_->window_requests.push(RaiseWindow{"about"}));
  EXPECT_TRUE(open().empty());
  EXPECT_TRUE(raised_.empty());
  EXPECT_FALSE(states_.is_open("about")) << "nor opens it";
  run_command(*app_, command::About{});
  (void)open();
  ASSERT_TRUE(app_->window_requests.push(RaiseWindow{"about"}));
  (void)open();
  EXPECT_EQ(raised_, std::vector<std::string>{"about"});
  // The link grabber's command opens the grabber and brings it forward.
  raised_.clear();
  run_command(*app_, command::LinkGrabber{});
  (void)open();
  EXPECT_TRUE(states_.is_open(dialogs::k_grabber_name));
  EXPECT_EQ(raised_, std::vector<std::string>{std::string(dialogs::k_grabber_name)});
}

} // namespace
} // namespace tov::app
