// A worker's buffer written behind its reading: the written mark moves only
// when a write is settled, and only over that write's bytes; a write that
// fails in flight ends with its error and moves nothing; a WriteBehind
// dropped with a write in flight never counts it, whatever the write does
// afterwards.

#include <fcntl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "engine/download/writer.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "transfer_support.hpp"

namespace tov::download {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint64_t k_size = 200'000;
constexpr std::uint32_t k_worker = 0;

using Settled = std::expected<std::optional<Flushed>, EngineError>;

// One worker holding the whole file's slot, its buffer and its WriteBehind.
class Rig {
public:
  explicit Rig(Runtime& on) : runtime(on) {
    EXPECT_TRUE(planner::next_range(*context->shared->plan(), k_worker, std::nullopt));
  }

  // Receives n bytes at the slot's cursor into the buffer.
  void receive(std::uint64_t n) {
    JobShared& job = *context->shared;
    const std::uint64_t at = job.plan()->slots.front().cursor;
    ASSERT_EQ(planner::advance_slot(*job.plan(), k_worker, at, n), n);
    auto bytes = tov::test::content(at, n);
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    job.buffered += n;
  }

  // start() spawns the write on the blocking pool: it runs on a task.
  void start() {
    auto body = [this]() -> Task<void> {
      behind->start(offset, buffer);
      co_return;
    };
    ASSERT_TRUE(runtime.block_on(body()));
  }

  Settled settle() {
    auto settled = runtime.block_on(behind->settle());
    EXPECT_TRUE(settled);
    return settled ? *settled : std::unexpected(EngineError::Cancelled{});
  }

  std::uint64_t committed() const { return shared->plan()->slots.front().committed; }
  std::uint64_t downloaded() const {
    auto connections = job_snapshot(*shared)->connections;
    return connections.empty() ? 0 : connections.front().downloaded;
  }

  // Whether the part file holds the download's bytes [at, at + n) before
  // long: the write in flight has reached the file.
  bool landed(std::uint64_t at, std::uint64_t n) const {
    const auto expected = tov::test::content(at, n);
    return tov::test::wait_until([&] {
      auto file = tov::test::read_all(part_path(target));
      return file.size() >= at + n && std::equal(expected.begin(), expected.end(), file.begin() + at);
    });
  }

  Runtime& runtime;
  tov::test::TempDir dir;
  fs::path target = dir / "file.bin";
  tov::test::DiskRecord record{k_size};
  std::shared_ptr<TransferContext> context = tov::test::make_context(target, k_size, record, CancelToken());
  std::shared_ptr<JobShared> shared = context->shared;
  std::optional<WriteBehind> behind{std::in_place, *context, k_worker};
  std::uint64_t offset = 0;
  Bytes buffer;
};

class WriteBehindTest : public ::testing::Test {
protected:
  std::unique_ptr<Runtime> runtime = Runtime::create().value();
};

TEST_F(WriteBehindTest, TheMarkMovesOnlyOverSettledWritesInOrder) {
  Rig rig(*runtime);
  const std::uint64_t pieces[] = {5'000, 80'000, 1, 114'999};
  std::uint64_t written = 0; // the end of the settled writes
  rig.receive(pieces[0]);
  for (std::size_t i = 0; i < std::size(pieces); ++i) {
    SCOPED_TRACE(i);
    const std::uint64_t at = rig.offset;
    const std::uint64_t n = pieces[i];
    ASSERT_EQ(at, written);
    rig.start();
    EXPECT_TRUE(rig.behind->in_flight());
    EXPECT_EQ(rig.offset, at + n);
    EXPECT_TRUE(rig.buffer.empty());

    // The bytes are in the file, yet not counted until the write is settled.
    ASSERT_TRUE(rig.landed(at, n));
    EXPECT_EQ(rig.committed(), written);
    EXPECT_EQ(rig.downloaded(), written);
    EXPECT_EQ(rig.shared->buffered, n);

    // The reading goes on meanwhile: the next piece is received (the slot's
    // cursor moves past the write) but only the write in flight is settled.
    if (i + 1 < std::size(pieces))
      rig.receive(pieces[i + 1]);
    written = at + n;
    EXPECT_EQ(rig.settle(), Settled(Flushed{written == k_size, written}));
    EXPECT_FALSE(rig.behind->in_flight());
    EXPECT_EQ(rig.committed(), written);
    EXPECT_EQ(rig.downloaded(), written);
    EXPECT_EQ(rig.shared->buffered, rig.buffer.size());
  }
  EXPECT_EQ(written, k_size);
  EXPECT_EQ(rig.settle(), Settled(std::nullopt)) << "nothing in flight";
  EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(part_path(rig.target))),
            tov::test::sha256_of(tov::test::content(0, k_size)));
}

// Real write failures: a handle whose descriptor was opened for reading only,
// and a device that is always full.
TEST_F(WriteBehindTest, AWriteThatFailsInFlightEndsWithItsErrorAndMovesNothing) {
  struct Case {
    const char* name;
    bool read_only_part; // else the full device
    bool (*expected)(const EngineError&);
  };
  const Case cases[] = {
      {"read-only descriptor", true, [](const EngineError& e) { return e.is<EngineError::Io>(); }},
      {"full device", false, [](const EngineError& e) { return e.is<EngineError::DiskFull>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(*runtime);
    rig.receive(8'000);
    rig.start();
    ASSERT_EQ(rig.settle(), Settled(Flushed{false, 8'000}));

    const fs::path path = c.read_only_part ? part_path(rig.target) : fs::path("/dev/full");
    platform::UniqueFd fd(::open(path.c_str(), (c.read_only_part ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0) << path;
    rig.context->part_file = std::make_shared<PartFileHandle>(std::move(fd), path);

    rig.receive(6'000);
    rig.start();
    Settled settled = rig.settle();
    ASSERT_FALSE(settled);
    EXPECT_TRUE(c.expected(settled.error())) << settled.error().message();
    EXPECT_FALSE(rig.behind->in_flight());
    EXPECT_EQ(rig.committed(), 8'000u);
    EXPECT_EQ(rig.downloaded(), 8'000u);
    EXPECT_EQ(rig.shared->buffered, 0u) << "the failed bytes leave the buffered count";
    EXPECT_EQ(rig.settle(), Settled(std::nullopt)) << "the failure is reported once";
  }
}

// The write is held back by the save pause until its WriteBehind and the
// whole transfer context are gone; it then finishes on its own (under ASan:
// without touching either) and is never counted.
TEST_F(WriteBehindTest, ADroppedWriteBehindNeverCountsItsWrite) {
  Rig rig(*runtime);
  auto pause = std::make_shared<std::shared_mutex>();
  rig.context->settings.save_pause = SavePause{pause};
  rig.receive(10'000);
  pause->lock();
  rig.start();
  rig.behind.reset();
  EXPECT_EQ(rig.shared->buffered, 0u) << "its bytes are no longer counted as received";
  rig.context.reset();
  pause->unlock();

  EXPECT_TRUE(rig.landed(0, 10'000));
  runtime->stop(); // the write's job has ended
  EXPECT_EQ(rig.committed(), 0u);
  EXPECT_EQ(rig.downloaded(), 0u);
  EXPECT_EQ(rig.shared->buffered, 0u);
}

} // namespace
} // namespace tov::download
