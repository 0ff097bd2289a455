#include "app/dialogs/file_info/leaving.hpp"

#include <algorithm>

#include "app/core/actions/remove.hpp"
#include "app/model/task.hpp"
#include "base/log.hpp"

namespace tov::dialogs {

void leave_with_files(app::App& app, DialogStates& states, std::uint64_t id) {
  model::Item* item = app.find(id);
  if (!item)
    return;
  if (item->runtime.task)
    model::task_stop(*item->runtime.task);
  auto& leaving = states.open(k_leaving_name, LeavingDownloads{}).ids;
  if (std::ranges::find(leaving, id) == leaving.end())
    leaving.push_back(id);
  remove_left_downloads(app, states);
}

void remove_left_downloads(app::App& app, DialogStates& states) {
  LeavingDownloads* leaving = states.find<LeavingDownloads>(k_leaving_name);
  if (!leaving)
    return;
  std::erase_if(leaving->ids, [&](std::uint64_t id) {
    const model::Item* item = app.find(id);
    if (!item)
      return true;
    if (item->runtime.task)
      return false;
    app::remove_downloads(app, std::span<const std::uint64_t>(&id, 1), app::DeleteFiles::yes);
    log::logger("tolvane::app")->info("file info: {} removed with its files", id);
    return true;
  });
  if (leaving->ids.empty())
    states.close(k_leaving_name);
}

} // namespace tov::dialogs
