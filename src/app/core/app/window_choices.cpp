/*
 * Combines the headless flag with two dialog settings; headless wins over either one.
 */
#include "app/core/app/window_choices.hpp"

#include "app/core/app/app.hpp"

namespace tov::app {

bool shows_start_dialog(const App& app) {
  return !app.headless && app.settings.show_start_dialog;
}

bool shows_complete(const App& app) {
  return !app.headless && app.settings.show_complete;
}

} // namespace tov::app
