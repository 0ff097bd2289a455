#include "app/core/actions/pickers.hpp"

#include "app/core/app/app.hpp"
#include "base/white_space.hpp"

namespace tov::app {

winui::Pickers app_pickers(App& app) {
  return winui::Pickers(
      [workers = &app.workers](std::function<void()> work) { return workers->start(std::move(work)); },
      app.wake);
}

void start_picker(App& app, std::string_view id, platform::DialogRequest request) {
  auto dialogs = app.file_dialogs ? app.file_dialogs : platform::no_file_dialogs();
  winui::pick_file_async(app.pickers, id,
                         [dialogs, request = std::move(request)] { return dialogs->show(request); });
}

std::optional<PickerAnswer> take_picker_answer(App& app, std::string_view id) {
  return winui::take_pick_answer(app.pickers, id);
}

std::optional<std::filesystem::path> take_picked_path(App& app, std::string_view id) {
  return winui::take_picked_path(app.pickers, id);
}

platform::DialogRequest open_file_request(std::string title, std::vector<platform::DialogFilter> filters) {
  platform::DialogRequest request;
  request.kind = platform::DialogKind::open_file;
  request.title = std::move(title);
  request.filters = std::move(filters);
  return request;
}

platform::DialogRequest folder_request(std::string title, std::string_view start_text) {
  platform::DialogRequest request;
  request.kind = platform::DialogKind::folder;
  request.title = std::move(title);
  if (const std::string_view start = text::trim(start_text); !start.empty())
    request.start_folder = std::filesystem::path(start);
  return request;
}

} // namespace tov::app
