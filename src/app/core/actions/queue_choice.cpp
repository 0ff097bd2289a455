/*
 * Carries out the window's answer: no name is a cancel, a name no queue has is logged and refused,
 * and otherwise the ids join that queue, which may then start.
 */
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
  if (!answer.queue)
    return QueueChoiceResult::cancelled;
  const std::optional<std::size_t> index = queue_index_named(app, *answer.queue);
  if (!index) {
    log::logger("tolvane::app")
        ->info("download later: refused: {}", queue_choice_result_text(QueueChoiceResult::queue_gone));
    return QueueChoiceResult::queue_gone;
  }
  std::vector<std::uint64_t>& items = app.queues[*index].items;
  // Skips ids whose download has left the list and ids the queue already holds: 5, 5 added to a
  // queue of 3 gives 3, 5.
  for (std::uint64_t id : answer.ids)
    if (app.find(id) && std::ranges::find(items, id) == items.end())
      items.push_back(id);
  // After the ids are in, since start_queue lifts the user's pause only from what the queue holds.
  if (answer.start_now)
    start_queue(app, *index);
  app.list_dirty = true;
  return QueueChoiceResult::queued;
}

} // namespace tov::app
