// Workers share one planner under one mutex, as a job's connections do: they
// take ranges, count random chunks, let streams run into the next range,
// stall so that others cut or take their ranges over, give ranges back
// half-written, and write what they counted. In the end every byte must be in
// the file exactly once. The same workers run on threads (for races) and on a
// random single-threaded schedule that checks the table after every step.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/download/planner.hpp"

namespace tov::planner {
namespace {

std::uint8_t pattern(std::uint64_t offset) {
  return static_cast<std::uint8_t>(offset * 131 + offset / 251 + 7);
}

struct Download {
  explicit Download(std::uint64_t size, std::uint64_t min_split)
      : planner(new_planner(size, min_split)), file(size, 0), committed_times(size, 0) {
    // Stalled ranges may be taken over at once.
    planner.slow_after = std::chrono::nanoseconds::zero();
  }

  std::mutex mutex;
  Planner planner;
  std::vector<std::uint8_t> file;
  // How often each byte was made final by a commit.
  std::vector<std::uint8_t> committed_times;
};

struct Counts {
  std::uint64_t take_overs = 0, absorbs = 0, give_ups = 0, refusals = 0;
};

class Worker {
public:
  Worker(Download& d, WorkerId id, std::uint32_t seed) : d_(d), id_(id), random_(seed) {}

  bool done() const { return done_; }
  bool stalled() const { return stall_ > 0; }
  const Counts& counts() const { return counts_; }

  // One action: ask for a range, wait a step while stalled, or take one chunk.
  void step() {
    if (!fetching_) {
      ask();
      return;
    }
    if (stall_ > 0) {
      --stall_;
      return;
    }
    chunk();
  }

private:
  void ask() {
    std::optional<SlotGrant> grant;
    {
      std::lock_guard lock(d_.mutex);
      grant = next_range(d_.planner, id_, preferred_, std::chrono::steady_clock::now());
    }
    preferred_.reset();
    if (!grant) {
      done_ = true;
      return;
    }
    if (grant->taken_from)
      ++counts_.take_overs;
    fetching_ = true;
    offset_ = grant->start;
    written_mark_ = grant->start;
    stall_ = percent() < 25 ? 1 + percent() % 20 : 0;
  }

  void chunk() {
    std::uint64_t length = std::uniform_int_distribution<std::uint64_t>(1, 40'000)(random_);
    std::optional<std::uint64_t> counted;
    {
      std::lock_guard lock(d_.mutex);
      counted = advance_slot(d_.planner, id_, offset_, length);
      if (counted && *counted < length && absorb_next_slot(d_.planner, id_)) {
        ++counts_.absorbs;
        if (auto more = advance_slot(d_.planner, id_, offset_ + *counted, length - *counted))
          *counted += *more;
      }
    }
    if (!counted) { // taken over or absorbed: ask again
      ++counts_.refusals;
      fetching_ = false;
      return;
    }
    if (percent() < 2) { // the connection fails with counted bytes not yet written
      ++counts_.give_ups;
      std::lock_guard lock(d_.mutex);
      release_slot(d_.planner, id_);
      fetching_ = false;
      return;
    }
    for (std::uint64_t i = offset_; i < offset_ + *counted; ++i)
      d_.file[i] = pattern(i);
    offset_ += *counted;
    Commit commit;
    {
      std::lock_guard lock(d_.mutex);
      commit = commit_slot(d_.planner, id_, offset_);
    }
    // Outside the lock on purpose: overlapping commits would be a data race.
    for (std::uint64_t i = written_mark_; i < commit.committed; ++i)
      ++d_.committed_times[i];
    written_mark_ = std::max(written_mark_, commit.committed);
    if (commit.finished) {
      preferred_ = offset_; // the stream would run on here
      fetching_ = false;
    } else if (*counted == 0) {
      fetching_ = false;
    }
  }

  int percent() { return std::uniform_int_distribution<int>(0, 99)(random_); }

  Download& d_;
  WorkerId id_;
  std::mt19937 random_;
  Counts counts_;
  bool done_ = false;
  bool fetching_ = false;
  int stall_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t written_mark_ = 0;
  std::optional<std::uint64_t> preferred_;
};

void expect_table_sound(const Planner& p) {
  std::uint64_t expected = 0;
  std::set<WorkerId> owners;
  for (const auto& s : p.slots) {
    ASSERT_EQ(s.origin, expected);
    ASSERT_LE(s.origin, s.committed);
    ASSERT_LE(s.committed, s.cursor);
    ASSERT_LE(s.cursor, s.end);
    ASSERT_LT(s.origin, s.end);
    if (s.owned)
      ASSERT_TRUE(owners.insert(s.owner).second) << "worker " << s.owner << " owns two slots";
    else
      ASSERT_EQ(s.cursor, s.committed);
    expected = s.end;
  }
  ASSERT_EQ(expected, p.total);
}

void expect_every_byte_once(const Download& d) {
  ASSERT_TRUE(complete(d.planner));
  expect_table_sound(d.planner);
  for (const auto& s : d.planner.slots)
    ASSERT_FALSE(s.owned);
  auto twice =
      std::find_if(d.committed_times.begin(), d.committed_times.end(), [](auto n) { return n != 1; });
  ASSERT_EQ(twice, d.committed_times.end())
      << "byte " << (twice - d.committed_times.begin()) << " written " << int(*twice) << " times";
  for (std::uint64_t i = 0; i < d.file.size(); ++i)
    if (d.file[i] != pattern(i))
      FAIL() << "byte " << i << " holds " << int(d.file[i]);
}

struct StressCase {
  std::uint64_t size;
  std::uint64_t min_split;
  unsigned workers;
};

class PlannerStress : public testing::TestWithParam<StressCase> {};

TEST_P(PlannerStress, ThreadsWriteEveryByteExactlyOnce) {
  const auto& c = GetParam();
  for (std::uint32_t round = 0; round < 4; ++round) {
    Download d(c.size, c.min_split);
    std::vector<std::thread> threads;
    for (WorkerId w = 0; w < c.workers; ++w) {
      threads.emplace_back([&d, w, round] {
        Worker worker(d, w, round * 1000 + w);
        while (!worker.done()) {
          if (worker.stalled())
            std::this_thread::yield();
          worker.step();
        }
      });
    }
    for (auto& t : threads)
      t.join();
    SCOPED_TRACE(testing::Message() << "round " << round);
    expect_every_byte_once(d);
  }
}

TEST_P(PlannerStress, RandomScheduleKeepsTheTableSoundAtEveryStep) {
  const auto& c = GetParam();
  Counts total;
  for (std::uint32_t round = 0; round < 4; ++round) {
    Download d(c.size, c.min_split);
    std::vector<Worker> workers;
    for (WorkerId w = 0; w < c.workers; ++w)
      workers.emplace_back(d, w, round * 7919 + w);
    std::mt19937 schedule(round);
    for (;;) {
      std::vector<Worker*> running;
      for (auto& w : workers)
        if (!w.done())
          running.push_back(&w);
      if (running.empty())
        break;
      running[std::uniform_int_distribution<std::size_t>(0, running.size() - 1)(schedule)]->step();
      expect_table_sound(d.planner);
      if (testing::Test::HasFatalFailure())
        return;
    }
    SCOPED_TRACE(testing::Message() << "round " << round);
    expect_every_byte_once(d);
    for (const auto& w : workers) {
      total.take_overs += w.counts().take_overs;
      total.absorbs += w.counts().absorbs;
      total.give_ups += w.counts().give_ups;
      total.refusals += w.counts().refusals;
    }
  }
  // The schedule is fixed by its seeds: these paths are taken, not hoped for.
  if (c.size >= (1u << 20)) {
    EXPECT_GT(total.take_overs, 0u);
    EXPECT_GT(total.absorbs, 0u);
    EXPECT_GT(total.give_ups, 0u);
    EXPECT_GT(total.refusals, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlannerStress,
                         testing::Values(StressCase{4 << 20, 12'288, 8}, StressCase{1 << 20, 1, 16},
                                         StressCase{300'001, 4096, 4}, StressCase{777, 1, 8}),
                         [](const auto& info) {
                           return "size" + std::to_string(info.param.size) + "_workers" +
                                  std::to_string(info.param.workers);
                         });

} // namespace
} // namespace tov::planner
