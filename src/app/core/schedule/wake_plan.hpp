#pragma once
// Waking the computer for a queue's start: each tick works out which queue
// with the wake choice starts next and keeps the wake timer (the "tov-wake"
// thread, wake_timer.hpp) set one minute before that start. Local times
// become UTC through the time zone database: a local time the clock passes
// twice (set back) is the earlier instant, one it skips (put forward) is
// taken an hour later.
//
// Threads: `WakePlanState` belongs to the application object's owner, which
// never waits for the timer thread: a job's answer is taken on a later tick
// (at most 5 s later it counts as the thread being gone).

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "app/core/schedule/wake_timer.hpp"
#include "app/model/queue.hpp"

namespace date {
class time_zone;
}
namespace tov::app {
struct App;
}

namespace tov::wake {

using MonotonicTime = std::chrono::steady_clock::time_point;

struct LocalDateTime {
  model::CalendarDate date;
  std::uint32_t seconds = 0; // of the day
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};
bool operator<(const LocalDateTime& a, const LocalDateTime& b);

// The queue's next timed start after `now` (strictly: at the start second
// itself today's start has passed); none without a start time, with a
// start time beyond 23:59:59, or with a one-time date that is past or not a
// real date.
std::optional<LocalDateTime> next_start(const model::Schedule& schedule, model::CalendarDate today,
                                        std::uint32_t now_seconds);

// One minute before the start, or the start itself when that minute has
// begun.
LocalDateTime wake_time_for(LocalDateTime start, LocalDateTime now);

// `local` in `zone` as Unix seconds: the earlier of two instants, an hour
// later for a time the clock skips, none when that is skipped too.
std::optional<std::int64_t> to_unix(LocalDateTime local, const date::time_zone& zone);

// Whether the computer lets this program wake it by a timer. The numbers
// are kept stable: the values from 5 on mean no timer is set at all.
enum class WakeSupport : std::uint8_t {
  timers_off = 0,
  off_on_battery = 1,
  allowed = 2,
  plugged_in_only = 4,
  needs_admin = 5,
  no_alarm = 6,
  mac_admin = 7,
};

// Allowed when a waking alarm timer can be made (CAP_WAKE_ALARM and an
// alarm clock), else TimersOff. In off-screen test runs TOV_TEST_WAKE
// ("timers-off", "battery-off", "not-on-battery", "needs-admin", "no-alarm",
// "mac-admin") answers instead. Cached for 2 s.
WakeSupport support();

struct WakePlan {
  std::string queue;
  std::int64_t wake_at = 0; // Unix seconds
  LocalDateTime start;
  friend bool operator==(const WakePlan&, const WakePlan&) = default;
};

// What the plan step reads of the world; tests hand in their own.
struct WakePlanHooks {
  // The local zone; none: the system's (UTC when it can't be read).
  std::function<const date::time_zone*()> zone;
  std::function<std::int64_t()> unix_now; // empty: the system clock
  std::function<WakeSupport()> support = wake::support;
  // Makes the timer on the thread; empty: make_wake_timer.
  app::WakeTimerMaker timer_maker;
};

struct WakePlanState {
  std::optional<WakePlan> current;
  std::optional<std::string> last_error;
  std::optional<MonotonicTime> last_refresh;
  bool timer_set = false;
  // The job whose answer is awaited, what it was, and since when.
  struct Sent {
    std::future<app::WakeReply> reply;
    bool set = false;     // a set job (else a cancel)
    bool changed = false; // the plan changed with it
    bool log_answer = true;
    MonotonicTime at;
  };
  std::optional<Sent> sent;
  WakePlanHooks hooks;
  // The "tov-wake" thread, started with the program (wake_plan_start).
  std::optional<app::WakeThread> thread;
};

// How long a job's answer may take before the thread counts as gone.
inline constexpr std::chrono::seconds k_timer_answer_wait{5};

// Starts the "tov-wake" thread (application start).
void wake_plan_start(WakePlanState& state);
// One tick's step over the queues.
void wake_plan_step(app::App& app);
// At the end of the application object: a set timer is cancelled without
// waiting for the answer, and the thread ends.
void wake_plan_shutdown(WakePlanState& state);

} // namespace tov::wake
