/*
 * Shows file dialogs on worker threads and brings their answers back to the owner's thread. The
 * slot in `app.pickers` links the two: the worker stores into it, a later pass takes from it, and
 * the entry itself marks the id as pending.
 */
#include "app/core/pickers.hpp"

#include "app/core/app.hpp"
#include "base/log.hpp"

namespace tov::app {

bool start_picker(App& app, std::string id, platform::DialogRequest request) {
  if (app.pickers.contains(id))
    return false;
  auto slot = new_result_slot<PickerAnswer>();
  auto dialogs = app.file_dialogs ? app.file_dialogs : platform::no_file_dialogs();
  auto started = app.workers.start([dialogs, request = std::move(request), slot, repaint = app.wake] {
    // Stored before the repaint is asked for, so the pass it wakes finds the answer.
    slot.store(dialogs->show(request));
    if (repaint)
      repaint();
  });
  if (!started) {
    log::logger("tolvane::app")->warn("no thread for the {} dialog: {}", id, started.error().message());
    return false;
  }
  app.pickers.emplace(std::move(id), std::move(slot));
  return true;
}

std::optional<PickerAnswer> take_picked_path(App& app, std::string_view id) {
  auto it = app.pickers.find(id);
  if (it == app.pickers.end())
    return std::nullopt;
  // A cancelled dialog gives an answer that holds no path, so it clears the entry too.
  auto answer = it->second.take();
  if (answer)
    app.pickers.erase(it);
  return answer;
}

platform::DialogRequest open_file_request(std::string title, std::vector<platform::DialogFilter> filters) {
  platform::DialogRequest request;
  request.kind = platform::DialogKind::open_file;
  request.title = std::move(title);
  request.filters = std::move(filters);
  return request;
}

} // namespace tov::app
