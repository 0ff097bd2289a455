// The state saver: its save rule (the progress step, the cost of the last
// write, the half-minute), and the steps of one transfer under a clock the
// test moves: what is written when, always after a flush that covers it.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "engine/download/saver.hpp"
#include "fake_clock.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "transfer_support.hpp"

namespace tov::download {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
// Checks the two rule functions against tables first, then drives save_state and save_loop on a
// context whose target lies in a temporary folder. The fixture plays the single worker: it takes a
// range from the plan, writes bytes and commits the cursor, while the test moves the clock and
// counts the states and flushes the disk record saw. last and save_clock carry over from one save
// to the next, so the steps within a test depend on their order.
constexpr std::uint64_t MiB = 1'048'576;

TEST(SaveRuleTest, TheProgressStepIsASixteenthWithinOneAndSixtyFourMebibytes) {
  struct Case {
    std::uint64_t size, step;
  };
  // A sixteenth of 512 MiB is 32 MiB and stands as it is. A sixteenth of 4 MiB is 256 KiB and is
  // raised to 1 MiB, as is an unknown or empty size of 0, while 10 GiB would give 640 MiB and is
  // cut to 64 MiB.
  for (const Case& c : {Case{10 * 1024 * MiB, 64 * MiB}, Case{4 * MiB, MiB}, Case{512 * MiB, 32 * MiB},
                        Case{0, MiB}, Case{~0ull, 64 * MiB}})
    EXPECT_EQ(save_step(c.size), c.step) << c.size;
}

TEST(SaveRuleTest, ASaveIsDueByProgressOrTimeButNotSoonerThanNineWrites) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds took;
    std::chrono::nanoseconds elapsed;
    std::uint64_t saved_bytes, downloaded, size;
    bool due;
  };
  const std::uint64_t big = 10 * 1024 * MiB;
  // The size of 10 GiB makes the step 64 MiB throughout. From 100 to 163 MiB is 63 MiB, one short
  // of it. In the last row only 5 bytes are new, yet the save is due: the saved count plus a step
  // stops at the largest value, which the download has reached, whereas comparing the difference
  // with the step would say no.
  const Case cases[] = {
      {"a step of progress", 0s, 2s, 0, 64 * MiB, big, true},
      {"less than a step", 0s, 2s, 0, 64 * MiB - 1, big, false},
      {"half a minute without progress", 0s, 30s, 0, 0, big, true},
      {"just under half a minute", 0s, 29s, 0, 0, big, false},
      {"nine times a slow write not yet passed", 1s, 8s, 0, big, big, false},
      {"nine times a slow write passed", 1s, 9s, 0, 64 * MiB, big, true},
      {"a ten-second write waits a minute, not ninety seconds", 10s, 60s, 0, 0, big, true},
      {"a ten-second write, 59 seconds on", 10s, 59s, 0, big, big, false},
      {"progress counted from the last save", 0s, 2s, 100 * MiB, 163 * MiB, big, false},
      {"a saturating mark", 0s, 2s, ~0ull - 5, ~0ull, big, true},
  };
  tov::test::FakeClock clock;
  for (const Case& c : cases) {
    // The clock itself stands still here; each row's elapsed time is added to the start when the
    // rule is asked.
    SaveClock last{c.saved_bytes, clock.start(), c.took};
    EXPECT_EQ(save_due(last, clock.start() + c.elapsed, c.downloaded, c.size), c.due) << c.name;
  }
}

class SaverTest : public ::testing::Test {
protected:
  // A sixteenth of this is below the minimum, so one step of progress is 1 MiB in the tests below.
  static constexpr std::uint64_t k_size = 4 * MiB;

  // Worker 0 must hold a range before receive can use the plan's first slot. The check is an
  // EXPECT because a fatal gtest assertion returns from its function, which a constructor does not
  // allow.
  SaverTest() {
    context->clock = &clock;
    auto grant = planner::next_range(*context->shared->plan(), 0, std::nullopt);
    EXPECT_TRUE(grant);
  }

  // Worker 0 receives and writes the next n bytes of its range.
  void receive(std::uint64_t n) {
    JobShared& job = *context->shared;
    auto& slot = job.plan()->slots.front();
    // Copied before the slot moves on, since the write, the advance and the commit all need the
    // old cursor.
    std::uint64_t at = slot.cursor;
    ASSERT_TRUE(context->part_file->write_all_at(at, tov::test::content(at, n)));
    ASSERT_TRUE(planner::advance_slot(*job.plan(), 0, at, n));
    planner::commit_slot(*job.plan(), 0, at + n);
  }

  // One step; true when it wrote the state file.
  bool step(bool forced = false) {
    std::size_t before = record.states().size();
    auto saved = runtime->block_on(save_state(*context, last, save_clock, forced));
    // The outer result is that of block_on, the inner one that of the save. A failed save is
    // reported here as a test failure, so false from step means that nothing was written.
    EXPECT_TRUE(saved && *saved);
    return record.states().size() > before;
  }

  std::size_t flushes() {
    auto events = record.events();
    return std::count(events.begin(), events.end(), "flush");
  }

  std::unique_ptr<Runtime> runtime = Runtime::create().value();
  tov::test::TempDir dir;
  fs::path target = dir / "file.bin";
  fs::path path = state::state_path(target);
  tov::test::DiskRecord record{k_size};
  tov::test::FakeClock clock;
  // Built from target and record, so it has to be declared after them. Members are destroyed in
  // reverse order, so this pointer is released before the clock that the context points to.
  std::shared_ptr<TransferContext> context = tov::test::make_context(target, k_size, record, CancelToken());
  state::ResumeState last = tov::test::first_state(target, k_size);
  SaveClock save_clock{0, clock.now(), {}};
};

TEST_F(SaverTest, WritesWhenTheRuleSaysAndNeverClaimsUnflushedBytes) {
  EXPECT_TRUE(step(true)) << "the first forced step writes";
  clock.advance(2s);
  receive(MiB / 2);
  EXPECT_FALSE(step()) << "half a step of progress";
  receive(MiB / 2 + 100);
  clock.advance(2s);
  EXPECT_TRUE(step()) << "a step of progress";
  EXPECT_EQ(record.states().back().segments.front().cursor, MiB + 100);
  // The next step is counted from the total saved here, not from a multiple of the step.
  EXPECT_EQ(save_clock.bytes, MiB + 100);

  clock.advance(2s);
  EXPECT_FALSE(step()) << "nothing new";
  clock.advance(30s);
  std::size_t flushed = flushes();
  // This check writes nothing but still restarts the half-minute. Otherwise the check after the
  // removal, 34 seconds after the last write, would already be due and would put the file back.
  EXPECT_FALSE(step()) << "due, but nothing new and the file is there";
  EXPECT_EQ(flushes(), flushed);

  fs::remove(path);
  clock.advance(2s);
  EXPECT_FALSE(step()) << "not due yet";
  clock.advance(30s);
  EXPECT_TRUE(step()) << "due again, and the file is gone";
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(record.violations(), 0);
}

TEST_F(SaverTest, NewMetadataIsWrittenAtTheNextCheckWithTheLastSegmentsAndNoFlush) {
  ASSERT_TRUE(step(true));
  receive(100'000);
  clock.advance(2s);
  context->validators.etag = "\"v2\"";
  std::size_t flushed = flushes();
  EXPECT_TRUE(step());
  // The state written repeats the segments of the last one, which claim no new bytes, so there is
  // nothing to flush for.
  EXPECT_EQ(flushes(), flushed);
  auto saved = state::read_resume_state(path);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(saved->validators.etag, "\"v2\"");
  EXPECT_EQ(saved->segments.front().cursor, 0u) << "the bytes wait for the rule";
  clock.advance(2s);
  EXPECT_FALSE(step()) << "written once";
}

TEST_F(SaverTest, AFailedFlushWritesNothingAndKeepsTheLastState) {
  ASSERT_TRUE(step(true));
  // Two steps of progress make the save due, so that it gets as far as the flush.
  receive(MiB * 2);
  auto before = last;
  record.fail_flushes_with = ENOSPC;
  clock.advance(2s);
  auto saved = runtime->block_on(save_state(*context, last, save_clock, false));
  ASSERT_TRUE(saved);
  ASSERT_FALSE(*saved);
  EXPECT_EQ(saved->error(), EngineError::DiskFull{});
  EXPECT_EQ(last, before);
  EXPECT_EQ(record.states().size(), 1u);
  // The flag must be cleared on the failing path too, not just after a completed save.
  EXPECT_FALSE(context->shared->saving);
}

TEST_F(SaverTest, TheLoopStopsWhenToldAndReturnsAFailureAtOnce) {
  CancelToken stop;
  const std::size_t before = clock.reads();
  // block_on holds the test's thread until the loop ends, so another thread has to stop it. The
  // token is captured by copy, and stopping the copy also stops the one given to the loop.
  std::thread stopper([&, stop] {
    tov::test::wait_until([&] { return clock.reads() >= before + 2; }); // two rounds have run
    stop.stop();
  });
  auto ended = runtime->block_on(save_loop(5ms, stop, *context, last, save_clock));
  stopper.join();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(*ended);

  record.fail_states_from = 1;
  // No bytes arrive and the clock is not moved in this test, so changed metadata is what makes the
  // loop write. Its token is never stopped, which leaves the failed write as the way out.
  context->validators.last_modified = "Wed, 16 Dec 2026 20:00:00 GMT";
  auto failed = runtime->block_on(save_loop(5ms, CancelToken(), *context, last, save_clock));
  ASSERT_TRUE(failed);
  ASSERT_FALSE(*failed);
  EXPECT_EQ(failed->error(), EngineError::DiskFull{});
}

} // namespace
} // namespace tov::download
