#include "app/core/actions/pickers.hpp"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/core/app/app.hpp"
#include "base/thread.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::app {

namespace {

// What the program's pickers share: the end of the pickers (the
// application's end) and each dialog's answer, under one mutex.
struct PickerWaits {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
};

// Ends the pickers' waits when the last copy of the pickers' start goes.
struct EndOfPickers {
  std::shared_ptr<PickerWaits> waits = std::make_shared<PickerWaits>();
  EndOfPickers() = default;
  EndOfPickers(const EndOfPickers&) = delete;
  EndOfPickers& operator=(const EndOfPickers&) = delete;
  ~EndOfPickers() {
    {
      std::lock_guard lock(waits->mutex);
      waits->ended = true;
    }
    waits->changed.notify_all();
  }
};

} // namespace

// NOTE: a native dialog blocks until the user answers, which may be never
// (the program is told to exit meanwhile). The dialog runs on a thread of
// its own that holds only what it shares (the dialogs, its slot, the wake
// function); the application's worker waits for its answer, or for the end
// of the pickers, so that the teardown's join does not wait for the user.
// An answer that comes after the end goes into a slot nobody reads.
app::Pickers app_pickers(App& app) {
  auto end = std::make_shared<EndOfPickers>();
  return app::Pickers(
      [workers = &app.workers, end](std::function<void()> work) -> Result<void> {
        std::shared_ptr<PickerWaits> waits = end->waits;
        auto answered = std::make_shared<bool>(false);
        auto started = workers->start([waits, answered] {
          std::unique_lock lock(waits->mutex);
          waits->changed.wait(lock, [&] { return *answered || waits->ended; });
        });
        if (!started)
          return started;
        const auto answer = [waits, answered] {
          {
            std::lock_guard lock(waits->mutex);
            *answered = true;
          }
          waits->changed.notify_all();
        };
        auto dialog = tov::start_thread({}, [work = std::move(work), answer] {
          work();
          answer();
        });
        if (!dialog) {
          answer();
          return std::unexpected(dialog.error());
        }
        dialog->detach();
        return {};
      },
      app.wake);
}

void start_picker(App& app, std::string_view id, platform::DialogRequest request, StartFolder start) {
  auto dialogs = app.file_dialogs ? app.file_dialogs : platform::no_file_dialogs();
  app::pick_file_async(app.pickers, id, [dialogs, request = std::move(request), start] {
    return dialogs->show(shown_request(request, start));
  });
}

std::optional<PickerAnswer> take_picker_answer(App& app, std::string_view id) {
  return app::take_pick_answer(app.pickers, id);
}

std::optional<std::filesystem::path> take_picked_path(App& app, std::string_view id) {
  return app::take_picked_path(app.pickers, id);
}

platform::DialogRequest open_file_request(std::string title, std::vector<platform::DialogFilter> filters) {
  platform::DialogRequest request;
  request.kind = platform::DialogKind::open_file;
  request.title = std::move(title);
  request.filters = std::move(filters);
  return request;
}

platform::DialogRequest folder_request(std::string title, std::string_view start_text) {
  platform::DialogRequest request = untitled_folder_request(start_text);
  request.title = std::move(title);
  return request;
}

platform::DialogRequest untitled_folder_request(std::string_view start_text) {
  platform::DialogRequest request;
  request.kind = platform::DialogKind::folder;
  if (const std::string_view start = text::trim(start_text); !start.empty())
    request.start_folder = std::filesystem::path(start);
  return request;
}

platform::DialogRequest theme_file_request(const model::PywalEnv& env) {
  platform::DialogRequest request = open_file_request(
      std::string(i18n::tr("Add a theme file")),
      {{std::string(i18n::tr("Themes and colour schemes")), {"toml", "json", "yaml", "yml"}},
       {std::string(i18n::tr("All files")), {"*"}}});
  std::error_code ec;
  if (auto colours = model::pywal_colors_path(env); colours && std::filesystem::is_regular_file(*colours, ec))
    request.start_folder = colours->parent_path();
  return request;
}

platform::DialogRequest shown_request(platform::DialogRequest request, StartFolder start) {
  std::error_code ec;
  if (start == StartFolder::only_existing && request.start_folder &&
      !std::filesystem::is_directory(*request.start_folder, ec))
    request.start_folder.reset();
  return request;
}

} // namespace tov::app
