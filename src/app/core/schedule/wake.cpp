/*
 * Once per tick, compares the local clock with the furthest reading acted on before, starts and
 * stops queues whose times lie between the two, and then feeds the running ones. `crossed` decides
 * whether a time was passed and `furthest` what the next tick compares with; the two must agree,
 * or a time would fire twice or be lost. Feeding works from a snapshot of the download states and
 * ends a queue that has nothing left to do. Clocks and the starting of downloads go through
 * `app.scheduler.hooks`.
 */
#include "app/core/schedule/wake.hpp"

#include <algorithm>
#include <ctime>

#include <date/date.h>

#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/sounds.hpp"
#include "app/core/desktop/open_told.hpp"
#include "app/core/schedule/queue_entries.hpp"
#include "app/core/schedule/wake_plan.hpp"
#include "app/core/schedule/when_done.hpp"
#include "base/log.hpp"

namespace tov::wake {
namespace {

// No retry number means no limit. With 3 retries, counts 0 to 2 leave another try and a count of 3
// does not.
bool retries_left(const model::Schedule& schedule, const FailureRecord& failure) {
  return !schedule.retries || failure.count < *schedule.retries;
}

bool takes(const model::Schedule& schedule, const queue::EntryState& item, MonotonicTime now) {
  if (item.kind == queue::EntryKind::ready)
    return true;
  // A last failure in the future counts as not yet 30 s ago.
  return item.kind == queue::EntryKind::failed && retries_left(schedule, item.failure) &&
         item.failure.last <= now && now - item.failure.last >= k_retry_pause;
}

// Done: every download done, or failed with no retry left.
bool is_done(const queue::EntrySnapshot& states, const model::Queue& fed) {
  // An empty queue is done, since `all_of` holds for no items. Without a retry number a failed
  // download never counts as done, so it keeps its queue running.
  return std::ranges::all_of(fed.items, [&](std::uint64_t id) {
    const queue::EntryState item = queue::entry_state(states, id);
    return item.kind == queue::EntryKind::done ||
           (item.kind == queue::EntryKind::failed && fed.schedule.retries &&
            !retries_left(fed.schedule, item.failure));
  });
}

void start_automatic(app::App& app, std::uint64_t id) {
  if (app.scheduler.hooks.start)
    app.scheduler.hooks.start(app, id);
  else
    app::start_download(app, id);
}

// Fills the queue's free slots; ends it when it is done, with its when-done
// choices, whoever started it and whatever it held (nothing at all too).
void feed(app::App& app, std::size_t index) {
  MonotonicTime now = app.scheduler.hooks.monotonic();
  const model::Queue& fed = app.queues[index];
  // A setting of 0 still gives one slot, or the queue could never get on.
  std::uint32_t slots = std::max<std::uint32_t>(fed.files_at_once, 1);
  std::uint32_t active = 0;
  const queue::EntrySnapshot before = queue::entry_states(app, now);
  for (auto id : fed.items)
    active += queue::entry_state(before, id).kind == queue::EntryKind::running;
  // The ids are chosen from one snapshot and copied before the first start, so the starts can't
  // disturb the walk over the list. With 3 slots and 1 download running, the first two that may
  // start are taken, in queue order.
  std::vector<std::uint64_t> taken;
  for (std::size_t i = 0; i < fed.items.size() && active + taken.size() < slots; ++i)
    if (takes(fed.schedule, queue::entry_state(before, fed.items[i]), now))
      taken.push_back(fed.items[i]);
  for (auto id : taken)
    start_automatic(app, id);

  // Looked at again: what was just started runs now.
  const model::Queue& after = app.queues[index];
  if (!is_done(queue::entry_states(app, now), after))
    return;
  app.set_queue_running(index, false);
  app::play_event_sound(app, app::SoundEvent::queue_finished);
  if (after.schedule.open_when_done)
    app::open_path_told(app, *after.schedule.open_when_done, app::OfferFolder::yes);
  scheduler::when_done_actions(app, scheduler::when_done_word(after.schedule));
}

constexpr std::uint32_t k_day_seconds = 86400;

date::sys_days days_of(const model::CalendarDate& day) {
  return date::sys_days{date::year{day.year} / date::month{day.month} / date::day{day.day}};
}

// A reading of the local clock as one number that grows with it.
std::int64_t clock_reading(const LocalTime& time) {
  // Used for comparing and subtracting readings, not as an instant: no zone enters into it.
  // 1970-01-02 00:00:10 gives 86400 + 10 = 86410.
  return static_cast<std::int64_t>(days_of(time.date).time_since_epoch().count()) * k_day_seconds +
         time.seconds_of_day;
}

LocalTime reading_on(date::sys_days day, std::uint32_t seconds) {
  const date::year_month_day ymd{day};
  return {
      seconds,
      {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())},
      static_cast<std::uint8_t>(date::weekday{day}.c_encoding())};
}

} // namespace

LocalTime local_time_at(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return {static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec),
          {local.tm_year + 1900, static_cast<std::uint32_t>(local.tm_mon + 1),
           static_cast<std::uint32_t>(local.tm_mday)},
          static_cast<std::uint8_t>(local.tm_wday)};
}

LocalTime local_time_now() {
  return local_time_at(std::time(nullptr));
}

bool crossed(const LocalTime& last, const LocalTime& now, model::TimeOfDay at,
             const std::function<bool(const LocalTime& day)>& counts) {
  // A time such as 24:00:00 (86400) is on no day and is never passed.
  const std::uint32_t value = at.hour * 3600u + at.minute * 60u + at.second;
  if (value >= k_day_seconds)
    return false;
  const date::sys_days first = days_of(last.date);
  const date::sys_days final = days_of(now.date);
  if (clock_reading(now) <= clock_reading(last))
    return false;
  // Beyond a week every weekday has come round; a one-time date is then
  // looked for on its own.
  for (date::sys_days day = first; day <= final; day += date::days{1}) {
    if (day > first + date::days{7} && day < final - date::days{7})
      day = final - date::days{7};
    // Open at the start and closed at the end, so the second on which one tick ends isn't passed
    // again by the next. From Monday 23:59:50 to Tuesday 00:00:10, a time of 00:00:00 fails on
    // Monday (0 is not after 86390) and passes on Tuesday (0 is not after 10).
    const bool after_start = day != first || value > last.seconds_of_day;
    const bool before_end = day != final || value <= now.seconds_of_day;
    if (after_start && before_end && (!counts || counts(reading_on(day, value))))
      return true;
  }
  return false;
}

LocalTime furthest(const LocalTime& last, const LocalTime& now) {
  // From 02:59:59 back to 02:00:00 the step is -3599, so `last` stays and a start at 02:30 isn't
  // fired again. A step of exactly one day back still keeps `last`.
  const std::int64_t step = clock_reading(now) - clock_reading(last);
  return step > 0 || step < -static_cast<std::int64_t>(k_day_seconds) ? now : last;
}

bool runs_on(const model::Schedule& schedule, const LocalTime& today) {
  if (schedule.once)
    return *schedule.once == today.date;
  return today.weekday < schedule.days.size() && schedule.days[today.weekday];
}

void tick(app::App& app) {
  const LocalTime today = app.scheduler.hooks.local();
  // Read before it is replaced: all queues of this tick are compared with the same old reading.
  const LocalTime last = app.scheduler.last;
  app.scheduler.last = furthest(last, today);
  for (std::size_t index = 0; index < app.queues.size(); ++index) {
    auto& queue = app.queues[index];
    // The flag is taken down as it is read, so a pending start is carried out once.
    if (std::exchange(queue.start_pending, false))
      app.set_queue_running(index, true);
    const auto& schedule = queue.schedule;
    if (schedule.start_at && crossed(last, today, *schedule.start_at,
                                     [&](const LocalTime& day) { return runs_on(schedule, day); }))
      app.set_queue_running(index, true);
    // Looked at after the start, so when one gap holds both times the queue ends up stopped. A
    // stop has no day filter: it counts on any day, also when the start is bound to a date or
    // weekdays.
    if (schedule.stop_at && crossed(last, today, *schedule.stop_at))
      app::stop_queue(app, index);
  }
  // A pass of its own after all starts and stops, so a queue started in this tick gets its
  // downloads now and one just stopped gets none.
  for (std::size_t index = 0; index < app.queues.size(); ++index)
    if (app.queue_running(index))
      feed(app, index);
  wake_plan_step(app);
  keep_awake_step(app);
}

} // namespace tov::wake
