// Reading one range into the part file: the bytes asked again in front of
// the range, a slot taken away mid-read, a short answer, a stop, the open
// answer running on into the following slots, the buffer and speed rules,
// and a slow connection giving its range up against a real nginx.

#include <chrono>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/wait.hpp"
#include "engine/core/limiter.hpp"
#include "engine/download/read_range.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/worker.hpp"
#include "http_fixture.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"
#include "worker_support.hpp"

namespace tov::download {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Gives the content from `from` in pieces, each exactly its size; `before`
// runs before piece i is given; after `hang_after` pieces it waits for the
// stop; `ahead`: a source that fills its own buffer while the reader is away.
class Pieces final : public BodySource {
public:
  Pieces(std::uint64_t from, std::vector<std::uint64_t> sizes) : at_(from), sizes_(std::move(sizes)) {}

  Task<std::expected<std::optional<Bytes>, EngineError>> next_chunk(CancelToken token) override {
    if (before)
      before(next_);
    if (hang_after && next_ == *hang_after) {
      co_await sleep(1h, token);
      co_return std::unexpected(EngineError::Cancelled{});
    }
    if (next_ == sizes_.size())
      co_return std::optional<Bytes>{};
    const auto bytes = tov::test::content(at_, sizes_[next_]);
    Bytes piece(bytes.begin(), bytes.end());
    at_ += sizes_[next_++];
    co_return std::optional<Bytes>(std::move(piece));
  }
  std::optional<std::uint64_t> expected_size() const override { return std::nullopt; }
  bool fills_ahead() const override { return ahead; }

  std::function<void(std::size_t)> before;
  std::optional<std::size_t> hang_after;
  bool ahead = false;

private:
  std::uint64_t at_;
  std::vector<std::uint64_t> sizes_;
  std::size_t next_ = 0;
};

class ReadRangeTest : public ::testing::Test {
protected:
  static constexpr std::uint64_t k_size = 100'000;

  // The planner's slots as (start, end) pairs; the worker 0 takes the first.
  void plan(std::vector<state::SavedSegment> segments) {
    context->shared->plan() = planner::from_segments(segments, k_size, 4'096).value();
    grant = planner::next_range(*context->shared->plan(), 0, std::nullopt).value();
  }

  RangeOutcome read(BodySource& body, std::uint64_t overlap, bool continuation = false) {
    auto outcome =
        runtime->block_on(read_range(*context, 0, body, {grant.start, grant.end}, overlap, continuation));
    EXPECT_TRUE(outcome);
    return outcome ? *outcome : std::unexpected(EngineError::Cancelled{});
  }

  std::vector<planner::Slot> slots() { return context->shared->plan()->slots; }

  std::string part_text() { return tov::test::read_file(part_path(target)); }

  std::unique_ptr<Runtime> runtime = Runtime::create().value();
  tov::test::TempDir dir;
  fs::path target = dir / "file.bin";
  CancelToken job_token;
  std::shared_ptr<TransferContext> context =
      tov::test::worker_context(target, "http://127.0.0.1/file.bin", k_size, std::nullopt, job_token);
  planner::SlotGrant grant;
};

TEST_F(ReadRangeTest, WholeRangeIsWrittenAndComplete) {
  plan({{0, 0, k_size}});
  Pieces body(0, {30'000, 30'000, 40'000});
  EXPECT_EQ(read(body, 0), (RangeComplete{true, k_size}));
  EXPECT_EQ(part_text(), tov::test::content_text(k_size));
  EXPECT_EQ(context->shared->buffered, 0u);
  EXPECT_EQ(context->shared->limiter.passed(), k_size);
}

TEST_F(ReadRangeTest, BytesAskedAgainMustMatchThePartFile) {
  struct Case {
    bool same;
    RangeOutcome expected;
  };
  for (const Case& c :
       {Case{true, RangeComplete{true, k_size}}, Case{false, std::unexpected(EngineError::FileChanged{})}}) {
    SCOPED_TRACE(c.same);
    std::string on_disk = tov::test::content_text(50'000);
    if (!c.same)
      on_disk[50'000 - 10] ^= 0x5a;
    tov::test::write_file(part_path(target), on_disk);
    plan({{0, 50'000, k_size}});
    ASSERT_EQ(grant.skip, 50'000u);
    Pieces body(50'000 - 64, {10'000, 40'064});
    EXPECT_EQ(read(body, 64), c.expected);
    if (c.same)
      EXPECT_EQ(part_text(), tov::test::content_text(k_size));
    else
      EXPECT_EQ(part_text(), on_disk) << "nothing is written after a mismatch";
  }
}

TEST_F(ReadRangeTest, SlotTakenAwayRefundsThePieceAndDropsTheBuffer) {
  context->settings.shared_limiter = std::make_shared<limiter::Limiter>();
  plan({{0, 0, k_size}});
  Pieces body(0, {10'000, 10'000, 10'000, 10'000});
  body.before = [this](std::size_t piece) {
    if (piece == 2) {
      planner::release_slot(*context->shared->plan(), 0); // another worker takes it over
    }
  };
  EXPECT_EQ(read(body, 0), (RangeComplete{false, 0}));
  EXPECT_EQ(context->shared->limiter.passed(), 20'000u);
  EXPECT_EQ(context->settings.shared_limiter->passed(), 20'000u);
  EXPECT_EQ(context->shared->buffered, 0u);
  EXPECT_EQ(part_text(), "") << "the taken slot's bytes are not written";
}

TEST_F(ReadRangeTest, AnswerEndingOneByteShortKeepsWhatCame) {
  plan({{0, 0, k_size}});
  Pieces body(0, {60'000, 39'999});
  auto outcome = read(body, 0);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().is<EngineError::ShortBody>()) << outcome.error().message();
  EXPECT_EQ(slots().front().committed, k_size - 1);
  EXPECT_EQ(part_text(), tov::test::content_text(k_size - 1));
}

TEST_F(ReadRangeTest, StopWritesTheBufferFirst) {
  plan({{0, 0, k_size}});
  Pieces body(0, {30'000, 30'000, 40'000});
  body.hang_after = 2;
  body.before = [this](std::size_t piece) {
    if (piece == 2)
      context->workers_cancel.stop();
  };
  auto outcome = read(body, 0);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().is<EngineError::Cancelled>());
  EXPECT_EQ(slots().front().committed, 60'000u);
  EXPECT_EQ(part_text(), tov::test::content_text(60'000));
}

TEST_F(ReadRangeTest, OpenAnswerRunsOnUntilRangesAreKnownToWork) {
  for (std::uint8_t verdict : {0, 1}) {
    SCOPED_TRACE(int(verdict));
    context->ranges_verdict = verdict;
    tov::test::write_file(part_path(target), ""); // the same file, emptied
    plan({{0, 0, 50'000}, {50'000, 50'000, k_size}});
    Pieces body(0, {k_size});
    const std::uint64_t end = verdict == 0 ? k_size : 50'000;
    EXPECT_EQ(read(body, 0, true), (RangeComplete{true, end}));
    EXPECT_EQ(slots().size(), verdict == 0 ? 1u : 2u);
    EXPECT_EQ(part_text(), tov::test::content_text(end));
    planner::release_slot(*context->shared->plan(), 0);
  }
}

// While the state saver writes, each connection's buffer grows only to its
// share of the job's buffer memory and is written there, so a slow flush
// cannot pile up the whole stream in memory.
TEST_F(ReadRangeTest, WhileSavingABufferIsWrittenAtItsShare) {
  auto writes = std::make_shared<std::vector<std::size_t>>();
  auto writes_mutex = std::make_shared<std::mutex>();
  platform::FileCalls calls = platform::FileCalls::system();
  calls.pwrite = [writes, writes_mutex](int fd, const void* data, std::size_t n, off_t at) {
    std::lock_guard lock(*writes_mutex);
    writes->push_back(n);
    return ::pwrite(fd, data, n, at);
  };
  const fs::path part = part_path(target);
  context->part_file.reset(); // its lock would refuse the second opening
  auto fd = platform::open_part(calls, part, platform::Create::existing_only).value();
  context->part_file = std::make_shared<PartFileHandle>(std::move(fd), part, calls);
  constexpr std::uint32_t k_connections = 128;
  const std::uint64_t share = buffer_cap(k_connections);
  ASSERT_LT(share, k_size / 2);
  context->settings.connections = k_connections;
  context->shared->saving = true;
  plan({{0, 0, k_size}});

  Pieces body(0, std::vector<std::uint64_t>(10, k_size / 10));
  EXPECT_EQ(read(body, 0), (RangeComplete{true, k_size}));
  EXPECT_EQ(part_text(), tov::test::content_text(k_size));
  std::lock_guard lock(*writes_mutex);
  EXPECT_GT(writes->size(), 1u) << "the saving did not hold the whole range";
  for (std::size_t n : *writes)
    EXPECT_LT(n, share + k_size / 10);
}

// A buffer never grows past the room it was made with: a piece that does
// not fit what is gathered starts the next buffer, and the gathered bytes
// are written first. Every write holds at most that room (or one piece that
// is larger on its own), for sources that fill ahead and sources read on
// demand, and the file is whole.
TEST_F(ReadRangeTest, APieceThatDoesNotFitTheBufferStartsTheNextOne) {
  constexpr std::uint64_t k_file = 1'200'000;
  struct Case {
    const char* name;
    std::vector<std::uint64_t> pieces; // up to the file's end, then its rest
    bool ahead;
    std::uint32_t connections; // 16: each buffer gathers k_segment_buffer
  };
  const Case cases[] = {
      {"small then nearly full, read on demand", {60'000, 120'000, 50'000, 131'072, 70'000}, false, 16},
      {"small then nearly full, filling ahead", {60'000, 120'000, 50'000, 131'072, 70'000}, true, 16},
      {"pieces larger than the room", {30'000, 200'000, 90'000, 300'000}, false, 16},
      {"pieces larger than the room, filling ahead", {30'000, 200'000, 90'000, 300'000}, true, 16},
      {"a lone connection, written behind its reading", {200'000, 250'000, 100'000, 280'000}, false, 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / fmt::format("grow-{}.bin", n++);
    auto writes = std::make_shared<std::vector<std::size_t>>();
    auto writes_mutex = std::make_shared<std::mutex>();
    platform::FileCalls calls = platform::FileCalls::system();
    calls.pwrite = [writes, writes_mutex](int fd, const void* data, std::size_t size, off_t at) {
      std::lock_guard lock(*writes_mutex);
      writes->push_back(size);
      return ::pwrite(fd, data, size, at);
    };
    CancelToken token;
    auto job = tov::test::worker_context(file, "http://127.0.0.1/file.bin", k_file, std::nullopt, token);
    const fs::path part = part_path(file);
    job->part_file.reset(); // its lock would refuse the second opening
    auto fd = platform::open_part(calls, part, platform::Create::existing_only).value();
    job->part_file = std::make_shared<PartFileHandle>(std::move(fd), part, calls);
    job->settings.connections = c.connections;
    const std::vector<state::SavedSegment> whole{{0, 0, k_file}};
    job->shared->plan() = planner::from_segments(whole, k_file, 4'096).value();
    const auto slot = planner::next_range(*job->shared->plan(), 0, std::nullopt).value();

    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    std::uint64_t largest = 0;
    while (total < k_file)
      for (std::uint64_t size : c.pieces) {
        size = std::min(size, k_file - total);
        if (size == 0)
          break;
        sizes.push_back(size);
        total += size;
        largest = std::max(largest, size);
      }
    Pieces body(0, sizes);
    body.ahead = c.ahead;
    auto outcome = runtime->block_on(read_range(*job, 0, body, {slot.start, slot.end}, 0, false));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, (RangeComplete{true, k_file}));
    EXPECT_EQ(tov::test::read_file(part), tov::test::content_text(k_file));
    const std::uint64_t room = gather_size(buffer_cap(c.connections)) + (k_segment_room - k_segment_buffer);
    const std::uint64_t most = std::max(room, largest);
    std::lock_guard lock(*writes_mutex);
    for (std::size_t size : *writes)
      EXPECT_LE(size, most);
  }
}

TEST(ReadRangeRules, BufferCapFollowsTheConnections) {
  EXPECT_EQ(buffer_cap(8), 524'288u);
  EXPECT_EQ(buffer_cap(0), 4'194'304u);
  EXPECT_EQ(buffer_cap(1), 4'194'304u);
  EXPECT_EQ(buffer_cap(200), 32'768u);
}

TEST(ReadRangeRules, SlowConnectionIsMuchSlowerWithMuchLeft) {
  struct Case {
    std::uint64_t speed, best, left;
    bool slow;
  };
  for (const Case& c :
       {Case{100'000, 1'000'000, 10'000'000, true}, Case{100'000, 1'000'000, 150'000, false},
        Case{250'000, 1'000'000, 10'000'000, false}, Case{0, 1'000'000, 3, true},
        Case{std::uint64_t{1} << 62, std::numeric_limits<std::uint64_t>::max(), 1ull << 63, false}}) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << c.best << " " << c.left);
    EXPECT_EQ(too_slow(c.speed, c.best, c.left), c.slow);
  }
  EXPECT_EQ(speed_of(1'000, 2s), 500u);
  EXPECT_EQ(speed_of(1'000, 0s), 0u);
  EXPECT_EQ(speed_of(std::numeric_limits<std::uint64_t>::max(), 1ns),
            std::numeric_limits<std::uint64_t>::max());
}

// The connection asking from byte 0 is held to 16 KB/s; the others are not.
constexpr const char* k_slow_first = R"(
  server {
    listen 127.0.0.1:{port};
    root {root};
    location / {
      if ($http_range ~ "^bytes=0-") { set $limit_rate 16k; }
    }
  }
)";

class SlowConnectionTest : public http::test::HttpFixture {
protected:
  void TearDown() override {
    wait_for_dropped_answers();
    http::test::HttpFixture::TearDown();
  }
};

TEST_F(SlowConnectionTest, MuchSlowerConnectionGivesItsRangeUp) {
  constexpr std::uint64_t k_file = 4 * 1'048'576;
  tov::test::TempDir server_dir;
  tov::test::Nginx nginx(server_dir.path(), k_slow_first);
  const std::string body = tov::test::content_text(k_file);
  tov::test::write_file(nginx.root() / "file.bin", body);
  ASSERT_TRUE(nginx.start()) << nginx.error_log();
  const std::string address = fmt::format("http://127.0.0.1:{}/file.bin", nginx.port());

  tov::test::TempDir dir;
  const fs::path target = dir / "file.bin";
  CancelToken job_token;
  // Pieces no smaller than a megabyte: the fast connection cannot split the
  // slow one's range away, so only giving it up ends the wait.
  auto context = tov::test::worker_context(target, address, k_file, client(), job_token, 1'048'576);
  context->settings.connections = 2;
  const auto started = std::chrono::steady_clock::now();
  auto result = runtime->block_on(
      run_transfer(nullptr, tov::test::state_for(target, address, k_file), context, connection_worker));
  ASSERT_TRUE(result);
  ASSERT_TRUE(*result) << result->error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_EQ(tov::test::read_file(part_path(target)), body);
  auto snapshot = *job_snapshot(*context->shared);
  bool logged = false;
  for (const auto& entry : snapshot.log)
    logged = logged || (entry.text.starts_with("Connection ") &&
                        entry.text.ends_with(": much slower than the other connections; reconnecting"));
  EXPECT_TRUE(logged);
  EXPECT_GT(context->shared->best_speed, 0u);
}

} // namespace
} // namespace tov::download
