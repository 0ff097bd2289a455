/*
 * Passes the stored leaving downloads to app::step_leaving, one step per call.
 */
#include "app/dialogs/file_info/leaving.hpp"

#include "app/core/actions/leaving.hpp"

namespace tov::dialogs {

void remove_left_downloads(app::App& app, DialogStates& states) {
  app::step_leaving(app, states.answers().leaving);
}

} // namespace tov::dialogs
