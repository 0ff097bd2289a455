#include "app/core/desktop/show_main.hpp"

#include "app/core/app/app.hpp"
#include "app/core/app/shared_ops.hpp"

namespace tov::app {

void show_main_window(App& app) {
  app.hidden_in_tray = false;
  // What hiding it set: the session wait's start and the trim schedule.
  app.session_wait.started.reset();
  app.memory_trim = {};
  app.main_window_raise = MainWindowRaise{.focus = !offscreen_on()};
  if (app.wake)
    app.wake();
}

} // namespace tov::app
