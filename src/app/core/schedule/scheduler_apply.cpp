/*
 * Carries out the window's actions one after another, each on the state the previous one left.
 * Start and Stop resolve their queue by name at that moment, so a queue added by an Apply earlier
 * in the same answer can be found. Apply has to translate everything kept by index, the running
 * flags and the shown queue, through names before it replaces the list.
 */
#include "app/core/schedule/scheduler_apply.hpp"

#include <algorithm>

#include "app/core/actions/queue_ops.hpp"
#include "app/core/app/app.hpp"
#include "base/log.hpp"

namespace tov::scheduler {
namespace {

void apply(app::App& app, const SchedulerChanges& changes) {
  const auto& fresh = changes.queues;
  // Returns an iterator into the new list, with its end meaning that the queue is gone.
  auto named = [&](std::string_view name) { return std::ranges::find(fresh, name, &model::Queue::name); };
  std::vector<std::string> still_running;
  for (std::size_t index = 0; index < app.queues.size(); ++index) {
    if (!app.queue_running(index))
      continue;
    // Stopping takes an index into the old list, so it must happen before that list is replaced.
    if (named(app.queues[index].name) == fresh.end())
      app::stop_queue(app, index);
    else
      still_running.push_back(app.queues[index].name);
  }
  if (app.settings.view && app.settings.view->kind == settings::DownloadsView::Kind::queue) {
    // The old index is turned into a name and then into the new position: a view on queue 2 whose
    // queue now stands second in the new list becomes a view on 1. An index past the old list
    // falls back to all downloads.
    const std::size_t shown = static_cast<std::size_t>(app.settings.view->queue);
    auto now_at = shown < app.queues.size() ? named(app.queues[shown].name) : fresh.end();
    app.settings.view =
        now_at == fresh.end()
            ? settings::DownloadsView::all()
            : settings::DownloadsView::queue_at(static_cast<std::uint64_t>(now_at - fresh.begin()));
  }
  app.queues = fresh;
  model::ensure_builtin_queues(app.queues);
  // The flags go by position, so they are sized only after the built-in queues are ensured, then
  // set again from the names collected above.
  app.running_queues.assign(app.queues.size(), false);
  for (std::size_t index = 0; index < app.queues.size(); ++index)
    app.set_queue_running(index,
                          std::ranges::find(still_running, app.queues[index].name) != still_running.end());
  app.settings.limits_on = changes.limits_on;
  app.settings.limits_mb = changes.limits_mb;
  app.settings.limits_hours = changes.limits_hours;
  app.settings.limits_warn = changes.limits_warn;
  app.list_dirty = true;
}

StepResult step(app::App& app, const SchedulerAction& action) {
  if (const auto* start = std::get_if<StartAction>(&action)) {
    const auto index = app::queue_index_named(app, start->queue);
    if (!index)
      return StepResult::queue_gone;
    app::start_queue(app, *index);
    return StepResult::started;
  }
  if (const auto* stop = std::get_if<StopAction>(&action)) {
    const auto index = app::queue_index_named(app, stop->queue);
    if (!index)
      return StepResult::queue_gone;
    app::stop_queue(app, *index);
    return StepResult::stopped;
  }
  // With Start and Stop ruled out, the variant can only hold Apply, so std::get does not throw
  // here.
  apply(app, std::get<ApplyAction>(action).changes);
  return StepResult::applied;
}

} // namespace

std::string_view step_result_text(StepResult result) {
  switch (result) {
  case StepResult::applied:
    return "applied";
  case StepResult::started:
    return "started";
  case StepResult::stopped:
    return "stopped";
  case StepResult::queue_gone:
    return "the queue is no longer there";
  }
  return {};
}

std::vector<StepResult> apply_scheduler_answer(app::App& app, const SchedulerAnswer& answer) {
  auto log = log::logger("tolvane::app");
  std::vector<StepResult> results;
  for (const SchedulerAction& action : answer.actions) {
    results.push_back(step(app, action));
    if (results.back() == StepResult::applied)
      log->info("scheduler: {} queues applied", app.queues.size());
    else if (results.back() == StepResult::queue_gone)
      log->info("scheduler: start or stop refused: {}", step_result_text(results.back()));
  }
  return results;
}

} // namespace tov::scheduler
