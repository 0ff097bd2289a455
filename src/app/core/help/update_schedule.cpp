#include "app/core/help/update_schedule.hpp"

#include <cstdlib>

#include "app/core/app/app.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/settings/net_config.hpp"
#include "base/log.hpp"
#include "engine/download/engine_context.hpp"

namespace tov::app {
namespace {

std::int64_t wall_seconds(const App& app) {
  if (app.update_clock)
    return app.update_clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool may_check(const App& app) {
  return app.settings.update_check && (!offscreen_on() || std::getenv("TOV_UPDATE_FEED") != nullptr);
}

bool due(const App& app, std::int64_t now) {
  if (!app.last_update_check)
    return std::chrono::steady_clock::now() - app.started_at >= k_first_update_wait;
  return now - *app.last_update_check >= k_update_interval;
}

} // namespace

std::optional<std::chrono::milliseconds> update_step(App& app) {
  std::optional<std::chrono::milliseconds> next;
  const std::int64_t now = wall_seconds(app);
  if (!app.update_task && app.engine && may_check(app) && due(app, now)) {
    app.last_update_check = now;
    app.settings.update_checked = now;
    app.list_dirty = true;
    app.update_task = help::start_update_check(
        app.engine->runtime(), download::with_context(settings::current_net_config(), app.engine), app.wake);
  }
  if (!app.last_update_check && app.settings.update_check)
    next = std::chrono::milliseconds(k_first_update_wait);
  if (app.update_task) {
    if (auto outcome = app.update_task->take()) {
      app.update_task.reset();
      if (auto* info = std::get_if<help::UpdateInfo>(&*outcome); info && !app.update) {
        log::logger("tolvane::update")->info("update available: {}", info->version);
        // The update window shows it; without one it is kept.
        if (!app.window_requests.push(ReleaseWindow{*info}))
          app.update = std::move(*info);
      }
    }
  }
  return next;
}

} // namespace tov::app
