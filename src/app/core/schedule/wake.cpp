#include "app/core/schedule/wake.hpp"

#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/sounds.hpp"
#include "app/core/desktop/launch.hpp"
#include "app/core/schedule/when_done.hpp"
#include "base/log.hpp"

namespace tov::wake {
namespace {

// How the tick sees one download of a running queue.
enum class ItemState : std::uint8_t { startable, stopped_by_user, active, finished, failed };

struct QueueItem {
  ItemState state = ItemState::finished;
  FailureRecord failure;
};

// The list's items by id, made once per feed: a queue can hold thousands
// of items, and looking each one up in the list would cost a pass over it.
using ItemsById = std::unordered_map<std::uint64_t, const model::Item*>;

ItemsById items_by_id(const app::App& app) {
  ItemsById out;
  out.reserve(app.items.size());
  for (const auto& item : app.items)
    out.emplace(item.id, &item);
  return out;
}

QueueItem queue_item(const app::App& app, const ItemsById& items, std::uint64_t id, MonotonicTime now) {
  auto at = items.find(id);
  const model::Item* item = at == items.end() ? nullptr : at->second;
  if (!item)
    return {};
  if (item->runtime.task)
    return {ItemState::active, {}};
  switch (item->status) {
  case model::DownloadStatus::queued:
    return {ItemState::startable, {}};
  case model::DownloadStatus::stopped:
    return {std::ranges::find(app.user_paused, id) != app.user_paused.end() ? ItemState::stopped_by_user
                                                                            : ItemState::startable,
            {}};
  case model::DownloadStatus::downloading:
    return {ItemState::active, {}};
  case model::DownloadStatus::complete:
    return {};
  case model::DownloadStatus::error:
    break;
  }
  if (auto found = app.failures.find(id); found != app.failures.end())
    return {ItemState::failed, found->second};
  // Never failed in this run: due at once (unless the clock itself is young).
  auto epoch = MonotonicTime{};
  return {ItemState::failed, {now - epoch < k_retry_pause ? now : now - k_retry_pause, 0}};
}

bool retries_left(const model::Schedule& schedule, const FailureRecord& failure) {
  return !schedule.retries || failure.count < *schedule.retries;
}

bool takes(const model::Schedule& schedule, const QueueItem& item, MonotonicTime now) {
  if (item.state == ItemState::startable)
    return true;
  // A last failure in the future counts as not yet 30 s ago.
  return item.state == ItemState::failed && retries_left(schedule, item.failure) &&
         item.failure.last <= now && now - item.failure.last >= k_retry_pause;
}

bool is_done(const app::App& app, const model::Queue& queue, MonotonicTime now) {
  ItemsById items = items_by_id(app);
  return std::ranges::all_of(queue.items, [&](std::uint64_t id) {
    QueueItem item = queue_item(app, items, id, now);
    return item.state == ItemState::finished || (item.state == ItemState::failed && queue.schedule.retries &&
                                                 !retries_left(queue.schedule, item.failure));
  });
}

void start_automatic(app::App& app, std::uint64_t id) {
  if (app.scheduler_hooks.start)
    app.scheduler_hooks.start(app, id);
  else
    app::start_download(app, id);
}

// Fills the queue's free slots; ends it when it is done. `scheduled_now`:
// its start time (or the program's start) started it in this tick.
void feed(app::App& app, std::size_t index, bool scheduled_now) {
  MonotonicTime now = app.scheduler_hooks.monotonic();
  const model::Queue& queue = app.queues[index];
  std::uint32_t slots = std::max<std::uint32_t>(queue.files_at_once, 1);
  std::uint32_t active = 0;
  ItemsById items = items_by_id(app);
  std::vector<QueueItem> states;
  states.reserve(queue.items.size());
  for (auto id : queue.items) {
    states.push_back(queue_item(app, items, id, now));
    active += states.back().state == ItemState::active;
  }
  std::vector<std::uint64_t> taken;
  for (std::size_t i = 0; i < queue.items.size() && active + taken.size() < slots; ++i)
    if (takes(queue.schedule, states[i], now))
      taken.push_back(queue.items[i]);
  for (auto id : taken)
    start_automatic(app, id);

  const model::Queue& after = app.queues[index];
  if (!is_done(app, after, now))
    return;
  app.set_queue_running(index, false);
  // A schedule that starts an empty queue would otherwise turn the computer
  // off (or quit) at every start time: the queue ends quietly instead.
  // Started by hand, or holding finished downloads, it carries out its
  // choices.
  if (scheduled_now &&
      std::ranges::none_of(after.items, [&](std::uint64_t id) { return items.contains(id); })) {
    log::logger("tolvane::app")
        ->info("queue {}: empty at its start time; its when-done choices are not carried out", after.name);
    return;
  }
  app::play_event_sound(app, app::SoundEvent::queue_finished);
  if (after.schedule.open_when_done)
    launch::open_path_detached(after.schedule.open_when_done->string());
  scheduler::when_done_actions(app, scheduler::when_done_word(after.schedule));
}

} // namespace

LocalTime local_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec),
          {local.tm_year + 1900, static_cast<std::uint32_t>(local.tm_mon + 1),
           static_cast<std::uint32_t>(local.tm_mday)},
          static_cast<std::uint8_t>(local.tm_wday)};
}

bool crossed(std::uint32_t previous, std::uint32_t now, model::TimeOfDay at) {
  std::uint32_t value = at.hour * 3600u + at.minute * 60u + at.second;
  if (previous <= now)
    return previous < value && value <= now;
  return value <= now || value > previous;
}

bool runs_on(const model::Schedule& schedule, const LocalTime& today) {
  if (schedule.once)
    return *schedule.once == today.date;
  return today.weekday < schedule.days.size() && schedule.days[today.weekday];
}

void tick(app::App& app) {
  LocalTime today = app.scheduler_hooks.local();
  std::uint32_t previous = std::exchange(app.scheduler_seconds, today.seconds_of_day);
  std::vector<bool> scheduled_now(app.queues.size(), false);
  for (std::size_t index = 0; index < app.queues.size(); ++index) {
    auto& queue = app.queues[index];
    bool was_running = app.queue_running(index);
    if (std::exchange(queue.start_pending, false))
      app.set_queue_running(index, true);
    const auto& schedule = queue.schedule;
    if (schedule.start_at && runs_on(schedule, today) &&
        crossed(previous, today.seconds_of_day, *schedule.start_at))
      app.set_queue_running(index, true);
    scheduled_now[index] = !was_running && app.queue_running(index);
    if (schedule.stop_at && crossed(previous, today.seconds_of_day, *schedule.stop_at))
      app::stop_queue(app, index);
  }
  for (std::size_t index = 0; index < app.queues.size(); ++index)
    if (app.queue_running(index))
      feed(app, index, scheduled_now[index]);
  keep_awake_step(app);
}

} // namespace tov::wake
