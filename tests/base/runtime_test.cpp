/*
 * Exercises a coroutine runtime with task threads, a blocking pool, strands and ordered write
 * lanes. Tasks are started with spawn, detach or block_on, suspend in sleep, wait or run_blocking,
 * and hand values or errors back through join handles. The first group uses a fresh runtime per
 * test from a fixture; the shutdown group creates its own and checks what becomes of frames, jobs
 * and hooks when it stops. Gates and counters hold tasks at known points, so that most checks do
 * not depend on timing.
 */
#include "base/runtime.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/latch.hpp"

#include "base/spawn_on.hpp"
#include "base/wait.hpp"

namespace tov {
namespace {

using namespace std::chrono_literals;

using Gatekeeper = test::Latch;

// Counts live task frames: a frame destroyed without running to its end still
// runs its destructors.
struct FrameGuard {
  // Not owned: the counter must outlive every frame that holds a guard, including those that are
  // destroyed only when the runtime stops.
  std::atomic<int>* live;
  explicit FrameGuard(std::atomic<int>* counter) : live(counter) { live->fetch_add(1); }
  ~FrameGuard() { live->fetch_sub(1); }
};

class RuntimeTest : public testing::Test {
protected:
  void SetUp() override {
    auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests may use
    // runtime without a null check.
    ASSERT_TRUE(created) << created.error().message();
    runtime = std::move(*created);
  }
  std::unique_ptr<Runtime> runtime;
};

// Suspends once before adding, so the sum is produced after a resumption and not in the first run
// of the coroutine. The fresh token is never stopped.
Task<int> add_later(int a, int b) {
  co_await sleep(1ms, CancelToken{});
  co_return a + b;
}

TEST_F(RuntimeTest, TasksAreJoinedFromPlainThreads) {
  std::vector<JoinHandle<int>> handles;
  for (int i = 0; i < 50; ++i)
    handles.push_back(runtime->spawn(add_later(i, 1000)));
  std::vector<std::thread> joiners;
  std::vector<int> results(handles.size());
  // Each thread writes its own element and neither vector changes size meanwhile, so no lock is
  // needed; the results are read after all threads have been joined. A failed task would leave -1.
  for (std::size_t i = 0; i < handles.size(); ++i)
    joiners.emplace_back([&, i] { results[i] = handles[i].join().value_or(-1); });
  for (auto& joiner : joiners)
    joiner.join();
  for (std::size_t i = 0; i < results.size(); ++i)
    EXPECT_EQ(results[i], static_cast<int>(i) + 1000);

  // The runtime is a parameter and not a capture: parameters are kept in the coroutine frame,
  // while captures stay in the lambda object, which may be gone when the coroutine resumes.
  auto on_task_thread = runtime->block_on(
      [](Runtime* expected) -> Task<bool> { co_return Runtime::current() == expected; }(runtime.get()));
  EXPECT_EQ(on_task_thread, true);
  EXPECT_EQ(Runtime::current(), nullptr);
}

TEST_F(RuntimeTest, ATaskAwaitsAnotherTask) {
  auto result = runtime->block_on([](Runtime& rt) -> Task<int> {
    JoinHandle<int> inner = rt.spawn(add_later(2, 3));
    // Suspends the outer task until the inner one ends, without holding a task thread meanwhile.
    auto value = co_await inner.wait();
    co_return value.value_or(-1) * 10;
  }(*runtime));
  // (2 + 3) * 10; a failed inner task would give -10.
  EXPECT_EQ(result, 50);
}

TEST_F(RuntimeTest, AnExceptionEndsItsTaskAsPanicked) {
  auto failing = []() -> Task<int> {
    co_await sleep(1ms, CancelToken{});
    throw std::runtime_error("disk on fire");
  };
  auto joined = runtime->spawn(failing()).join();
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().kind(), WaitErrorKind::panicked);
  EXPECT_EQ(joined.error().message(), "the task failed: disk on fire");

  auto awaited = runtime->block_on([](Runtime& rt, auto make) -> Task<WaitError> {
    auto inner = co_await rt.spawn(make()).wait();
    // Reading error() requires that the task did fail, so make must return a task that throws.
    co_return inner.error();
  }(*runtime, failing));
  ASSERT_TRUE(awaited);
  EXPECT_EQ(awaited->kind(), WaitErrorKind::panicked);

  // The runtime goes on after a task failed.
  EXPECT_EQ(runtime->block_on(add_later(1, 1)), 2);
}

TEST_F(RuntimeTest, DetachedTasksRunAndTheirFailuresAreContained) {
  std::promise<void> ran;
  // The promise is passed by reference, so it must live until the task has set it; the wait below
  // sees to that. A capture would not do, because the lambda object ends with this statement and
  // the task resumes later.
  runtime->detach([](std::promise<void>& done) -> Task<void> {
    co_await sleep(1ms, CancelToken{});
    done.set_value();
  }(ran));
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);

  // No handle exists to receive this exception, so it must end with its task. The task started
  // next shows that the runtime still works.
  runtime->detach([]() -> Task<void> {
    co_await sleep(1ms, CancelToken{});
    throw std::runtime_error("lost");
  }());
  EXPECT_EQ(runtime->block_on(add_later(2, 2)), 4);
}

// Tasks started on one strand share it: they never run at once, and each
// comes back to it from the blocking pool, so what they share needs no lock.
TEST_F(RuntimeTest, TasksOnOneStrandNeverRunAtOnce) {
  struct Shared {
    int count = 0; // plain: a race here is a finding of ThreadSanitizer
    bool inside = false;
    int overlaps = 0;
    int off_strand = 0;
  };
  using Strand = asio::strand<asio::io_context::executor_type>;
  auto shared = std::make_shared<Shared>();
  asio::any_io_executor strand = runtime->make_strand();
  // The shared state and the executor are taken by value, so each frame keeps its own references
  // across the suspensions.
  auto task = [](std::shared_ptr<Shared> s, asio::any_io_executor owner) -> Task<void> {
    for (int i = 0; i < 100; ++i) {
      // Finds inside already set if another task is between the two assignments, which can happen
      // only if the strand lets two tasks run at once.
      s->overlaps += s->inside ? 1 : 0;
      s->inside = true;
      ++s->count;
      // Gives other threads a chance to run while inside is set, which makes an overlap more
      // likely to show.
      std::this_thread::yield();
      // Must be cleared before the await: while this task is suspended the strand may run another
      // one, which would be counted as an overlap.
      s->inside = false;
      // Rounds 0, 10 and so on up to 90 leave for the blocking pool, the other 90 pass through a
      // timer; both ways must lead back to the strand.
      if (i % 10 == 0)
        co_await run_blocking([] {});
      else
        co_await sleep(0ms, CancelToken{});
      // target gives a null pointer unless the executor holds exactly the type Strand, so the
      // alias must match what make_strand returns.
      s->off_strand += owner.target<Strand>()->running_in_this_thread() ? 0 : 1;
    }
  };
  std::vector<JoinHandle<void>> handles;
  for (int i = 0; i < 8; ++i)
    handles.push_back(spawn_on(*runtime, strand, task(shared, strand)));
  for (auto& handle : handles)
    ASSERT_TRUE(handle.join());
  // 8 tasks with 100 rounds each. The plain fields can be read here because all tasks have been
  // joined.
  EXPECT_EQ(shared->count, 800);
  EXPECT_EQ(shared->overlaps, 0);
  EXPECT_EQ(shared->off_strand, 0);
}

TEST_F(RuntimeTest, BlockingJobsRunOffTheTaskThreadsAndResumeOnThem) {
  struct Seen {
    // Both flags start at the value that fails the test, so a job or a resumption that never
    // happens cannot pass.
    bool job_on_task_thread = true;
    bool resumed_on_task_thread = false;
    int value = 0;
  };
  auto seen = runtime->block_on([](Runtime* rt) -> Task<Seen> {
    Seen s;
    // Captures the local s by reference, which works because s lives in the coroutine frame and
    // the coroutine stays suspended until the job is done.
    auto job = [&] {
      s.job_on_task_thread = Runtime::current() != nullptr;
      return 42;
    };
    s.value = co_await run_blocking(job);
    s.resumed_on_task_thread = Runtime::current() == rt;
    co_await run_blocking([] {}); // void jobs
    co_return s;
  }(runtime.get()));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->value, 42);
  EXPECT_FALSE(seen->job_on_task_thread);
  EXPECT_TRUE(seen->resumed_on_task_thread);
}

// The jobs of one key run in order on one thread off the task threads; a lane
// held up by a slow job holds up no other key; keys past the lane count share
// the lanes there are.
TEST_F(RuntimeTest, WriteLanesKeepEachKeysOrderAndHoldUpNoOtherKey) {
  // The mutex is needed because the lane threads write while the test thread reads at the end.
  struct Seen {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    bool on_task_thread = false;
  };
  auto seen = std::make_shared<Seen>();
  auto slow_gate = std::make_shared<Gatekeeper>();
  // Key 1's first job waits for the gate; key 2's jobs must finish meanwhile.
  runtime->post_in_lane(1, [slow_gate, seen] {
    slow_gate->wait();
    std::lock_guard lock(seen->mutex);
    seen->order.push_back(0);
  });
  // These queue behind the job that waits at the gate. Only these 50 record their thread, so
  // threads has one entry fewer than order.
  for (int i = 1; i <= 50; ++i)
    runtime->post_in_lane(1, [seen, i] {
      std::lock_guard lock(seen->mutex);
      seen->order.push_back(i);
      seen->threads.push_back(std::this_thread::get_id());
      seen->on_task_thread = seen->on_task_thread || Runtime::current() != nullptr;
    });
  auto other = runtime->spawn_in_lane(2, [] { return std::this_thread::get_id(); });
  auto other_done = runtime->block_on([](JoinHandle<std::thread::id> handle) -> Task<std::thread::id> {
    auto id = co_await handle.wait();
    co_return id ? *id : std::thread::id{};
  }(std::move(other)));
  ASSERT_TRUE(other_done) << "key 2 waited for key 1's slow job";
  // Opened only after key 2 has answered; opening it earlier would let key 1 finish first and
  // prove nothing about the lanes.
  slow_gate->release();
  // Also serves as a barrier: jobs of one key run in order, so once this one has returned, the 51
  // jobs before it have run and their records are complete.
  auto last = runtime->block_on([]() -> Task<int> { co_return co_await run_in_lane(1, [] { return 7; }); }());
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, 7);
  std::lock_guard lock(seen->mutex);
  ASSERT_EQ(seen->order.size(), 51u);
  for (int i = 0; i <= 50; ++i)
    EXPECT_EQ(seen->order[static_cast<std::size_t>(i)], i);
  for (const auto& id : seen->threads)
    EXPECT_EQ(id, seen->threads.front());
  EXPECT_NE(*other_done, seen->threads.front());
  EXPECT_FALSE(seen->on_task_thread);

  // Many more keys than lanes: every job still runs.
  std::atomic<int> ran{0};
  auto many = runtime->block_on([](std::atomic<int>* count) -> Task<void> {
    // With three times as many keys as lanes, some keys must share a lane. Each job is awaited
    // before the next is posted, so the counter is final when block_on returns.
    for (std::uint64_t key = 10; key < 10 + 3 * k_write_lanes; ++key)
      co_await run_in_lane(key, [count] { count->fetch_add(1); });
  }(&ran));
  ASSERT_TRUE(many);
  EXPECT_EQ(ran.load(), static_cast<int>(3 * k_write_lanes));
}

TEST_F(RuntimeTest, ABlockingJobsExceptionIsRethrownInItsTask) {
  auto caught = runtime->block_on([]() -> Task<std::string> {
    try {
      // The return type is spelled out because the body only throws and would otherwise make this
      // a void job.
      co_await run_blocking([]() -> int { throw std::runtime_error("short write"); });
    } catch (const std::runtime_error& e) {
      co_return e.what();
    }
    co_return "nothing thrown";
  }());
  EXPECT_EQ(caught, "short write");
}

TEST_F(RuntimeTest, ACancelledBlockingWaitDropsTheLateResultSafely) {
  auto gate = std::make_shared<Gatekeeper>();
  auto job_done = std::make_shared<std::promise<void>>();
  CancelToken token;
  // Stopped before it is used, to cover the refusal at the start; the second half of the test
  // covers a stop while the job runs.
  token.stop();
  // Stopped before: the job is not even started.
  auto refused = runtime->block_on([](CancelToken stop) -> Task<std::expected<int, WaitError>> {
    co_return co_await run_blocking([] { return 1; }, stop);
  }(token));
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);

  CancelToken live;
  auto job_started = std::make_shared<Gatekeeper>();
  auto handle = runtime->spawn(
      [](CancelToken stop, std::shared_ptr<Gatekeeper> g, std::shared_ptr<Gatekeeper> started,
         std::shared_ptr<std::promise<void>> done) -> Task<std::expected<std::string, WaitError>> {
        auto job = [g, started, done] {
          started->release();
          g->wait(10s);
          done->set_value();
          // At 1000 characters the string keeps its text on the heap, so a late result that is not
          // destroyed would be a leak the sanitizers can see.
          return std::string(1000, 'x'); // owned by the dropped result
        };
        co_return co_await run_blocking(std::move(job), stop);
      }(live, gate, job_started, job_done));
  // Without this wait the stop could come before the job has started, which is the case already
  // checked above.
  ASSERT_TRUE(job_started->wait());
  live.stop();
  // Returns while the job is still held at the gate, which shows that a cancelled wait does not
  // last until the job ends.
  auto result = handle.join();
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().kind(), WaitErrorKind::cancelled);
  gate->release();
  // The job itself is not interrupted: it passes the gate and runs to its end after its result has
  // lost its receiver.
  EXPECT_EQ(job_done->get_future().wait_for(10s), std::future_status::ready);
}

TEST_F(RuntimeTest, SpawningAfterStopIsRefusedCleanly) {
  runtime->stop();
  // A second stop must do no harm.
  runtime->stop();
  // The handle of a refused task is already settled, so join returns with cancelled instead of
  // waiting forever.
  auto joined = runtime->spawn(add_later(1, 2)).join();
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().kind(), WaitErrorKind::cancelled);
  runtime->detach([]() -> Task<void> { co_return; }());
  bool ran = false;
  // The refused job is dropped and not run on the calling thread either, so the flag stays false.
  runtime->post_blocking([&] { ran = true; });
  EXPECT_FALSE(ran);
}

// Stopping abandons sleeping tasks, tasks waiting on blocking jobs, jobs still
// queued and tasks queued but never started; it waits only for the blocking
// jobs already running. Every frame is destroyed (its guards run), plain
// threads joining abandoned tasks wake with `cancelled`, and the sanitizers
// see no leak or race.
TEST(RuntimeShutdown, PendingTasksAndBlockingJobsAreAbandonedSafely) {
  // With two blocking threads and six jobs, at most two jobs run at a time and the rest wait in
  // the queue when stop is called.
  auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
  ASSERT_TRUE(created);
  std::unique_ptr<Runtime> runtime = std::move(*created);
  std::atomic<int> live{0};
  std::atomic<int> jobs_run{0};
  auto gate = std::make_shared<Gatekeeper>();
  std::vector<JoinHandle<int>> sleepers;
  CancelToken never;

  for (int i = 0; i < 20; ++i) {
    sleepers.push_back(runtime->spawn([](std::atomic<int>* counter, CancelToken token) -> Task<int> {
      FrameGuard guard(counter);
      co_await sleep(10s, token);
      co_return 1;
    }(&live, never)));
  }
  for (int i = 0; i < 6; ++i) {
    runtime->detach(
        [](std::atomic<int>* counter, std::atomic<int>* ran, std::shared_ptr<Gatekeeper> g) -> Task<void> {
          FrameGuard guard(counter);
          auto job = [g, ran] {
            // The gate is never opened, so each job that starts takes the full 200 ms; stop must
            // wait for the running ones.
            g->wait(200ms);
            ran->fetch_add(1);
          };
          co_await run_blocking(std::move(job));
        }(&live, &jobs_run, gate));
  }
  std::promise<std::expected<int, WaitError>> joined;
  // Blocks on the first sleeper while stop runs, so the test covers a thread that has to be woken,
  // not just a join made afterwards.
  std::thread joiner([&] { joined.set_value(sleepers.front().join()); });
  // 20 sleepers and 6 detached tasks. All guards must exist before the stop, or a count of 0
  // afterwards would say nothing about destroyed frames.
  EXPECT_TRUE(test::wait_until([&] { return live.load() >= 26; }));

  auto start = SteadyClock::now();
  runtime->stop();
  auto took = SteadyClock::now() - start;
  joiner.join();

  EXPECT_EQ(live.load(), 0) << "a task frame was not destroyed";
  // How many queued jobs still got a thread depends on timing, so only the upper limit is fixed.
  EXPECT_LE(jobs_run.load(), 6);
  // The limit lies well above the 200 ms of a running job and well below the 10 s of the sleepers.
  EXPECT_LT(took, 5s) << "stop waited for sleeping tasks";
  auto result = joined.get_future().get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), WaitErrorKind::cancelled);
  // Starts at 1 because the joiner thread has already used the first handle.
  for (std::size_t i = 1; i < sleepers.size(); ++i)
    EXPECT_FALSE(sleepers[i].join());
}

TEST(RuntimeShutdown, StopHooksRunOnceBetweenTheThreadsEndAndTheTasksDestruction) {
  auto created = Runtime::create({.task_threads = 2, .blocking_threads = 1});
  ASSERT_TRUE(created);
  std::unique_ptr<Runtime> runtime = std::move(*created);
  std::atomic<int> live{0};
  CancelToken never;
  auto sleeper = runtime->spawn([](std::atomic<int>* counter, CancelToken token) -> Task<int> {
    FrameGuard guard(counter);
    co_await sleep(10s, token);
    co_return 1;
  }(&live, never));
  // The hook is to find one live frame, so the task must have started before the stop.
  ASSERT_TRUE(test::wait_until([&] { return live.load() >= 1; }));

  int runs = 0;
  int frames_seen = -1;
  bool on_task_thread = true;
  // Writes plain locals without a lock: the hook runs inside stop, which the test thread waits
  // for. frames_seen is 1 if the suspended frame still exists at that moment, and the later check
  // of live shows that it is gone when stop returns.
  runtime->at_stop([&] {
    ++runs;
    frames_seen = live.load();
    on_task_thread = Runtime::current() != nullptr;
  });
  runtime->stop();
  runtime->stop();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(frames_seen, 1) << "the hook ran after the suspended task was destroyed";
  EXPECT_FALSE(on_task_thread);
  EXPECT_EQ(live.load(), 0);
  EXPECT_FALSE(sleeper.join());

  bool late = false;
  // Once the runtime has stopped, a new hook is neither run at once nor kept for another stop.
  runtime->at_stop([&] { late = true; });
  runtime->stop();
  EXPECT_FALSE(late) << "a hook given after the stop ran";
}

TEST(RuntimeShutdown, HooksOfOwnersThatAreGoneAreDroppedNotHeldUntilStop) {
  auto created = Runtime::create({.task_threads = 1, .blocking_threads = 1});
  ASSERT_TRUE(created);
  std::unique_ptr<Runtime> runtime = std::move(*created);
  int dead_runs = 0;
  for (int i = 0; i < 10'000; ++i) {
    auto owner = std::make_shared<int>(i);
    // The owner dies at the end of each round, before the stop, so none of these hooks may ever
    // run.
    runtime->at_stop(owner, [&] { ++dead_runs; });
  }
  // Checked before the stop: of 10,000 hooks at most 128 may remain, so dead ones must be cleared
  // while new ones are added.
  EXPECT_LE(runtime->stop_hook_count(), 128u) << "one hook per short-lived owner piles up";

  auto kept = std::make_shared<int>(0);
  int kept_runs = 0;
  int plain_runs = 0;
  runtime->at_stop(kept, [&] { ++kept_runs; });
  // A hook without an owner has no lifetime to check and stays until the stop.
  runtime->at_stop([&] { ++plain_runs; });
  runtime->stop();
  EXPECT_EQ(kept_runs, 1);
  EXPECT_EQ(plain_runs, 1);
  EXPECT_EQ(dead_runs, 0) << "a gone owner's hook ran";
}

// The runtime is destroyed right after 50 tasks were queued for one blocking thread, so the tasks
// can be caught at any stage, from not yet started to asleep. Repeating it 20 times varies where
// they are caught.
TEST(RuntimeShutdown, DestroyingARuntimeWithQueuedTasksAndNoOneWaiting) {
  for (int round = 0; round < 20; ++round) {
    auto created = Runtime::create({.task_threads = 3, .blocking_threads = 1});
    ASSERT_TRUE(created);
    auto runtime = std::move(*created);
    std::atomic<int> live{0};
    for (int i = 0; i < 50; ++i) {
      runtime->detach([](std::atomic<int>* counter, int n) -> Task<void> {
        FrameGuard guard(counter);
        auto job = [n] { return n * 2; };
        co_await run_blocking(job);
        co_await sleep(std::chrono::milliseconds(n % 5), CancelToken{});
      }(&live, i));
    }
    // Must happen before the round ends: live is declared after runtime and would be destroyed
    // first, while the guards of remaining frames still count it down.
    runtime.reset();
    EXPECT_EQ(live.load(), 0);
  }
}

// Plain threads keep stopping the tokens that tasks wait on while the runtime
// shuts down: their stop callbacks must not post into the io_context being
// destroyed (the sanitizers would see it).
TEST(RuntimeShutdown, StopsFromOtherThreadsRaceWithShutdown) {
  for (int round = 0; round < 20; ++round) {
    auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
    ASSERT_TRUE(created);
    auto runtime = std::move(*created);
    std::vector<CancelToken> tokens(40);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      runtime->detach([](CancelToken token, std::size_t n) -> Task<void> {
        // Odd tasks wait on a timer and even ones on a blocking job, so the stops meet both kinds
        // of wait.
        if (n % 2) {
          co_await sleep(10s, token);
        } else {
          auto job = [] { std::this_thread::sleep_for(1ms); }; // a blocking job's work
          co_await run_blocking(job, token);
        }
      }(tokens[i], i));
    }
    std::atomic<bool> go{false};
    std::vector<std::thread> stoppers;
    for (int s = 0; s < 3; ++s) {
      stoppers.emplace_back([&, s] {
        while (!go.load())
          std::this_thread::yield();
        // Thread s takes tokens s, s + 3, s + 6 and so on, so the three threads share the 40
        // tokens as 14, 13 and 13, and each token is stopped once.
        for (std::size_t i = s; i < tokens.size(); i += 3)
          tokens[i].stop();
      });
    }
    // Rounds start the stops at different points of the shutdown: the
    // pause is the point.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
    // Releases the three waiting threads together, directly before the stop they are to race with.
    go = true;
    runtime->stop();
    // The threads use tokens and go by reference, so they must end before these go out of scope
    // with the round.
    for (auto& stopper : stoppers)
      stopper.join();
  }
}

} // namespace
} // namespace tov
