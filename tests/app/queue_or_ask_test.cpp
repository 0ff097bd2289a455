// New downloads put into a queue or left for the user to choose one, and the
// main window asked back from the notification area.
#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "app/core/actions/queue_ops.hpp"
#include "app/core/app/answers.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/desktop/show_main.hpp"
#include "app/core/health/memory_trim.hpp"
#include "app/core/requests/requests.hpp"
#include "app/dialogs/queue_pick/queue_pick.hpp"
#include "app/dialogs/routine/show/open_dialogs.hpp"
#include "app_support.hpp"
#include "ipc/envelope.hpp"
#include "support/env_guard.hpp"

namespace tov::app {
namespace {

class QueueOrAsk : public test::AppTest {};

TEST_F(QueueOrAsk, TheFirstAskOpensTheChoiceAndTheRestGoToTheFirstQueue) {
  auto app = make();
  app->window_requests.set_window(true);
  ASSERT_GE(app->queues.size(), 2U);
  // The window layer's frame: the requests open, the answers are applied.
  dialogs::DialogStates states;
  dialogs::Openers openers{states, {}};
  const auto frame = [&] {
    EXPECT_TRUE(dialogs::open_requested(*app, openers, {}).empty());
    (void)apply_answers(*app, states.answers());
  };
  const auto question = [&] { return states.find<dialogs::QueuePickState>(dialogs::k_queue_pick_name); };
  app->list_dirty = false;
  queue_or_ask(*app, {}, true);
  EXPECT_TRUE(app->window_requests.empty());
  EXPECT_FALSE(app->list_dirty) << "no ids: nothing";

  const std::vector<std::uint64_t> first{4, 2};
  for (std::uint64_t id : {2, 4, 7, 8, 9})
    app->items.push_back(test::plain_item(id));
  queue_or_ask(*app, first, true);
  frame();
  ASSERT_TRUE(question());
  EXPECT_EQ(question()->choice.ids, first);
  std::vector<std::string> names;
  for (const auto& queue : app->queues)
    names.push_back(queue.name);
  EXPECT_EQ(question()->choice.names, names);
  EXPECT_FALSE(question()->choice.selected);
  EXPECT_TRUE(app->queues[0].items.empty());
  EXPECT_TRUE(app->list_dirty);

  // A second ask while the question is open: the first queue.
  const std::vector<std::uint64_t> second{7};
  queue_or_ask(*app, second, true);
  frame();
  ASSERT_TRUE(question());
  EXPECT_EQ(question()->choice.ids, first);
  EXPECT_EQ(app->queues[0].items, second);
  // Without asking: to the end of the first queue, even with no choice open.
  states.close(dialogs::k_queue_pick_name);
  const std::vector<std::uint64_t> third{9, 8};
  queue_or_ask(*app, third, false);
  frame();
  EXPECT_FALSE(question());
  EXPECT_EQ(app->queues[0].items, (std::vector<std::uint64_t>{7, 9, 8}));
  EXPECT_TRUE(app->queues[1].items.empty());
  app_teardown(std::move(app));
}

// Without a window to ask in (headless mode, or no window layer), an ask
// puts the downloads in the first queue at once: none waits for a question
// nobody sees.
TEST_F(QueueOrAsk, WithoutAWindowTheAskGoesToTheFirstQueue) {
  for (const bool headless : {true, false}) {
    SCOPED_TRACE(headless ? "headless" : "no window layer");
    auto app = make();
    app->headless = headless;
    const std::vector<std::uint64_t> first{4, 2};
    queue_or_ask(*app, first, true);
    EXPECT_EQ(app->queues[0].items, first);
    const std::vector<std::uint64_t> second{7};
    queue_or_ask(*app, second, true);
    EXPECT_EQ(app->queues[0].items, (std::vector<std::uint64_t>{4, 2, 7}));
    EXPECT_TRUE(app->window_requests.empty());
    app_teardown(std::move(app));
  }
}

TEST_F(QueueOrAsk, WithoutAnyQueueTheDownloadsStayInTheList) {
  auto app = make();
  app->queues.clear();
  const std::vector<std::uint64_t> ids{3};
  queue_or_ask(*app, ids, false);
  EXPECT_TRUE(app->queues.empty());
  EXPECT_TRUE(app->list_dirty);
}

TEST_F(QueueOrAsk, ShowingTheMainWindowLeavesTheTrayAndAsksForFocusUnlessOffscreen) {
  auto app = make();
  int woken = 0;
  app->wake = [&] { ++woken; };
  for (const char* offscreen : {"0", "1"}) {
    const tov::test::EnvGuard offscreen_switch("TOV_OFFSCREEN", offscreen);
    app->hidden_in_tray = true;
    schedule_trims(app->memory_trim, std::chrono::steady_clock::now());
    app->main_window_raise.reset();
    show_main_window(*app);
    EXPECT_FALSE(app->hidden_in_tray);
    // The marks that hiding set go with it: no trim is due any more.
    EXPECT_FALSE(app->memory_trim.next);
    EXPECT_EQ(app->memory_trim.count, 0u);
    ASSERT_TRUE(app->main_window_raise);
    EXPECT_EQ(app->main_window_raise->focus, std::string_view(offscreen) != "1");
  }
  EXPECT_EQ(woken, 2);
}

TEST_F(QueueOrAsk, TheShowMainCommandAndARequestNamingAWindowBringTheMainWindowForward) {
  auto app = make();
  app->window_requests.set_window(true);
  app->hidden_in_tray = true;
  run_command(*app, command::ShowMain{});
  EXPECT_TRUE(app->main_window_raise);
  EXPECT_FALSE(app->hidden_in_tray);

  // A request with nothing to add (a second start without an address, an
  // address of a kind not downloaded) brings the window forward too, unless
  // it started a queue.
  struct Case {
    std::optional<std::string> url;
    bool start_queue;
    bool raised;
  } cases[] = {
      {std::nullopt, false, true}, {"gopher://127.0.0.1/x", false, true}, {"  ", false, true},
      {std::nullopt, true, false}, {"gopher://127.0.0.1/x", true, false},
  };
  for (const Case& c : cases) {
    app->main_window_raise.reset();
    ipc::Envelope bare;
    bare.url = c.url;
    bare.start_queue = c.start_queue;
    handle_envelope(*app, bare);
    EXPECT_EQ(app->main_window_raise.has_value(), c.raised) << c.url.value_or("no address") << c.start_queue;
  }
  EXPECT_TRUE(app->items.empty());
  app->main_window_raise.reset();
  ipc::Envelope request;
  request.show = "about";
  handle_envelope(*app, request);
  EXPECT_TRUE(app->main_window_raise);
  const std::vector<WindowRequest> asked = app->window_requests.take();
  ASSERT_EQ(asked.size(), 1u);
  const auto* about = std::get_if<CommandWindow>(&asked.front());
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->command.is<command::About>());
}

} // namespace
} // namespace tov::app
