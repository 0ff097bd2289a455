#include "app/shell/desktop_services.hpp"

#include <expected>
#include <memory>
#include <string>

#include "app/core/app/app.hpp"
#include "app/core/app/result_slot.hpp"
#include "app/core/desktop/session_entries.hpp"
#include "base/log.hpp"
#include "platform/last_input.hpp"
#include "platform/launcher_entry.hpp"

namespace tov::desktop_services {
namespace {

auto logger() {
  return log::logger("tolvane::desktop");
}

using Opened = std::expected<std::unique_ptr<platform::LauncherEntry>, std::string>;

// The launcher entry once its bus answered; until then (and without a bus)
// nothing is shown and the hook says so, so the step tries again.
struct Launcher {
  app::ResultSlot<Opened> opening;
  std::unique_ptr<platform::LauncherEntry> entry;
  bool failed = false;

  bool show(std::optional<int> value) {
    if (!entry && !failed) {
      auto opened = opening.take();
      if (!opened)
        return false;
      if (*opened) {
        entry = std::move(**opened);
      } else {
        failed = true;
        logger()->warn("the progress cannot be shown on the program's button: {}", opened->error());
      }
    }
    return entry && entry->show(value);
  }
};

// The desktop entry docks know the program by: its application entry's name.
std::string desktop_entry_name() {
  if (auto path = app::application_entry_path())
    return path->filename().string();
  return "tolvane.desktop";
}

} // namespace

void connect(app::App& app) {
  if (auto last_input = platform::LastInput::open())
    app.hooks.idle_ms = [input = std::shared_ptr<platform::LastInput>(std::move(*last_input))] {
      return input->idle_ms();
    };
  else
    logger()->warn("the time since the last input cannot be read: {}", last_input.error());

  auto launcher = std::make_shared<Launcher>();
  auto started =
      app.workers.start([opening = launcher->opening,
                         name = desktop_entry_name()] { opening.store(platform::LauncherEntry::open(name)); },
                        {.name = "launcher entry"});
  if (!started) {
    logger()->warn("the progress cannot be shown on the program's button: no worker");
    return;
  }
  app.desktop.set_taskbar_progress = [launcher](std::optional<int> value) { return launcher->show(value); };
}

} // namespace tov::desktop_services
