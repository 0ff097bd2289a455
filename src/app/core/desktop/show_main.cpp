#include "app/core/desktop/show_main.hpp"

#include "app/core/app/app.hpp"
#include "app/core/app/shared_ops.hpp"

namespace tov::app {

namespace {

void raise_main_window(App& app, bool by_itself) {
  app.hidden_in_tray = false;
  // What hiding it set: the session wait's start and the trim schedule.
  app.session_wait.started.reset();
  app.memory_trim = {};
  app.main_window_raise = MainWindowRaise{.focus = !offscreen_on(), .by_itself = by_itself};
  if (app.wake)
    app.wake();
}

} // namespace

void show_main_window(App& app) {
  raise_main_window(app, false);
}

void show_main_window_from_outside(App& app) {
  raise_main_window(app, true);
}

} // namespace tov::app
