/*
 * Works directly on the application's queues, their running flags and the list of downloads the
 * user paused. Starting a queue changes that state first and then ticks the scheduler; stopping
 * one clears the flag and then stops the tasks. New downloads are either asked about in a window
 * or appended to the first queue.
 */
#include "app/core/actions/queue_ops.hpp"

#include <algorithm>

#include "app/core/app/sounds.hpp"
#include "app/core/schedule/wake.hpp"
#include "app/model/task.hpp"

namespace tov::app {

std::optional<std::size_t> queue_index_named(const App& app, std::string_view name) {
  auto it = std::ranges::find(app.queues, name, &model::Queue::name);
  if (it == app.queues.end())
    return std::nullopt;
  return static_cast<std::size_t>(it - app.queues.begin());
}

void start_queue(App& app, std::size_t index) {
  auto& queue = app.queues.at(index);
  // Asked before the flag is set, so that starting a running queue again plays no sound.
  if (!app.queue_running(index))
    play_event_sound(app, SoundEvent::queue_started);
  app.set_queue_running(index, true);
  for (auto id : queue.items)
    std::erase(app.user_paused, id);
  // Last, so that the tick sees the queue running and its downloads no longer paused.
  wake::tick(app);
}

void stop_queue(App& app, std::size_t index) {
  auto& queue = app.queues.at(index);
  app.set_queue_running(index, false);
  // The ids stay in the queue; those without a record or a task are passed over.
  for (auto id : queue.items)
    if (auto* item = app.find(id); item && item->runtime.task)
      model::task_stop(*item->runtime.task);
}

void queue_or_ask(App& app, std::span<const std::uint64_t> ids, bool ask) {
  if (ids.empty())
    return;
  bool asked = false;
  if (ask) {
    QueueChoice choice;
    choice.ids.assign(ids.begin(), ids.end());
    for (const auto& queue : app.queues)
      choice.names.push_back(queue.name);
    asked = app.window_requests.push(QueueChoiceWindow{std::move(choice)});
  }
  // Without a window to ask in, the downloads go to the first queue.
  if (!asked && !app.queues.empty())
    app.queues.front().items.insert(app.queues.front().items.end(), ids.begin(), ids.end());
  // Without any queue the downloads simply stay in the list.
  app.list_dirty = true;
}

} // namespace tov::app
