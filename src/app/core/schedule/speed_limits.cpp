/*
 * Derives a download's limit from its item and the settings, and hands it to each running task.
 */
#include "app/core/schedule/speed_limits.hpp"

#include <algorithm>

#include "app/model/task.hpp"

namespace tov::app {

model::SpeedLimit download_limit_for(const settings::Settings& settings, const model::Item& item) {
  if (item.own_limit)
    return *item.own_limit;
  if (!settings.speed_limit_on)
    return std::nullopt;
  // A setting of 0 counts as 1, giving 1024 bytes per second.
  return std::max<std::uint64_t>(settings.speed_limit_kb, 1) * 1024;
}

void apply_speed_limits(App& app) {
  for (auto& item : app.items)
    if (item.runtime.task)
      model::task_set_limit(*item.runtime.task, download_limit_for(app.settings, item));
}

} // namespace tov::app
