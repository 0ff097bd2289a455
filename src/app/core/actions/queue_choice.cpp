#include "app/core/actions/queue_choice.hpp"

#include <algorithm>

#include "app/core/actions/queue_ops.hpp"
#include "app/core/app/app.hpp"
#include "base/log.hpp"

namespace tov::app {

std::string_view queue_choice_result_text(QueueChoiceResult result) {
  switch (result) {
  case QueueChoiceResult::queued:
    return "queued";
  case QueueChoiceResult::cancelled:
    return "cancelled";
  case QueueChoiceResult::queue_gone:
    return "the queue is no longer there";
  }
  return {};
}

QueueChoiceResult apply_queue_choice(App& app, const QueueChoiceAnswer& answer) {
  // The question is answered; a newer one for other downloads stays.
  if (app.queue_choice && app.queue_choice->ids == answer.ids)
    app.queue_choice.reset();
  if (!answer.queue)
    return QueueChoiceResult::cancelled;
  auto queue = std::ranges::find(app.queues, *answer.queue, &model::Queue::name);
  if (queue == app.queues.end()) {
    log::logger("tolvane::app")
        ->info("download later: refused: {}", queue_choice_result_text(QueueChoiceResult::queue_gone));
    return QueueChoiceResult::queue_gone;
  }
  for (std::uint64_t id : answer.ids)
    if (app.find(id) && std::ranges::find(queue->items, id) == queue->items.end())
      queue->items.push_back(id);
  if (answer.start_now)
    start_queue(app, static_cast<std::size_t>(queue - app.queues.begin()));
  app.list_dirty = true;
  return QueueChoiceResult::queued;
}

} // namespace tov::app
