/*
 * Marks queues as running or not and starts their downloads while there is room. `scheduler_tick`
 * does the starting, in each queue's own order, and `start_queue` ends with a tick so that its
 * downloads need not wait for the next pass.
 */
#include "app/core/queue_ops.hpp"

#include <algorithm>

#include "app/core/start.hpp"
#include "app/model/task.hpp"

namespace tov::app {

void start_queue(App& app, std::size_t index) {
  auto& queue = app.queues.at(index);
  app.set_queue_running(index, true);
  // Starting the queue lifts the user's pause from its downloads; the tick would otherwise pass
  // over them.
  for (auto id : queue.items)
    std::erase(app.user_paused, id);
  scheduler_tick(app);
}

void stop_queue(App& app, std::size_t index) {
  auto& queue = app.queues.at(index);
  app.set_queue_running(index, false);
  for (auto id : queue.items)
    if (auto* item = app.find(id); item && item->runtime.task)
      model::task_stop(*item->runtime.task);
}

void queue_ids(App& app, std::span<const std::uint64_t> ids) {
  if (ids.empty())
    return;
  app.queues.front().items.insert(app.queues.front().items.end(), ids.begin(), ids.end());
  app.list_dirty = true;
}

void scheduler_tick(App& app) {
  for (std::size_t index = 0; index < app.queues.size(); ++index) {
    auto& queue = app.queues[index];
    // Cleared as it is read, so one request starts the queue once.
    if (std::exchange(queue.start_pending, false))
      app.set_queue_running(index, true);
    if (!app.queue_running(index))
      continue;
    std::size_t running = std::ranges::count_if(queue.items, [&](std::uint64_t id) {
      auto* item = app.find(id);
      return item && item->runtime.task;
    });
    // Copied: starting may rename items but never changes the queues.
    auto ids = app.queues[index].items;
    for (auto id : ids) {
      // A setting of 0 counts as 1. With room for 3 and 2 running, one more starts.
      if (running >= std::max<std::uint32_t>(queue.files_at_once, 1))
        break;
      auto* item = app.find(id);
      if (!item || item->runtime.task || std::ranges::find(app.user_paused, id) != app.user_paused.end())
        continue;
      if (item->status != model::DownloadStatus::queued && item->status != model::DownloadStatus::stopped)
        continue;
      start_download(app, id);
      // Looked up again after the start, and counted only if it now has a task, so a failed start
      // leaves its place to the next id.
      if (item = app.find(id); item && item->runtime.task)
        ++running;
    }
  }
}

} // namespace tov::app
