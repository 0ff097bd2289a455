#pragma once
// The scheduler's tick: turns the queues' schedules into actions once per
// pass of the logic step. A start time the local clock passed since the
// furthest reading the scheduler acted on, on a day the queue runs, starts
// the queue, a passed stop time stops it; a clock that goes back (a step
// back, the repeated hour at the end of daylight time) passes nothing; every
// running queue gets its free slots filled (failed downloads are retried
// after a pause, up to the schedule's retries); a running queue whose
// downloads are all done ends and carries out its when-done choices.
//
// Threads: the application object's owner.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>

#include "app/model/queue.hpp"

namespace tov::app {
struct App;
}

namespace tov::wake {

using MonotonicTime = std::chrono::steady_clock::time_point;

// The local clock as the schedule reads it.
struct LocalTime {
  std::uint32_t seconds_of_day = 0; // hour × 3600 + minute × 60 + second
  model::CalendarDate date;
  std::uint8_t weekday = 0; // 0 Sunday ... 6 Saturday
};

// The local clock (the process's zone, TZ) at `when`.
LocalTime local_time_at(std::time_t when);
LocalTime local_time_now();

// What the tick reads of the world and how it starts a download; tests hand
// in their own clocks and watch the starts.
struct Hooks {
  std::function<LocalTime()> local = local_time_now;
  std::function<MonotonicTime()> monotonic = [] { return std::chrono::steady_clock::now(); };
  // Starts a download as an automatic starter does; empty: app::start_download.
  std::function<void(app::App&, std::uint64_t)> start;
};

// How often a download failed, and when last; in memory only.
struct FailureRecord {
  MonotonicTime last;
  std::uint32_t count = 0;
};

// How long a failed download of a running queue waits before its retry.
inline constexpr std::chrono::seconds k_retry_pause{30};

// Whether the local clock, going from `last` to `now`, passed the time of
// day `at`: it lies after `last` and at or before `now`, on a day `counts`
// takes (every day when it is empty); a day passed whole counts too. A
// clock that stood still or went back passed nothing.
bool crossed(const LocalTime& last, const LocalTime& now, model::TimeOfDay at,
             const std::function<bool(const LocalTime& day)>& counts = {});

// The reading the next tick compares with: `now` when the clock went on,
// else `last`, so that times the clock passes again after going back (the
// hour repeated at the end of daylight time, a step back) do not fire
// twice. A clock set back by more than a day (a wrong date put right)
// starts from `now`.
LocalTime furthest(const LocalTime& last, const LocalTime& now);

// Whether a timed start may happen on `today`: the one date when the
// schedule has one, else its ticked weekdays.
bool runs_on(const model::Schedule& schedule, const LocalTime& today);

void tick(app::App& app);

} // namespace tov::wake
