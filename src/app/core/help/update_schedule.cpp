/*
 * Starts the automatic update check when it is due and collects its answer, both from one call per
 * logic pass. The slot stays in `app.updates.task` from the start until a later pass takes its
 * outcome, and while it is there no second check starts.
 */
#include "app/core/help/update_schedule.hpp"

#include <cstdlib>

#include "app/core/app/app.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/settings/net_config.hpp"
#include "base/log.hpp"
#include "engine/download/engine_context.hpp"

namespace tov::app {
namespace {

std::int64_t wall_seconds(const UpdateSchedule& schedule) {
  if (schedule.clock)
    return schedule.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool may_check(const App& app) {
  return app.settings.update_check && (!offscreen_on() || std::getenv("TOV_UPDATE_FEED") != nullptr);
}

bool due(const App& app, std::int64_t now) {
  // Before this run's first check the wait counts on the steady clock, so setting the wall clock
  // cannot move it. After that wall seconds count: with a check at 1,000 the next is due at
  // 87,400.
  if (!app.updates.last_check)
    return std::chrono::steady_clock::now() - app.started_at >= k_first_update_wait;
  return now - *app.updates.last_check >= k_update_interval;
}

} // namespace

std::optional<std::chrono::milliseconds> update_step(App& app) {
  std::optional<std::chrono::milliseconds> next;
  const std::int64_t now = wall_seconds(app.updates);
  if (!app.updates.task && app.engine && may_check(app) && due(app, now)) {
    // Noted at the start, not at the outcome, so a check that fails also waits a whole interval.
    app.updates.last_check = now;
    app.settings.update_checked = now;
    app.list_dirty = true;
    app.updates.task = help::start_update_check(
        app.engine->runtime(), download::with_context(settings::current_net_config(), app.engine), app.wake);
  }
  if (!app.updates.last_check && app.settings.update_check)
    next = std::chrono::milliseconds(k_first_update_wait);
  if (app.updates.task) {
    if (auto outcome = app.updates.task->take()) {
      app.updates.task.reset();
      if (auto* info = std::get_if<help::UpdateInfo>(&*outcome); info && !app.updates.found) {
        // The window request gets a copy, so `*info` is still whole when the push fails and it
        // moves into `found`.
        log::logger("tolvane::update")->info("update available: {}", info->version);
        // The update window shows it; without one it is kept.
        if (!app.window_requests.push(ReleaseWindow{*info}))
          app.updates.found = std::move(*info);
      }
    }
  }
  return next;
}

} // namespace tov::app
