#include "app/mainwin/hide_to_tray.hpp"

#include <chrono>

#include <GLFW/glfw3.h>

#include "app/core/app/app.hpp"
#include "app/host/viewport.hpp"
#include "app/host/x11_window.hpp"
#include "base/log.hpp"

namespace tov::main_window {

void hide_to_tray(app::App& app, viewport::NativeWindow& main) {
  // Withdrawn, not just unmapped: a window the window manager minimized
  // would otherwise keep its taskbar button.
  viewport::withdraw_window(main.glfw());
  app.hidden_in_tray = true;
  app::schedule_trims(app.memory_trim, std::chrono::steady_clock::now());
  log::logger("tolvane::mainwin")->info("main window hidden in the notification area");
}

} // namespace tov::main_window
