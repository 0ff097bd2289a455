/*
 * Runs cancellable waits on a real Runtime and checks how each one ends: with its value, with its
 * time limit, or with a stop of its CancelToken. Coroutines started by spawn or block_on do the
 * waiting on the runtime's threads, while the test's own thread stops tokens and joins the
 * handles. Where a stop has to land during a wait, the test first polls token.waiting() until the
 * wait has registered. Results come in two layers: the outer one tells whether the task itself
 * could be joined, the inner Outcome how its wait ended.
 */
#include "base/wait.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "support/latch.hpp"

namespace tov {
namespace {

using namespace std::chrono_literals;
using tcp = asio::ip::tcp;
using Outcome = std::expected<void, WaitError>;

// How long a wait may take to end once its token is stopped, and the wait it
// would make otherwise.
constexpr auto k_prompt = 100ms;
// A hundred times k_prompt, so a wait that misses its stop overshoots the limit clearly instead of
// passing by chance.
constexpr auto k_long = 10s;

class WaitTest : public testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so the bodies use runtime without
  // checking it.
  void SetUp() override {
    auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
    ASSERT_TRUE(created) << created.error().message();
    runtime = std::move(*created);
  }
  // As a fixture member it outlives the locals of a test body, including the handles and tokens
  // that its tasks use.
  std::unique_ptr<Runtime> runtime;
};

using test::Latch;

// Each case builds a long wait on `token`; the test stops `stop` (the token
// itself, or its parent) once the wait is under way and measures how long the
// task takes to return.
struct PromptCase {
  // Becomes part of the generated test name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  // When true, the wait gets a child token and only the parent is stopped, so the stop has to
  // travel down to the child.
  bool stop_parent;
  std::function<Task<Outcome>(CancelToken token, Runtime& rt, std::shared_ptr<Latch> latch)> wait;
};

Task<Outcome> sleeping(CancelToken token, Runtime&, std::shared_ptr<Latch>) {
  co_return co_await sleep(k_long, token);
}

Task<Outcome> blocking(CancelToken token, Runtime&, std::shared_ptr<Latch> latch) {
  // The job holds its own share of the latch, because a cancelled wait returns while the job may
  // still be blocked on a blocking thread.
  auto job = [latch] { latch->wait(k_long); };
  co_return co_await run_blocking(std::move(job), token);
}

Task<Outcome> joining(CancelToken token, Runtime& rt, std::shared_ptr<Latch>) {
  CancelToken own; // the joined task is not stopped, only the wait for it
  JoinHandle<Outcome> inner = rt.spawn(sleep(k_long, own));
  auto result = co_await inner.wait(token);
  // The stop of `token` ended only the wait, so the inner sleep is ended here; otherwise it would
  // go on for up to 10 s.
  own.stop();
  // An error at this level belongs to the wait for the join; *result below is the joined task's
  // own Outcome.
  if (!result)
    co_return std::unexpected(result.error());
  co_return *result;
}

Task<Outcome> reading(CancelToken token, Runtime&, std::shared_ptr<Latch>) {
  auto executor = co_await asio::this_coro::executor;
  // A real peer on the loopback that accepts (through the backlog) and never
  // sends: the read waits until it is cancelled.
  tcp::acceptor acceptor(executor, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket socket(executor);
  co_await socket.async_connect(acceptor.local_endpoint(), asio::use_awaitable);
  char byte = 0;
  // Cancelling the socket makes the pending read complete, which lets the coroutine resume. The
  // reference is good because the socket lives in this coroutine's frame, past the end of the
  // co_await.
  auto cancel = [&socket] { socket.cancel(); };
  auto read = co_await with_cancel(socket.async_read_some(asio::buffer(&byte, 1), asio::use_awaitable), token,
                                   cancel);
  if (!read)
    co_return std::unexpected(read.error());
  co_return Outcome{};
}

Task<Outcome> timing_out(CancelToken token, Runtime&, std::shared_ptr<Latch>) {
  asio::steady_timer timer(co_await asio::this_coro::executor, k_long);
  auto cancel = [&timer] { timer.cancel(); };
  // Timer and limit are both 10 s, so neither can end the wait within the measured time, and the
  // error kind must be cancelled rather than a time-out.
  co_return co_await with_timeout(timer.async_wait(asio::use_awaitable), k_long, token, cancel);
}

class PromptCancel : public WaitTest, public testing::WithParamInterface<PromptCase> {};

TEST_P(PromptCancel, EndsWithinAFractionOfASecond) {
  const PromptCase& c = GetParam();
  CancelToken parent;
  CancelToken token = c.stop_parent ? parent.child() : parent;
  auto latch = std::make_shared<Latch>();
  std::promise<void> under_way;
  // The lambda captures nothing and takes all it needs as parameters: those are kept in the
  // coroutine frame, while captures would die with the temporary closure. The pointers stay good
  // because the test joins the handle before its locals go.
  auto handle = runtime->spawn([](const PromptCase* pc, CancelToken t, Runtime* rt, std::shared_ptr<Latch> l,
                                  std::promise<void>* started) -> Task<Outcome> {
    started->set_value();
    co_return co_await pc->wait(t, *rt, l);
  }(&c, token, runtime.get(), latch, &under_way));
  // This only shows that the task has started. The poll after it is needed too, since a stop
  // before the wait registers would test an already stopped token instead.
  under_way.get_future().wait();
  EXPECT_TRUE(test::wait_until([&] { return token.waiting() > 0; })); // the task reached its wait

  auto stopped_at = SteadyClock::now();
  parent.stop();
  auto result = handle.join();
  auto took = SteadyClock::now() - stopped_at;
  // Released only after the time is taken, so a blocking wait cannot look prompt merely because
  // its job finished.
  latch->release();

  ASSERT_TRUE(result) << result.error().message();
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().kind(), WaitErrorKind::cancelled);
  EXPECT_LT(took, k_prompt) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Waits, PromptCancel,
                         testing::Values(PromptCase{"Sleep", false, sleeping},
                                         PromptCase{"SleepOfAChildToken", true, sleeping},
                                         PromptCase{"BlockingJob", false, blocking},
                                         PromptCase{"BlockingJobOfAChildToken", true, blocking},
                                         PromptCase{"JoinOfAnotherTask", false, joining},
                                         PromptCase{"SocketRead", false, reading},
                                         PromptCase{"SocketReadOfAChildToken", true, reading},
                                         PromptCase{"TimeoutWait", true, timing_out}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaitTest, SleepEndsOnTimeWhenNotStopped) {
  auto result = runtime->block_on([]() -> Task<std::pair<Outcome, SteadyClock::duration>> {
    auto start = SteadyClock::now();
    auto slept = co_await sleep(20ms, CancelToken{});
    co_return std::pair{slept, SteadyClock::now() - start};
  }());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->first);
  // Only the lower bound is checked; a loaded machine may wake the sleeper later.
  EXPECT_GE(result->second, 20ms);
}

TEST_F(WaitTest, AStoppedTokenEndsEveryWaitBeforeItStarts) {
  CancelToken stopped;
  stopped.stop();
  auto kinds = runtime->block_on([](CancelToken token) -> Task<std::vector<bool>> {
    std::vector<bool> cancelled;
    auto slept = co_await sleep(k_long, token);
    cancelled.push_back(!slept && slept.error().kind() == WaitErrorKind::cancelled);
    bool ran = false;
    auto job = [&ran] { ran = true; };
    auto refused = co_await run_blocking(job, token);
    // The job must not have started at all, which the untouched flag shows.
    cancelled.push_back(!refused && !ran);
    asio::steady_timer timer(co_await asio::this_coro::executor, k_long);
    auto cancel = [&timer] { timer.cancel(); };
    auto raced = co_await with_cancel(timer.async_wait(asio::use_awaitable), token, cancel);
    cancelled.push_back(!raced);
    co_return cancelled;
  }(stopped));
  ASSERT_TRUE(kinds);
  // The slots stand for sleep, run_blocking and with_cancel in that order, so a false one names
  // the wait that failed.
  EXPECT_EQ(*kinds, (std::vector<bool>{true, true, true}));
}

TEST_F(WaitTest, WithTimeoutTellsTheTimeLimitFromAStop) {
  auto outcomes = runtime->block_on([]() -> Task<std::vector<std::string>> {
    auto executor = co_await asio::this_coro::executor;
    std::vector<std::string> seen;
    auto describe = [](const auto& result) {
      return result ? std::string("value") : result.error().message();
    };

    asio::steady_timer slow(executor, k_long);
    auto cancel_slow = [&slow] { slow.cancel(); };
    // The 20 ms limit beats the 10 s timer here; in the next case a 1 ms timer beats a 10 s limit.
    auto late = co_await with_timeout(slow.async_wait(asio::use_awaitable), 20ms, CancelToken{}, cancel_slow);
    seen.push_back(describe(late));

    asio::steady_timer quick(executor, 1ms);
    auto cancel_quick = [&quick] { quick.cancel(); };
    auto early =
        co_await with_timeout(quick.async_wait(asio::use_awaitable), k_long, CancelToken{}, cancel_quick);
    seen.push_back(describe(early));

    CancelToken stopped;
    stopped.stop();
    asio::steady_timer never(executor, k_long);
    auto cancel_never = [&never] { never.cancel(); };
    auto refused =
        co_await with_timeout(never.async_wait(asio::use_awaitable), k_long, stopped, cancel_never);
    seen.push_back(describe(refused));
    co_return seen;
  }());
  ASSERT_TRUE(outcomes);
  EXPECT_EQ(*outcomes, (std::vector<std::string>{"timed out", "value", "cancelled"}));
}

TEST_F(WaitTest, WithCancelPassesValuesAndForeignErrorsThrough) {
  auto result = runtime->block_on([]() -> Task<std::pair<int, std::string>> {
    int hooks = 0;
    auto hook = [&hooks] { ++hooks; };
    auto value = co_await with_cancel([]() -> Task<int> { co_return 7; }(), CancelToken{}, hook);
    std::string error;
    try {
      co_await with_cancel(
          []() -> Task<int> {
            throw std::runtime_error("connection reset");
            // Never reached, but the co_return makes this lambda a coroutine, so the throw happens
            // when the task is awaited and not while the argument is built.
            co_return 0;
          }(),
          CancelToken{}, hook);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    // Packs two checks into one number: 7 means the value came through with no hook run, a single
    // hook call would give 107, and a lost value gives -1.
    co_return std::pair{value.value_or(-1) + hooks * 100, error};
  }());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->first, 7);
  EXPECT_EQ(result->second, "connection reset");
}

// The hook runs once for a stop during the wait, and never for a stop that
// comes after the wait has ended.
TEST_F(WaitTest, TheCancelHookRunsOnceAndOnlyDuringTheWait) {
  CancelToken token;
  std::atomic<int> hooks{0};
  std::promise<void> waiting;
  auto handle =
      runtime->spawn([](CancelToken t, std::atomic<int>* count, std::promise<void>* w) -> Task<int> {
        asio::steady_timer quick(co_await asio::this_coro::executor, 1ms);
        CancelToken later;
        // Adds 100 where the real hook adds 1, so a stray call would show in the final count as
        // 101 instead of 1.
        auto stray = [count] { count->fetch_add(100); };
        co_await with_cancel(quick.async_wait(asio::use_awaitable), later, stray);
        later.stop(); // after the wait: no hook

        asio::steady_timer timer(co_await asio::this_coro::executor, k_long);
        w->set_value();
        auto hook = [&timer, count] {
          count->fetch_add(1);
          timer.cancel();
        };
        auto result = co_await with_cancel(timer.async_wait(asio::use_awaitable), t, hook);
        co_return result ? 0 : 1;
      }(token, &hooks, &waiting));
  waiting.get_future().wait();
  EXPECT_TRUE(test::wait_until([&] { return token.waiting() > 0; })); // the hook is registered
  token.stop();
  // A second stop of the same token must not run the hook again, or the count would be 2.
  token.stop();
  EXPECT_EQ(handle.join(), 1);
  EXPECT_EQ(hooks.load(), 1);
}

// Many tasks wait on tokens that several plain threads stop while new waits
// keep registering: every task ends, each with the right answer.
TEST_F(WaitTest, ManyWaitersAndStoppersRace) {
  constexpr int k_tasks = 200;
  CancelToken root;
  std::vector<CancelToken> tokens;
  for (int i = 0; i < k_tasks; ++i)
    tokens.push_back(i % 2 ? root.child() : CancelToken{});
  std::vector<JoinHandle<Outcome>> handles;
  for (int i = 0; i < k_tasks; ++i) {
    handles.push_back(runtime->spawn([](CancelToken t, int n) -> Task<Outcome> {
      // The kind of wait follows i % 3 and the source of the stop i % 2, so each kind meets both
      // own tokens and children of root.
      switch (n % 3) {
      case 0:
        co_return co_await sleep(k_long, t);
      case 1: {
        auto job = [] { std::this_thread::sleep_for(1ms); }; // a blocking job's work
        co_return co_await run_blocking(job, t);
      }
      default: {
        asio::steady_timer timer(co_await asio::this_coro::executor, k_long);
        auto cancel = [&timer] { timer.cancel(); };
        co_return co_await with_timeout(timer.async_wait(asio::use_awaitable), k_long, t, cancel);
      }
      }
    }(tokens[i], i)));
  }
  std::vector<std::thread> stoppers;
  for (int s = 0; s < 4; ++s) {
    // `s` is copied because the loop goes on changing it while the threads run. Each even token is
    // stopped once, token 6 by the thread with s = 2 for instance; the odd ones end through
    // root.stop() alone.
    stoppers.emplace_back([&, s] {
      for (int i = s; i < k_tasks; i += 4)
        if (i % 2 == 0)
          tokens[i].stop();
    });
  }
  stoppers.emplace_back([&] { root.stop(); });
  for (auto& stopper : stoppers)
    stopper.join();
  for (int i = 0; i < k_tasks; ++i) {
    // Joining without a stop having arrived would take up to 10 s for a sleep or timer, and its
    // Outcome would then hold a value or a time-out.
    auto joined = handles[i].join();
    ASSERT_TRUE(joined) << i;
    if (i % 3 != 1) { // a short blocking job may finish before its stop
      EXPECT_FALSE(*joined) << i;
    }
  }
}

} // namespace
} // namespace tov
