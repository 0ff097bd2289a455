// Per-chunk cost of the segment planner and the speed limiter with 1, 8 and
// 32 threads, each thread a connection worker. The planner runs under one
// mutex, as a job keeps it; every chunk is one count and one commit.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <benchmark/benchmark.h>

#include "engine/core/limiter.hpp"
#include "engine/download/planner.hpp"

namespace {

using namespace tov;

constexpr std::uint64_t k_chunk = 16'384;

struct SharedPlanner {
  std::mutex mutex;
  planner::Planner table;
};

SharedPlanner* g_planner = nullptr;

void PlannerPerChunk(benchmark::State& state) {
  if (state.thread_index() == 0) {
    g_planner = new SharedPlanner;
    // Large enough never to run out, with many slots already cut.
    g_planner->table = planner::new_planner(std::uint64_t{1} << 50, 12'288);
  }
  // The loop's start waits for every thread, so the table exists from here on.
  const auto worker = static_cast<planner::WorkerId>(state.thread_index());
  std::optional<planner::SlotGrant> grant;
  std::uint64_t offset = 0;
  for (auto _ : state) {
    if (!grant) {
      std::lock_guard lock(g_planner->mutex);
      grant = planner::next_range(g_planner->table, worker, std::nullopt);
      offset = grant ? grant->start : 0;
    }
    if (!grant)
      continue; // never: the table is far too large to run out
    std::optional<std::uint64_t> counted;
    {
      std::lock_guard lock(g_planner->mutex);
      counted = planner::advance_slot(g_planner->table, worker, offset, k_chunk);
    }
    if (!counted) {
      grant.reset();
      continue;
    }
    offset += *counted;
    planner::Commit commit;
    {
      std::lock_guard lock(g_planner->mutex);
      commit = planner::commit_slot(g_planner->table, worker, offset);
    }
    if (commit.finished)
      grant.reset();
    benchmark::DoNotOptimize(commit);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_chunk));
  if (state.thread_index() == 0) {
    state.counters["slots"] = static_cast<double>(g_planner->table.slots.size());
    delete g_planner;
    g_planner = nullptr;
  }
}
BENCHMARK(PlannerPerChunk)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

// Many slots: the per-chunk operations must not scan the table.
void PlannerPerChunkManySlots(benchmark::State& state) {
  planner::Planner table = planner::new_planner(std::uint64_t{1} << 40, 1);
  for (planner::WorkerId w = 0; w < 5000; ++w)
    planner::next_range(table, w, std::nullopt);
  const planner::WorkerId worker = 0;
  std::uint64_t offset = table.slots.front().cursor;
  for (auto _ : state) {
    auto counted = planner::advance_slot(table, worker, offset, 1);
    offset += counted.value_or(0);
    benchmark::DoNotOptimize(planner::commit_slot(table, worker, offset));
  }
  state.counters["slots"] = static_cast<double>(table.slots.size());
}
BENCHMARK(PlannerPerChunkManySlots);

limiter::Limiter* g_shared = nullptr;

// Rates high enough that nobody waits: the cost is the bucket's arithmetic
// under its lock, and the contention when jobs share it.
void LimiterSharedPerChunk(benchmark::State& state) {
  if (state.thread_index() == 0)
    g_shared = new limiter::Limiter(std::uint64_t{1} << 50);
  for (auto _ : state)
    benchmark::DoNotOptimize(limiter::take(*g_shared, k_chunk));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_chunk));
  if (state.thread_index() == 0) {
    delete g_shared;
    g_shared = nullptr;
  }
}
BENCHMARK(LimiterSharedPerChunk)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

// Each thread its own job limiter, then the shared one, as a worker paces a chunk.
void LimiterJobThenSharedPerChunk(benchmark::State& state) {
  if (state.thread_index() == 0)
    g_shared = new limiter::Limiter(std::uint64_t{1} << 50);
  limiter::Limiter own(std::uint64_t{1} << 50);
  for (auto _ : state) {
    benchmark::DoNotOptimize(limiter::take(own, k_chunk));
    benchmark::DoNotOptimize(limiter::take(*g_shared, k_chunk));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_chunk));
  if (state.thread_index() == 0) {
    delete g_shared;
    g_shared = nullptr;
  }
}
BENCHMARK(LimiterJobThenSharedPerChunk)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

void LimiterUnlimitedPerChunk(benchmark::State& state) {
  static limiter::Limiter unlimited(0);
  for (auto _ : state)
    benchmark::DoNotOptimize(limiter::take(unlimited, k_chunk));
}
BENCHMARK(LimiterUnlimitedPerChunk)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
