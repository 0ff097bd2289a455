// The transfer runner driven by fake connection workers that write the
// deterministic content of their ranges through the segment writer: the
// finished part file's SHA-256, the outcome when workers fail, stall or are
// stopped, the connection limits, and that no state file ever claims bytes
// that were not flushed.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "base/wait.hpp"
#include "engine/core/hosts.hpp"
#include "engine/download/job.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/writer.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "transfer_support.hpp"

namespace tov::download {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What one fake worker does, by its number.
struct Act {
  // `stall` takes a range, receives nothing and holds it until cancelled. `fail_after` without an
  // error ends the worker normally with part of its range still to do.
  enum class Kind { work, stall, fail_after, fail_at_once };
  Kind kind = Kind::work;
  int chunks = 0;                     // fail_after: chunks received first
  std::optional<EngineError> error;   // fail_*
  std::chrono::milliseconds delay{0}; // work: a pause before the first byte
  bool notify_verdict = false;        // tells the runner that ranges work
  std::optional<std::string> etag;    // set as the worker starts: new metadata
};

Act stall() {
  Act act;
  act.kind = Act::Kind::stall;
  return act;
}
Act fail_after(int chunks, std::optional<EngineError> error) {
  Act act;
  act.kind = Act::Kind::fail_after;
  act.chunks = chunks;
  act.error = std::move(error);
  return act;
}
Act fail_at_once(EngineError error) {
  Act act;
  act.kind = Act::Kind::fail_at_once;
  act.error = std::move(error);
  return act;
}
// The kind stays `work`, so after the pause the worker fills ranges like the others.
Act delayed(std::chrono::milliseconds delay, bool notify_verdict = false) {
  Act act;
  act.delay = delay;
  act.notify_verdict = notify_verdict;
  return act;
}

// Shared by the test's threads and the workers. The mutex covers the lookup in `acts` and both
// vectors; the counters are atomic because tests poll them without the lock. Tests fill `acts`
// without locking, so that has to happen before the transfer starts.
struct Script {
  std::map<std::uint32_t, Act> acts; // workers not named just work
  std::mutex mutex;
  std::vector<std::uint32_t> started;
  std::vector<std::pair<std::uint32_t, std::size_t>> running_at_start; // number, others running
  std::atomic<int> running{0};
  std::atomic<int> verdicts{0};

  // Returns a copy, which the worker can keep using after the lock is gone. `find` leaves the map
  // as it is for a number without an entry, where `operator[]` would insert one.
  Act act_for(std::uint32_t number) {
    std::lock_guard lock(mutex);
    auto it = acts.find(number);
    return it == acts.end() ? Act{} : it->second;
  }
};

// Lives in the worker's coroutine frame, so the count drops on each `co_return` and also when a
// suspended worker is destroyed. Tests rely on this when they wait for `running` to reach 0.
struct Running {
  Script& script;
  explicit Running(Script& s) : script(s) { ++script.running; }
  ~Running() { --script.running; }
};

// Both test sizes, 1,060,921 bytes, are 64 full chunks plus 12,345 bytes, so the end of the file
// is always a short chunk.
constexpr std::uint64_t k_chunk = 16'384;

// Takes ranges from the planner until none is left. Within a range it counts a chunk with the
// planner, appends the matching content to a buffer and hands the buffer to the segment writer.
// The script's act can add a pause, a stall or a failure along the way.
Task<WorkerResult> fake_worker(WorkerContext& worker, std::shared_ptr<Script> script) {
  Running running(*script);
  TransferContext& context = *worker.transfer;
  JobShared& job = *context.shared;
  const std::uint32_t me = worker.number;
  {
    // This scope has to close before `act_for`, which locks the same mutex; `std::mutex` is not
    // recursive.
    std::lock_guard lock(script->mutex);
    script->started.push_back(me);
    script->running_at_start.emplace_back(me, script->running.load() - 1);
  }
  const Act act = script->act_for(me);
  if (act.etag)
    context.validators.etag = *act.etag; // on the job's strand, as a worker would
  // Both this exit and a cancelled pause come before the first `next_range`, so there is no slot
  // to release yet.
  if (act.kind == Act::Kind::fail_at_once)
    co_return std::unexpected(*act.error);
  if (act.delay > 0ms) {
    auto slept = co_await sleep(act.delay, context.workers_cancel);
    if (!slept)
      co_return std::unexpected(EngineError::Cancelled{});
  }
  int chunks = 0;
  std::optional<std::uint64_t> preferred;
  for (;;) {
    std::optional<planner::SlotGrant> grant;
    { grant = planner::next_range(running_planner(job), me, preferred); }
    if (!grant)
      co_return WorkerResult{};
    // `offset` is where the buffered bytes begin in the file and `position` is where the next
    // chunk goes. The loop neither moves `offset` nor empties `buffer` after a flush; it relies on
    // `flush_buffer` for both.
    std::uint64_t offset = grant->start;
    std::uint64_t position = grant->start;
    Bytes buffer;
    bool more = true;
    while (more) {
      // Tested before the next chunk is counted, so a stop adds no bytes to the planner that are
      // never produced. A stalling worker gets here on its first pass with an empty buffer.
      if (act.kind == Act::Kind::stall || context.workers_cancel.stopped()) {
        auto flushed = co_await flush_buffer(context, offset, buffer, me);
        (void)flushed;
        if (act.kind == Act::Kind::stall)
          co_await sleep(1h, context.workers_cancel);
        // The flush comes first, so bytes already received are handed to the writer while the
        // worker still holds its slot.
        release_slot(job, me);
        co_return std::unexpected(EngineError::Cancelled{});
      }
      // The planner may grant less than asked: with 12,345 bytes left in the range, a request for
      // 16,384 yields 12,345. None or zero means the range has nothing more for this worker.
      std::optional<std::uint64_t> counted;
      { counted = planner::advance_slot(running_planner(job), me, position, k_chunk); }
      if (!counted || *counted == 0)
        break;
      // The content depends on the file offset alone, so the finished file is the same whichever
      // worker writes which range.
      auto bytes = tov::test::content(position, *counted);
      buffer.insert(buffer.end(), bytes.begin(), bytes.end());
      job.buffered += *counted;
      position += *counted;
      // A short count means the end of the range was reached; the rest of the buffer is flushed
      // after the loop.
      more = *counted == k_chunk;
      // `chunks` is not reset between ranges, so the verdict is given once per worker, after its
      // first chunk.
      if (act.notify_verdict && chunks == 0) {
        ++script->verdicts;
        context.notify_ranges_verdict();
      }
      // The increment stands first so that it runs for each kind of act. Behind the `&&` it would
      // be skipped for a working worker, and the verdict above would repeat with each chunk.
      if (++chunks == act.chunks && act.kind == Act::Kind::fail_after) {
        auto flushed = co_await flush_buffer(context, offset, buffer, me);
        (void)flushed;
        release_slot(job, me);
        if (act.error)
          co_return std::unexpected(*act.error);
        co_return WorkerResult{};
      }
      // Three full chunks, 49,152 bytes, trigger a flush. The snapshot test's bound on buffered
      // bytes depends on this number.
      if (buffer.size() >= 3 * k_chunk) {
        auto flushed = co_await flush_buffer(context, offset, buffer, me);
        if (!flushed)
          co_return std::unexpected(flushed.error());
      }
      // The fresh token is never stopped, so this pause always runs out; a stop is noticed at the
      // top of the loop.
      co_await sleep(1ms, CancelToken()); // lets the others interleave
    }
    auto flushed = co_await flush_buffer(context, offset, buffer, me);
    if (!flushed)
      co_return std::unexpected(flushed.error());
    // Offers the end of the finished range to the planner as the preferred place to go on.
    preferred = position;
  }
}

// The script is passed on by shared pointer, so each worker's coroutine frame keeps it alive by
// itself. The `WorkerContext` is passed by reference and has to outlive the worker.
Worker worker_for(std::shared_ptr<Script> script) {
  return [script](WorkerContext& context) { return fake_worker(context, script); };
}

// Members are built in declaration order: `target` needs `dir`, and `context` needs `target`,
// `record` and `job_token`. Destruction runs backwards, so the runtime goes last.
class RunnerTest : public ::testing::Test {
protected:
  static constexpr std::uint64_t k_size = 1'048'576 + 12'345;

  std::unique_ptr<Runtime> runtime = Runtime::create().value();
  tov::test::TempDir dir;
  fs::path target = dir / "file.bin";
  tov::test::DiskRecord record{k_size};
  CancelToken job_token;
  std::shared_ptr<TransferContext> context = tov::test::make_context(target, k_size, record, job_token);
  std::shared_ptr<Script> script = std::make_shared<Script>();

  std::expected<void, EngineError> run() {
    // There are two layers of result. The outer one says whether the runtime completed the task,
    // the inner one how the transfer ended, so testing `result` alone does not show that the
    // transfer succeeded.
    auto result = runtime->block_on(
        run_transfer(nullptr, tov::test::first_state(target, k_size), context, worker_for(script)));
    EXPECT_TRUE(result);
    return result ? *result : std::unexpected(EngineError::Cancelled{});
  }

  // Reads the part file, not `target`: the runner fills the part file and leaves it under that
  // name.
  void expect_part_file_is_the_content() {
    EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(part_path(target))),
              tov::test::sha256_of(tov::test::content(0, k_size)));
  }
};

TEST_F(RunnerTest, SeveralWorkersFillThePartFile) {
  context->settings.connections = 4;
  ASSERT_TRUE(run());
  expect_part_file_is_the_content();
  EXPECT_EQ(script->started.size(), 4u);
  EXPECT_EQ(script->running.load(), 0) << "every worker ended before the runner returned";
  auto saved = state::read_resume_state(state::state_path(target));
  ASSERT_TRUE(saved) << saved.error().message();
  // The state file is still there after a success, with each segment's cursor at its end.
  for (const auto& segment : saved->segments)
    EXPECT_EQ(segment.cursor, segment.end);
  EXPECT_EQ(record.violations(), 0);
  auto events = record.events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), "flush"); // the first save too
}

struct RunnerOutcomeCase {
  const char* name;
  std::uint32_t connections;
  std::map<std::uint32_t, Act> acts;
  std::optional<EngineError> outcome; // none: success
  std::set<std::uint32_t> numbers;    // workers started
};

class RunnerOutcomeTest : public RunnerTest, public ::testing::WithParamInterface<RunnerOutcomeCase> {};

// The numbers are compared as a set, which shows whether a replacement was started but not the
// order of the starts.
TEST_P(RunnerOutcomeTest, EndsAsItsWorkersSay) {
  const RunnerOutcomeCase& c = GetParam();
  context->settings.connections = c.connections;
  script->acts = c.acts;
  auto outcome = run();
  if (c.outcome) {
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), *c.outcome);
  } else {
    ASSERT_TRUE(outcome) << outcome.error().message();
    expect_part_file_is_the_content();
  }
  EXPECT_EQ(std::set<std::uint32_t>(script->started.begin(), script->started.end()), c.numbers);
  EXPECT_EQ(record.violations(), 0);
  // The state file stays after success and after the other failures, and is gone just for
  // `NoRanges`.
  const bool state_left = fs::exists(state::state_path(target));
  EXPECT_EQ(state_left, !(c.outcome && c.outcome->is<EngineError::NoRanges>()));
}

const EngineError k_net = EngineError::Net{NetKind::lost, net::NetCause::text("reset")};

// A slow worker 1 gives up after 32,768 bytes and no worker 4 follows, as the other three finish
// its share. Losing all four after one chunk each leaves 65,536 of 1,060,921 bytes, and their
// error becomes the outcome. In the disk-full row the stalled workers can end through cancellation
// alone, so the transfer returns only if the fatal error reaches them.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerOutcomeTest,
    ::testing::Values(
        RunnerOutcomeCase{"one_slow_connection_others_finish",
                          4,
                          {{1, fail_after(2, EngineError::SlowConnection{})}},
                          std::nullopt,
                          {0, 1, 2, 3}},
        RunnerOutcomeCase{"all_lost_with_work_left",
                          4,
                          {{0, fail_after(1, k_net)},
                           {1, fail_after(1, k_net)},
                           {2, fail_after(1, k_net)},
                           {3, fail_after(1, k_net)}},
                          k_net,
                          {0, 1, 2, 3}},
        RunnerOutcomeCase{
            "fatal_disk_full_stops_the_others",
            4,
            {{2, fail_at_once(EngineError::DiskFull{})}, {0, stall()}, {1, stall()}, {3, stall()}},
            EngineError::DiskFull{},
            {0, 1, 2, 3}},
        RunnerOutcomeCase{"no_ranges_leaves_no_state_file",
                          1,
                          {{0, fail_at_once(EngineError::NoRanges{})}},
                          EngineError::NoRanges{},
                          {0}},
        RunnerOutcomeCase{"a_worker_that_ends_early_is_followed_by_a_new_number",
                          1,
                          {{0, fail_after(2, std::nullopt)}},
                          std::nullopt,
                          {0, 1}},
        RunnerOutcomeCase{"a_stalled_worker_that_goes_on", 2, {{0, delayed(200ms)}}, std::nullopt, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunnerTest, ALearnedHostLimitLowersTheConnections) {
  auto table = std::make_shared<hosts::HostLimitTable>();
  // Two refusals with two connections are on record before the run, so the eight connections asked
  // for below come down to two.
  hosts::note_refusal(*table, "127.0.0.1", 2);
  hosts::note_refusal(*table, "127.0.0.1", 2);
  context->settings.connections = 8;
  context->settings.host_limits = table;
  script->acts[0] = delayed(100ms); // both run at once before either ends
  ASSERT_TRUE(run());
  expect_part_file_is_the_content();
  EXPECT_EQ(std::set<std::uint32_t>(script->started.begin(), script->started.end()),
            (std::set<std::uint32_t>{0, 1}));
  auto log = job_snapshot(*context->shared)->log;
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().text, "127.0.0.1 allows 2 connection(s) (learned)");
}

TEST_F(RunnerTest, OneConnectionUntilRangesAreSeenToWork) {
  context->settings.connections = 3;
  context->one_until_verdict = true;
  // The pause keeps worker 0 without a verdict for 50 ms; its first chunk then lets the runner
  // open the other connections.
  script->acts[0] = delayed(50ms, true);
  ASSERT_TRUE(run());
  expect_part_file_is_the_content();
  ASSERT_GE(script->running_at_start.size(), 3u);
  EXPECT_EQ(script->running_at_start[0], (std::pair<std::uint32_t, std::size_t>{0, 0}));
  EXPECT_EQ(script->verdicts.load(), 1);
  EXPECT_FALSE(context->one_until_verdict);
}

TEST_F(RunnerTest, AStopEndsTheTransferSoonWithAStateThatMatchesTheFile) {
  context->settings.connections = 4;
  for (std::uint32_t n = 0; n < 4; ++n)
    script->acts[n] = stall();
  std::atomic<std::int64_t> stopped_at{0};
  std::thread stopper([&] {
    tov::test::wait_until([&] { return script->running.load() == 4; }); // every worker stalls
    // The time is stored before the stop is sent, so the measured span covers the whole reaction.
    stopped_at = std::chrono::steady_clock::now().time_since_epoch().count();
    job_token.stop();
  });
  // Calls the runtime directly because `run()` turns a runtime failure into `Cancelled`, the very
  // value expected here.
  auto outcome = runtime->block_on(
      run_transfer(nullptr, tov::test::first_state(target, k_size), context, worker_for(script)));
  auto returned = std::chrono::steady_clock::now().time_since_epoch().count();
  // Joined before the first `ASSERT`: a failed one returns from the test, and destroying a
  // joinable `std::thread` terminates the program.
  stopper.join();
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error(), EngineError::Cancelled{});
  // Generous bound (a busy machine's flush alone can take a second); the stop
  // itself reaches each wait within milliseconds, and a missed one would wait
  // for the stalled reads forever.
  EXPECT_LT(std::chrono::nanoseconds(returned - stopped_at.load()), 3s);
  EXPECT_EQ(script->running.load(), 0);
  EXPECT_EQ(record.violations(), 0);
}

TEST_F(RunnerTest, AStopAfterSomeBytesLeavesTheirPositionsInTheStateFile) {
  context->settings.connections = 2;
  // The pause listens to `workers_cancel`, so the stop cuts the 10 s short.
  script->acts[1] = delayed(10s); // waits for the stop
  std::thread stopper([&] {
    // Worker 0 writes its first buffers meanwhile.
    tov::test::wait_until([&] { return job_snapshot(*context->shared)->downloaded > 0; });
    job_token.stop();
  });
  auto outcome = runtime->block_on(
      run_transfer(nullptr, tov::test::first_state(target, k_size), context, worker_for(script)));
  stopper.join();
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error(), EngineError::Cancelled{});
  auto saved = state::read_resume_state(state::state_path(target));
  ASSERT_TRUE(saved) << saved.error().message();
  auto file = tov::test::read_all(part_path(target));
  // Adds up what the state file claims as written and compares each claimed byte with the content
  // at its offset. `at` throws if the file is shorter than the claim.
  std::uint64_t claimed = 0;
  for (const auto& segment : saved->segments) {
    claimed += segment.cursor - segment.start;
    for (std::uint64_t i = segment.start; i < segment.cursor; ++i)
      ASSERT_EQ(file.at(i), tov::test::content_byte(i)) << "offset " << i;
  }
  EXPECT_GT(claimed, 0u);
  EXPECT_EQ(record.violations(), 0);
}

TEST_F(RunnerTest, AFailedFirstSaveStartsNoWorker) {
  // Counts from 1, so the very first save of the state fails, before a worker exists.
  record.fail_states_from = 1;
  auto outcome = run();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), EngineError::DiskFull{});
  EXPECT_TRUE(script->started.empty());
}

TEST_F(RunnerTest, ADiskThatFillsUpWhileSavingEndsTheTransfer) {
  // The first save goes through and the second fails. Stalled workers move no cursor, so it is the
  // new etag that gives the saver something to write.
  record.fail_states_from = 2;
  for (std::uint32_t n = 0; n < 8; ++n)
    script->acts[n] = stall();
  // New metadata once the first save went through: written at the next check.
  script->acts[0].etag = "\"v2\"";
  auto outcome = run();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), EngineError::DiskFull{});
  // The aborted workers end on their own soon after.
  EXPECT_TRUE(tov::test::wait_until([&] { return script->running.load() == 0; }));
}

// A whole job whose path runs the transfer with eight fake workers: they,
// the saver and the job's task share the job's strand, and the owner checks
// of the planner and the state are live.
constexpr std::uint64_t k_job_size = 1'048'576 + 12'345;

// `record` is a plain pointer that owns nothing; the test keeps the record alive until the job has
// ended.
struct EightWorkers {
  std::filesystem::path target;
  tov::test::DiskRecord* record;
  std::shared_ptr<Script> script;
};

// `run` is taken by value so that it lives in the coroutine frame for the whole transfer.
Task<JobOutcome> eight_workers(EightWorkers run, std::shared_ptr<JobShared> shared, CancelToken token) {
  mark_downloading(*shared, run.target, k_job_size, true);
  // Passing `shared` ties the transfer to the job's own record, the one whose snapshots the test
  // reads.
  auto context = tov::test::make_context(run.target, k_job_size, *run.record, token, shared);
  context->settings.connections = 8;
  auto done = co_await run_transfer(nullptr, tov::test::first_state(run.target, k_job_size), context,
                                    worker_for(run.script));
  if (!done)
    co_return std::unexpected(std::move(done).error());
  co_return Completed{run.target, k_job_size};
}

// Reads snapshots in a tight loop from the test's thread while the job runs. Each pass takes one
// snapshot and checks it against itself and against the last status and log number seen; mixing
// two snapshots in one pass would make the sums meaningless.
TEST(JobSnapshot, ReadFromAnotherThreadWhileEightWorkersRunIsWhole) {
  auto runtime = Runtime::create().value();
  tov::test::TempDir dir;
  tov::test::DiskRecord record{k_job_size};
  EightWorkers run{dir / "file.bin", &record, std::make_shared<Script>()};
  DownloadPath path = [run](JobRequest, EngineSettings, std::shared_ptr<JobShared> shared,
                            CancelToken token) {
    return eight_workers(run, std::move(shared), std::move(token));
  };
  JobRequest request{Destination::file(run.target), {}, url::Url::parse("http://127.0.0.1/file.bin").value()};
  JobHandle handle = start_job(*runtime, std::move(request), default_settings(), std::move(path));

  std::uint8_t last_status = k_starting;
  std::uint64_t last_line = 0;
  std::size_t reads = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the job never ended";
    const std::shared_ptr<const JobSnapshot> snap = job_snapshot(*handle.shared);
    ++reads;
    ASSERT_GE(snap->status, last_status) << "the status only moves forward";
    last_status = snap->status;
    const std::uint64_t line = snap->log.empty() ? 0 : snap->log.back().number;
    ASSERT_GE(line, last_line);
    last_line = line;
    std::uint64_t written = 0;
    for (const auto& [start, mark, end] : snap->segments) {
      ASSERT_LE(start, mark);
      ASSERT_LE(mark, end);
      written += mark - start;
    }
    // Before the plan exists there are no segments and `written` is 0, so there is nothing to
    // compare.
    if (!snap->segments.empty()) {
      // Has to hold before the subtraction below, which is unsigned and would wrap. The allowed
      // gap there is 8 x 3 x 16,384 = 393,216 bytes.
      ASSERT_LE(written, snap->downloaded) << "written bytes are counted, buffered ones too";
      // downloaded == written + buffered, and a fake worker buffers at most
      // three chunks: a count taken apart from its segments shows as more.
      ASSERT_LE(snap->downloaded - written, 8 * 3 * k_chunk) << "downloaded and segments disagree";
      ASSERT_LE(snap->downloaded, k_job_size);
    }
    // Each final status leaves the loop, but a failed or stopped job first fails the test with its
    // log. At completion nothing may be left in a buffer, so both counts equal the file size.
    if (snap->status == k_complete || snap->status == k_failed || snap->status == k_stopped) {
      ASSERT_EQ(snap->status, k_complete) << tov::test::log_of(*snap);
      EXPECT_EQ(snap->downloaded, k_job_size);
      EXPECT_EQ(written, k_job_size);
      break;
    }
    std::this_thread::yield();
  }
  // Moves the handle away, so it comes after the last read through `handle.shared`.
  auto outcome = runtime->block_on(wait_job(std::move(handle)));
  ASSERT_TRUE(outcome && *outcome);
  // Exactly eight: the workers go on until no range is left, so none needs a replacement.
  EXPECT_EQ(run.script->started.size(), 8u);
  EXPECT_GT(reads, 1u);
  EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(part_path(run.target))),
            tov::test::sha256_of(tov::test::content(0, k_job_size)));
  EXPECT_EQ(record.violations(), 0);
}

TEST(JobOwnerDeathTest, ThePlannerAndStateOffTheJobsStrandAbort) {
#ifdef NDEBUG
  GTEST_SKIP() << "the owner check is a debug-build assertion";
#endif
  // The runtime may have threads running, and a plain fork would copy just the calling one. This
  // style runs the test again in a new process up to the statement that should die.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto runtime = Runtime::create().value();
  asio::any_io_executor strand = runtime->make_strand();
  auto shared = std::make_shared<JobShared>(url::Url::parse("http://127.0.0.1/").value(), strand);
  // On the strand the record is the caller's.
  auto on_strand = [](std::shared_ptr<JobShared> job) -> Task<bool> {
    // The same `plan()` call that aborts below is allowed here, because the task is spawned on the
    // job's strand.
    job->plan() = planner::new_planner(100, 10);
    log_line(*job, "on the strand");
    co_return job->plan().has_value();
  };
  EXPECT_TRUE(spawn_on(*runtime, strand, on_strand(shared)).join().value_or(false));
  // Snapshots, unlike the plan and the state, may be read off the strand.
  EXPECT_EQ(job_snapshot(*shared)->log.back().text, "on the strand");
  EXPECT_DEATH((void)shared->plan(), "strand");
  EXPECT_DEATH((void)shared->state(), "strand");
  // Another task of the runtime, off the job's strand.
  EXPECT_DEATH((void)runtime->block_on([](std::shared_ptr<JobShared> job) -> Task<void> {
    release_slot(*job, 0);
    co_return;
  }(shared)),
               "strand");
}

} // namespace
} // namespace tov::download
