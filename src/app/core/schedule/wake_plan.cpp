/*
 * Finds the queue whose wake comes first and keeps the timer thread's alarm in line with it. A
 * step first settles the job sent before, then works out starts and wakes in local time, turns the
 * winner into Unix seconds and posts a job if the plan changed or is due for a refresh. At most
 * one job is awaited at a time, and until it is answered or overdue the step does nothing else.
 * `current` is the plan last decided on, while `timer_set` says whether the thread is taken to
 * hold an alarm for it; the two can differ after an error or a refusal.
 */
#include "app/core/schedule/wake_plan.hpp"

#include <date/date.h>
#include <date/tz.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "app/core/app/app.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/core/schedule/calendar_date.hpp"
#include "base/log.hpp"

namespace tov::wake {
namespace {

using namespace std::chrono_literals;

auto wake_logger() {
  return log::logger("tolvane::wake");
}

date::local_seconds local_of(const LocalDateTime& when) {
  return date::local_seconds{date::local_days{calendar::to_ymd(when.date)}.time_since_epoch()} +
         std::chrono::seconds{when.seconds};
}

LocalDateTime from_local(date::local_seconds when) {
  // Rounds down to the day, so a minute taken off midnight lands on the day before: 00:00:00 less
  // 60 s gives 23:59:00 (86340) of the previous date.
  auto day = date::floor<date::days>(when);
  return {calendar::from_ymd(date::year_month_day{day}), static_cast<std::uint32_t>((when - day).count())};
}

// Both constructions of the zone database throw; none when the database
// can't be read at all.
const date::time_zone* system_zone() {
  try {
    return date::current_zone();
  } catch (const std::exception&) {
  }
  try {
    return date::locate_zone("UTC");
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::int64_t system_unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string utc_text(std::int64_t unix_seconds) {
  return date::format("%Y-%m-%d %H:%M:%S", date::sys_seconds{std::chrono::seconds{unix_seconds}});
}

WakeSupport probe_support() {
  // The timer thread falls back to an ordinary timer without this right.
  int fd = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
  if (fd < 0)
    return WakeSupport::timers_off;
  ::close(fd);
  return WakeSupport::allowed;
}

// None, and so the real probe, outside off-screen runs and for an unset or unknown word.
std::optional<WakeSupport> test_support() {
  if (!app::offscreen_on())
    return std::nullopt;
  const char* value = std::getenv("TOV_TEST_WAKE");
  if (!value)
    return std::nullopt;
  static constexpr std::pair<std::string_view, WakeSupport> k_names[] = {
      {"timers-off", WakeSupport::timers_off},
      {"battery-off", WakeSupport::off_on_battery},
      {"not-on-battery", WakeSupport::plugged_in_only},
      {"needs-admin", WakeSupport::needs_admin},
      {"no-alarm", WakeSupport::no_alarm},
      {"mac-admin", WakeSupport::mac_admin},
  };
  for (const auto& [name, answer] : k_names)
    if (name == value)
      return answer;
  return std::nullopt;
}

// Call it only once `settle` has returned true: `sent` is overwritten, and an answer still awaited
// would be lost. For a cancel `due` isn't read.
void send(WakePlanState& state, std::optional<std::string> queue, std::int64_t due, bool changed,
          bool log_answer, MonotonicTime now) {
  if (!state.thread)
    wake_plan_start(state);
  bool set = queue.has_value();
  state.sent = WakePlanState::Sent{app::post_to_timer_thread(state.thread->jobs, std::move(queue), due), set,
                                   changed, log_answer, now};
}

void take_answer(WakePlanState& state, const WakePlanState::Sent& sent, const app::WakeReply& reply) {
  // The step has already set `timer_set` and `last_error` itself for such a job, so its answer
  // must not change them.
  if (!sent.log_answer)
    return;
  if (reply) {
    // A plan that keeps failing is sent again about once a minute; the same sentence is logged the
    // first time only.
    if (reply != state.last_error)
      wake_logger()->warn("wake: could not set the wake: {}", *reply);
    state.last_error = reply;
    state.timer_set = false;
    return;
  }
  if (sent.set) {
    // `current` is still the plan this job carried, because no step gets as far as changing it
    // while an answer is awaited.
    if (sent.changed && state.current)
      wake_logger()->info("wake: the computer wakes at {} UTC for the queue {}",
                          utc_text(state.current->wake_at), state.current->queue);
    state.timer_set = true;
  } else {
    if (sent.changed)
      wake_logger()->info("wake: no wake set");
    state.timer_set = false;
  }
  state.last_error.reset();
}

// The answer of the job sent before, when it has come (or is overdue);
// false while it is still awaited.
bool settle(WakePlanState& state, MonotonicTime now) {
  if (!state.sent)
    return true;
  app::WakeReply reply;
  // Asked before the age is looked at, so an answer that came late but is there still counts.
  if (state.sent->reply.wait_for(0s) == std::future_status::ready)
    reply = state.sent->reply.get();
  else if (now - state.sent->at >= k_timer_answer_wait)
    reply = "the wake timer's thread is gone";
  else
    return false;
  auto sent = std::move(*state.sent);
  state.sent.reset();
  take_answer(state, sent, reply);
  return true;
}

} // namespace

bool operator<(const LocalDateTime& a, const LocalDateTime& b) {
  return local_of(a) < local_of(b);
}

std::optional<LocalDateTime> next_start(const model::Schedule& schedule, model::CalendarDate today,
                                        std::uint32_t now_seconds) {
  if (!schedule.start_at)
    return std::nullopt;
  const auto& at = *schedule.start_at;
  if (at.hour > 23 || at.minute > 59 || at.second > 59)
    return std::nullopt;
  const std::uint32_t start = at.hour * 3600u + at.minute * 60u + at.second;
  const date::sys_days first{calendar::to_ymd(today)};
  // A one-time date takes the place of the weekdays, which aren't looked at then.
  if (schedule.once) {
    auto once = calendar::to_ymd(*schedule.once);
    if (!once.ok())
      return std::nullopt;
    date::sys_days day{once};
    if ((day == first && now_seconds < start) || day > first)
      return LocalDateTime{*schedule.once, start};
    return std::nullopt;
  }
  // Eight days, not seven: with only Monday ticked at 08:00 and the clock at Monday 09:00, offset
  // 0 is skipped and the start is found at offset 7, the next Monday.
  for (int offset = 0; offset <= 7; ++offset) {
    date::sys_days day = first + date::days{offset};
    if (offset == 0 && now_seconds >= start)
      continue;
    if (schedule.days[date::weekday{day}.c_encoding()])
      return LocalDateTime{calendar::from_ymd(date::year_month_day{day}), start};
  }
  return std::nullopt;
}

LocalDateTime wake_time_for(LocalDateTime start, LocalDateTime now) {
  auto wake = local_of(start) - 60s;
  // For a start at 08:00:00 this gives 07:59:00 while the clock is before 07:59:00, and 08:00:00
  // from that second on.
  return wake > local_of(now) ? from_local(wake) : start;
}

std::optional<std::int64_t> to_unix(LocalDateTime local, const date::time_zone& zone) {
  auto convert = [&](date::local_seconds when) -> std::optional<std::int64_t> {
    auto info = zone.get_info(when);
    if (info.result == date::local_info::nonexistent)
      return std::nullopt;
    // Ambiguous: the first offset is the one before the clock went back,
    // which gives the earlier instant.
    return (when - info.first.offset).time_since_epoch().count();
  };
  if (auto unix = convert(local_of(local)))
    return unix;
  return convert(local_of(local) + 1h);
}

WakeSupport support() {
  static std::mutex mutex;
  static std::optional<std::pair<WakeSupport, MonotonicTime>> cached;
  // Held during the probe too, so callers arriving together share one answer.
  std::lock_guard lock(mutex);
  auto now = std::chrono::steady_clock::now();
  if (cached && now - cached->second < 2s)
    return cached->first;
  auto hooked = test_support();
  WakeSupport answer = hooked ? *hooked : probe_support();
  cached = {answer, now};
  return answer;
}

void wake_plan_start(WakePlanState& state) {
  // Does nothing when a thread is there, so both the application start and `send` may call it. A
  // thread that couldn't start is stored as well and isn't tried again; its jobs are answered with
  // an error.
  if (!state.thread)
    state.thread =
        app::spawn_wake_thread(state.hooks.timer_maker ? state.hooks.timer_maker : app::make_wake_timer);
}

void wake_plan_step(app::App& app) {
  WakePlanState& state = app.scheduler.wake_plan;
  const MonotonicTime now = app.scheduler.hooks.monotonic();
  if (!settle(state, now))
    return; // the timer thread has not answered yet: the UI never waits for it

  const LocalTime today = app.scheduler.hooks.local();
  const LocalDateTime local_now{today.date, today.seconds_of_day};
  struct Candidate {
    LocalDateTime wake;
    const model::Queue* queue;
    LocalDateTime start;
  };
  std::optional<Candidate> best;
  for (const auto& queue : app.queues) {
    if (!queue.schedule.wake)
      continue;
    auto start = next_start(queue.schedule, today.date, today.seconds_of_day);
    if (!start)
      continue;
    auto wake = wake_time_for(*start, local_now);
    // Strictly earlier, so of two queues with the same wake the first in the list is kept.
    if (!best || wake < best->wake)
      best = Candidate{wake, &queue, *start};
  }
  std::optional<WakePlan> desired;
  if (best) {
    // The same queue and start keep the plan as it was. Once 07:59 has come, `wake_time_for`
    // answers 08:00 instead; a plan built from that would differ from the current one and set the
    // timer a second time for the same start.
    if (state.current && state.current->queue == best->queue->name && state.current->start == best->start) {
      desired = state.current;
    } else {
      const date::time_zone* zone = state.hooks.zone ? state.hooks.zone() : system_zone();
      if (zone)
        if (auto unix = to_unix(best->wake, *zone))
          desired = WakePlan{best->queue->name, *unix, best->start};
    }
  }

  const bool recent = state.last_refresh && now - *state.last_refresh <= 60s;
  const std::int64_t unix_now = state.hooks.unix_now ? state.hooks.unix_now() : system_unix_now();
  if (!desired && !state.current && recent)
    return;
  // An unchanged plan is sent again after more than 60 s, which asks for the support anew and
  // retries a failed setting. One whose time has come isn't, since an absolute timer in the past
  // goes off at once.
  if (desired && state.current && *desired == *state.current && (recent || desired->wake_at <= unix_now))
    return;

  state.last_refresh = now;
  // Compared before `current` is replaced; the log lines for the answer depend on it.
  const bool changed = desired != state.current;
  state.current = desired;
  if (!desired) {
    if (state.timer_set)
      send(state, std::nullopt, 0, changed, true, now);
    else
      state.last_error.reset();
    return;
  }
  auto allowed = state.hooks.support ? state.hooks.support() : support();
  // Compared by number: the values below `needs_admin`, `timers_off` among them, still set the
  // timer.
  if (static_cast<std::uint8_t>(allowed) >= static_cast<std::uint8_t>(WakeSupport::needs_admin)) {
    if (state.timer_set)
      send(state, std::nullopt, 0, changed, false, now);
    // Done here because the cancel is sent with `log_answer` false. `current` keeps the plan, so
    // the support is asked for again at the next refresh.
    state.timer_set = false;
    state.last_error.reset();
    return;
  }
  send(state, desired->queue, desired->wake_at, changed, true, now);
}

void wake_plan_shutdown(WakePlanState& state) {
  if (state.timer_set && state.thread) {
    state.timer_set = false;
    // The answer is not waited for: the thread handles the job before it
    // sees its channel close.
    (void)app::post_to_timer_thread(state.thread->jobs, std::nullopt, 0);
  }
  // Dropping the future doesn't block, as it comes from a promise and not from `std::async`.
  state.sent.reset();
  state.thread.reset();
}

} // namespace tov::wake
