#include "app/core/desktop/show_main.hpp"

#include "app/core/app/app.hpp"
#include "app/core/app/shared_ops.hpp"

namespace tov::app {

void show_main_window(App& app) {
  app.hidden_in_tray = false;
  app.session_wait.started.reset();
  app.main_window_raise = MainWindowRaise{.focus = !offscreen_on()};
  if (app.wake)
    app.wake();
}

} // namespace tov::app
