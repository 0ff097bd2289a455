#include "app/mainwin/hide_to_tray.hpp"

#include <chrono>

#include <GLFW/glfw3.h>

#include "app/core/app/app.hpp"
#include "app/host/viewport.hpp"
#include "base/log.hpp"

namespace tov::main_window {

void hide_to_tray(app::App& app, viewport::NativeWindow& main) {
  glfwHideWindow(main.glfw());
  app.hidden_in_tray = true;
  app::schedule_trims(app.memory_trim, std::chrono::steady_clock::now());
  log::logger("tolvane::mainwin")->info("main window hidden in the notification area");
}

} // namespace tov::main_window
