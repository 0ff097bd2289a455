// The writers: a single stream into the part file (whole, short, stopped,
// failing disk), a worker's buffer written at its offset with the planner's
// written mark moved after it, and the limiters on the path.

#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "base/wait.hpp"
#include "engine/download/writer.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "transfer_support.hpp"

namespace tov::download {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A body of given pieces; after `hang_after` pieces it waits for the stop.
class FakeBody final : public BodySource {
public:
  // `hanging` opens when the body hangs after `hang_after` pieces.
  FakeBody(std::vector<std::uint64_t> pieces, std::optional<std::uint64_t> size,
           std::optional<std::size_t> hang_after = std::nullopt, tov::test::Latch* hanging = nullptr)
      : pieces_(std::move(pieces)), size_(size), hang_after_(hang_after), hanging_(hanging) {}

  // Hands out the next piece, or an empty optional once none is left. The hang check comes before
  // the end check, so a body told to hang after its last piece hangs instead of ending.
  Task<std::expected<std::optional<Bytes>, EngineError>> next_chunk(CancelToken token) override {
    if (hang_after_ && next_ == *hang_after_) {
      if (hanging_)
        hanging_->release();
      // The hour is only an upper bound: a stop on the token ends the sleep early. The latch is
      // released first, so a waiting test knows that the earlier pieces have been taken and no
      // more will come.
      co_await sleep(1h, token);
      co_return std::unexpected(EngineError::Cancelled{});
    }
    if (next_ == pieces_.size())
      co_return std::optional<Bytes>{};
    // Each piece is cut from the test content at the running offset, so the pieces joined together
    // equal content(0, total), which the tests compare with the file.
    const auto bytes = tov::test::content(at_, pieces_[next_]);
    Bytes piece(bytes.begin(), bytes.end());
    at_ += pieces_[next_++];
    co_return std::optional<Bytes>(std::move(piece));
  }
  std::optional<std::uint64_t> expected_size() const override { return size_; }

private:
  std::vector<std::uint64_t> pieces_;
  std::optional<std::uint64_t> size_;
  std::optional<std::size_t> hang_after_;
  tov::test::Latch* hanging_;
  std::size_t next_ = 0;
  std::uint64_t at_ = 0;
};

class WriterTest : public ::testing::Test {
protected:
  static constexpr std::uint64_t k_size = 100'000;

  // Unwraps two results: the outer one tells whether the task ran, the inner one is the writer's
  // own. A failed run comes back as Cancelled, which one test expects, so the EXPECT_TRUE is what
  // keeps such a run from passing.
  std::expected<std::uint64_t, EngineError> write(std::unique_ptr<BodySource> body, CancelToken cancel = {}) {
    auto result =
        runtime->block_on(write_body(std::move(body), context->part_file, context->shared, cancel, nullptr));
    EXPECT_TRUE(result);
    return result ? *result : std::unexpected(EngineError::Cancelled{});
  }

  std::unique_ptr<Runtime> runtime = Runtime::create().value();
  tov::test::TempDir dir;
  fs::path target = dir / "file.bin";
  tov::test::DiskRecord record{k_size};
  // Built from target and record, so it has to be declared after them.
  std::shared_ptr<TransferContext> context = tov::test::make_context(target, k_size, record, CancelToken());
};

TEST_F(WriterTest, ASingleStreamEndsByItsKnownLength) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> pieces;
    std::optional<std::uint64_t> size;
    std::optional<EngineError> error;
  };
  // The short case delivers 400 + 500 = 900 of 1000 bytes; with no size known, 1 + 2 + 3 = 6 bytes
  // are a complete body.
  const Case cases[] = {
      {"exact", {400, 600}, 1000, std::nullopt},
      {"short", {400, 500}, 1000, EngineError::ShortBody{}},
      {"no size known", {1, 2, 3}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto written = write(std::make_unique<FakeBody>(c.pieces, c.size));
    std::uint64_t total = 0;
    for (auto n : c.pieces)
      total += n;
    if (c.error) {
      EXPECT_EQ(written, std::unexpected(*c.error)) << c.name;
      continue;
    }
    ASSERT_TRUE(written) << c.name;
    EXPECT_EQ(*written, total) << c.name;
    auto snapshot = *job_snapshot(*context->shared);
    ASSERT_FALSE(snapshot.connections.empty());
    EXPECT_EQ(snapshot.connections.front().state.kind, ConnectionState::Kind::done) << c.name;
    // The cases share one part file, so only its first total bytes are compared, not its length.
    auto file = tov::test::read_all(part_path(target));
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + total, tov::test::content(0, total).begin()))
        << c.name;
  }
}

TEST_F(WriterTest, AStoppedStreamKeepsWhatItWrote) {
  CancelToken cancel;
  tov::test::Latch hanging;
  // The thread stops its own copy of the token, which also stops the one given to the writer. The
  // latch is held by reference, so the thread must be joined before the test ends.
  std::thread stopper([cancel, &hanging] {
    hanging.wait(); // two pieces are in
    cancel.stop();
  });
  // The body hangs after two of its three pieces, so 300 + 300 = 600 of the 900 bytes reach the
  // file.
  auto written =
      write(std::make_unique<FakeBody>(std::vector<std::uint64_t>{300, 300, 300}, 900, 2, &hanging), cancel);
  stopper.join();
  EXPECT_EQ(written, std::unexpected(EngineError(EngineError::Cancelled{})));
  auto file = tov::test::read_all(part_path(target));
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 600, tov::test::content(0, 600).begin()));
}

TEST_F(WriterTest, AFullDiskEndsTheStream) {
  // The disk record makes writes fail with this errno, which must surface as DiskFull; EIO in the
  // flush tests surfaces as Io.
  record.fail_writes_with = ENOSPC;
  EXPECT_EQ(write(std::make_unique<FakeBody>(std::vector<std::uint64_t>{10}, 10)),
            std::unexpected(EngineError(EngineError::DiskFull{})));
}

class FlushTest : public WriterTest {
protected:
  // Worker 0 takes its range first, because receive and flush act on the front slot in its name.
  FlushTest() { EXPECT_TRUE(planner::next_range(*context->shared->plan(), 0, std::nullopt)); }
  // Receives n bytes at the slot's cursor into `buffer`.
  void receive(std::uint64_t n) {
    JobShared& job = *context->shared;
    std::uint64_t at = job.plan()->slots.front().cursor;
    // The offset is read before this call because advancing moves the cursor. All n bytes must be
    // accepted, so a test cannot receive past the slot's end.
    ASSERT_EQ(planner::advance_slot(*job.plan(), 0, at, n), n);
    auto bytes = tov::test::content(at, n);
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    job.buffered += n;
  }
  std::expected<Flushed, EngineError> flush() {
    auto result = runtime->block_on(flush_buffer(*context, offset, buffer, 0));
    EXPECT_TRUE(result);
    return result ? *result : std::unexpected(EngineError::Cancelled{});
  }
  std::uint64_t committed() { return context->shared->plan()->slots.front().committed; }

  std::uint64_t offset = 0;
  Bytes buffer;
};

TEST_F(FlushTest, MovesTheWrittenMarkAfterTheWrite) {
  receive(5000);
  EXPECT_EQ(flush(), (Flushed{false, 5000}));
  EXPECT_EQ(offset, 5000u);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(context->shared->buffered, 0u);
  EXPECT_EQ(committed(), 5000u);
  EXPECT_EQ(job_snapshot(*context->shared)->connections.at(0).downloaded, 5000u);

  // The remaining 95,000 bytes bring the mark to 100,000, the end of the slot, so this flush
  // reports it finished.
  receive(k_size - 5000);
  EXPECT_EQ(flush(), (Flushed{true, k_size}));
  EXPECT_FALSE(context->shared->plan()->slots.front().owned) << "a finished slot is free again";
  EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(part_path(target))),
            tov::test::sha256_of(tov::test::content(0, k_size)));
}

TEST_F(FlushTest, AnEmptyBufferStillMovesTheMark) {
  receive(3000);
  // Written by another path: only the mark is missing.
  ASSERT_TRUE(context->part_file->write_all_at(0, buffer));
  // Emptying the buffer by hand skips the flush's bookkeeping, so the buffered count and the
  // offset are set by hand too. The mark still stands at 0, and the flush has to bring it up to
  // the offset, 3000.
  buffer.clear();
  context->shared->buffered = 0;
  offset = 3000;
  EXPECT_EQ(flush(), (Flushed{false, 3000}));
  EXPECT_EQ(committed(), 3000u);
}

TEST_F(FlushTest, AFailedWriteMovesNothing) {
  receive(4000);
  record.fail_writes_with = EIO;
  auto flushed = flush();
  ASSERT_FALSE(flushed);
  EXPECT_TRUE(flushed.error().is<EngineError::Io>());
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(committed(), 0u);
  EXPECT_EQ(context->shared->buffered, 0u) << "the bytes are gone from the buffer either way";
}

TEST(LimiterPathTest, NoLimitNeverWaitsButCounts) {
  auto runtime = Runtime::create().value();
  // A rate of 0 means no limit.
  limiter::Limiter own(0), shared(0);
  auto started = std::chrono::steady_clock::now();
  auto passed = runtime->block_on(pass_limiters(own, &shared, 10'000'000, CancelToken()));
  ASSERT_TRUE(passed);
  EXPECT_TRUE(*passed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(own.passed(), 10'000'000u);
  EXPECT_EQ(shared.passed(), 10'000'000u);
}

TEST(LimiterPathTest, AStopCutsALimiterWaitShort) {
  auto runtime = Runtime::create().value();
  limiter::Limiter own(1000); // 100 s for what is asked
  CancelToken cancel;
  std::thread stopper([cancel, &own] {
    // The limiter counts bytes when they are taken, before the wait for them is over, so the count
    // tells this thread when the stop will hit a running wait.
    tov::test::wait_until([&] { return own.passed() == 100'000; }); // taken: the wait is on
    cancel.stop();
  });
  auto started = std::chrono::steady_clock::now();
  auto passed = runtime->block_on(pass_limiters(own, nullptr, 100'000, cancel));
  stopper.join();
  ASSERT_TRUE(passed);
  EXPECT_EQ(*passed, std::unexpected(EngineError(EngineError::Cancelled{})));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// A wait handed out under a limit ends early when the limit is lifted or
// raised: a connection is never held to the old rate.
TEST(LimiterPathTest, ALiftedOrRaisedLimitEndsAWaitAlreadyHandedOut) {
  // 0 lifts the limit; at 10,000,000 per second the same 100,000 bytes take about 10 ms.
  for (std::uint64_t new_rate : {std::uint64_t{0}, std::uint64_t{10'000'000}}) {
    auto runtime = Runtime::create().value();
    // A fresh limiter each round starts its count at 0; a reused one would let the changer thread
    // act before the wait began.
    limiter::Limiter own(1000); // 100 s for what is asked
    std::thread changer([&own, new_rate] {
      tov::test::wait_until([&] { return own.passed() == 100'000; }); // taken: the wait is on
      own.set_rate(new_rate);
    });
    auto started = std::chrono::steady_clock::now();
    auto passed = runtime->block_on(pass_limiters(own, nullptr, 100'000, CancelToken()));
    changer.join();
    ASSERT_TRUE(passed);
    EXPECT_TRUE(*passed) << new_rate;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the old rate would hold it 100 s";
  }
}

} // namespace
} // namespace tov::download
