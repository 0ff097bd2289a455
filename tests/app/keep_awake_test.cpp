// Keeping the computer awake while a queue asks for it: the hold and its
// reason, the release, refusals with their back-off, a late answer to an
// older command, the bounded wait at exit, and a thread that cannot start.
// The system side is a recording function run on the real "keep-awake"
// thread.
#include "app/core/schedule/keep_awake.hpp"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/app/app.hpp"
#include "app/core/health/wait_threads.hpp"
#include "app/model/queue.hpp"
#include "app_support.hpp"
#include "support/latch.hpp"

namespace tov::wake {
namespace {

using namespace std::chrono_literals;
using Reason = std::optional<std::string>;

// What the system was asked, in order; answers `ok`; a request may be held
// back until the test opens `gate`. Shared with the detached thread, which
// may outlive the test.
struct FakeSystem : std::enable_shared_from_this<FakeSystem> {
  std::mutex mutex;
  std::vector<Reason> calls;
  bool ok = true;
  std::shared_ptr<test::Latch> gate;

  KeepAwakeSystem function() {
    return [this, self = shared_from_this()](const Reason& reason) {
      std::shared_ptr<test::Latch> wait_for;
      {
        std::lock_guard lock(mutex);
        calls.push_back(reason);
        wait_for = gate;
      }
      if (wait_for)
        wait_for->wait();
      std::lock_guard lock(mutex);
      return ok;
    };
  }
  std::vector<Reason> seen() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

const std::string k_main_reason = "Kestrun Download Manager is running the queue \"Main download queue\"";

// Steps until the pending command's answer has been taken.
void settle(KeepAwake& state, const model::Queue* queue, MonotonicTime now) {
  ASSERT_TRUE(test::wait_until([&] {
    keep_awake_step(state, queue, now);
    return !state.pending;
  }));
}

model::Queue wake_queue(std::string name) {
  auto queue = model::queue_new(std::move(name), false);
  queue.schedule.wake = true;
  return queue;
}

TEST(KeepAwakeLoop, AnswersEachCommandWithItsIdAndEndsWithItsSender) {
  auto [commands, command_end] = app::make_channel<KeepAwakeCommand>();
  auto [answer_end, answers] = app::make_channel<KeepAwakeAck>();
  std::vector<Reason> seen;
  std::jthread thread(
      [&, command_end = std::move(command_end), answer_end = std::move(answer_end)]() mutable {
        keep_awake_loop(std::move(command_end), std::move(answer_end), [&](const Reason& reason) {
          seen.push_back(reason);
          return reason.has_value();
        });
      });
  commands.send({"Downloads are running", 7});
  commands.send({std::nullopt, 8});
  auto first = answers.receive();
  auto second = answers.receive();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, 7u);
  EXPECT_TRUE(first->ok);
  EXPECT_EQ(second->id, 8u);
  EXPECT_FALSE(second->ok);
  { auto closing = std::move(commands); }
  thread.join();
  EXPECT_EQ(seen, (std::vector<Reason>{"Downloads are running", std::nullopt}));
  EXPECT_EQ(answers.receive(), std::nullopt); // the loop dropped its sender
}

class KeepAwakeApp : public app::test::AppTest {};

TEST_F(KeepAwakeApp, HoldsForTheFirstRunningWakeQueueAndLetsGoWhenNoneRuns) {
  auto shared = std::make_shared<FakeSystem>();
  FakeSystem& system = *shared;
  store::DownloadList list;
  list.queues = {wake_queue(std::string(model::k_main_queue_name)), wake_queue("Night"),
                 model::queue_new(std::string(model::k_sync_queue_name), true)};
  app::AppStart start;
  start.list = std::move(list);
  start.list_path = list_path();
  start.keep_awake_system = system.function();
  auto app = app::app_new(std::move(start)).value();
  const auto now = MonotonicTime{} + 1h;
  app->scheduler.hooks.monotonic = [&] { return now; };

  // A wake queue that does not run holds nothing.
  keep_awake_step(*app);
  EXPECT_FALSE(app->scheduler.keep_awake.pending);
  EXPECT_TRUE(system.seen().empty());

  app->set_queue_running(0, true);
  app->set_queue_running(1, true);
  ASSERT_TRUE(test::wait_until([&] {
    keep_awake_step(*app);
    return app->scheduler.keep_awake.announced;
  }));
  EXPECT_TRUE(app->scheduler.keep_awake.held);

  // The first queue ends; the other still runs: the hold and its reason stay.
  app->set_queue_running(0, false);
  keep_awake_step(*app);
  EXPECT_TRUE(app->scheduler.keep_awake.held);

  app->set_queue_running(1, false);
  keep_awake_step(*app);
  EXPECT_FALSE(app->scheduler.keep_awake.held);
  EXPECT_FALSE(app->scheduler.keep_awake.announced);
  ASSERT_TRUE(test::wait_until([&] { return system.seen().size() == 2; }));
  EXPECT_EQ(system.seen(), (std::vector<Reason>{k_main_reason, std::nullopt}));
  app::app_teardown(std::move(app));
}

TEST(KeepAwake, RefusalsAreRetriedFiveSecondsApartThenOnceAMinute) {
  auto shared = std::make_shared<FakeSystem>();
  FakeSystem& system = *shared;
  system.ok = false;
  KeepAwake state;
  state.system = system.function();
  const auto queue = wake_queue("Night");
  auto now = MonotonicTime{} + 1h;

  for (std::uint32_t attempt = 1; attempt <= 13; ++attempt) {
    settle(state, &queue, now);
    EXPECT_EQ(state.attempts, attempt);
    EXPECT_FALSE(state.held);
    const auto pause = attempt < 12 ? 5s : 60s;
    keep_awake_step(state, &queue, now + pause - 1s);
    EXPECT_FALSE(state.pending) << "attempt " << attempt << " was retried before its back-off";
    now += pause;
  }
  EXPECT_EQ(system.seen().size(), 13u);

  // Once nothing needs the hold, the count starts again.
  keep_awake_step(state, nullptr, now);
  settle(state, &queue, now);
  EXPECT_EQ(state.attempts, 1u);
  keep_awake_shutdown(state, 5s);
}

TEST(KeepAwake, ALateAnswerToAnOlderCommandIsDropped) {
  auto shared = std::make_shared<FakeSystem>();
  FakeSystem& system = *shared;
  system.gate = std::make_shared<test::Latch>();
  KeepAwake state;
  state.system = system.function();
  const auto queue = wake_queue("Night");
  const auto now = MonotonicTime{} + 1h;

  keep_awake_step(state, &queue, now); // the hold, whose answer is held back
  ASSERT_TRUE(state.pending);
  keep_awake_step(state, nullptr, now); // the queue ended: a release at once
  EXPECT_FALSE(state.pending);
  EXPECT_FALSE(state.held);
  system.gate->release();
  ASSERT_TRUE(test::wait_until([&] { return system.seen().size() == 2; }));

  // The old hold's "ok" never counts; the next hold is asked for anew.
  settle(state, &queue, now);
  EXPECT_TRUE(state.held);
  EXPECT_EQ(system.seen(),
            (std::vector<Reason>{"Kestrun Download Manager is running the queue \"Night\"", std::nullopt,
                                 "Kestrun Download Manager is running the queue \"Night\""}));
  keep_awake_shutdown(state, 5s);
}

TEST(KeepAwake, ExitReleasesTheHoldAndWaitsBoundedForTheAnswer) {
  struct Case {
    const char* name;
    bool system_stuck;
  } cases[] = {{"answered", false}, {"stuck", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shared = std::make_shared<FakeSystem>();
    FakeSystem& system = *shared;
    KeepAwake state;
    state.system = system.function();
    const auto queue = wake_queue("Night");
    settle(state, &queue, MonotonicTime{} + 1h);
    ASSERT_TRUE(state.held);
    if (c.system_stuck) {
      std::lock_guard lock(system.mutex);
      system.gate = std::make_shared<test::Latch>();
    }
    keep_awake_shutdown(state, c.system_stuck ? 200ms : 30s);
    EXPECT_FALSE(state.commands) << "the thread is let go";
    ASSERT_TRUE(test::wait_until([&] { return system.seen().size() == 2; }));
    EXPECT_EQ(system.seen().back(), std::nullopt);
    if (c.system_stuck) {
      std::lock_guard lock(system.mutex);
      system.gate->release();
    }
  }
}

TEST(KeepAwake, AThreadThatCannotStartLosesTheHoldForTheRun) {
  auto shared = std::make_shared<FakeSystem>();
  FakeSystem& system = *shared;
  KeepAwake state;
  state.system = system.function();
  int starts = 0;
  state.start_thread = [&](const char*, std::function<void()>) -> std::expected<void, std::string> {
    ++starts;
    return std::unexpected(std::string("Resource temporarily unavailable"));
  };
  const auto queue = wake_queue("Night");
  auto now = MonotonicTime{} + 1h;
  keep_awake_step(state, &queue, now);
  keep_awake_step(state, &queue, now + 5s);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(state.attempts, 2u);
  EXPECT_FALSE(state.pending);
  EXPECT_FALSE(state.held);
  EXPECT_FALSE(release_keep_awake(state).sent);
  EXPECT_TRUE(system.seen().empty());
}

} // namespace
} // namespace tov::wake
