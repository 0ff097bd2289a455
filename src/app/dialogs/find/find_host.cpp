/*
 * Connects the search window to the program: one state under one name in the states table, drawn
 * each frame while it exists, then turned into a search when the body answers `done`. An open
 * request that finds the window already there leaves its typed query alone and at most raises it.
 */
#include "app/dialogs/find/find_host.hpp"

#include <utility>

#include "app/core/actions/find.hpp"
#include "app/core/actions/remove.hpp"
#include "app/dialogs/find/find.hpp"

namespace tov::dialogs {

void open_find(Openers& openers, const app::FindWindow& request) {
  if (openers.states.is_open(k_find_name)) {
    if (request.raise_open && openers.raise)
      openers.raise(k_find_name);
    return;
  }
  (void)openers.states.open(k_find_name, request.first);
}

void show_find(app::App& app, DialogWindows& windows, DialogStates& states) {
  list::FindState* state = states.find<list::FindState>(k_find_name);
  if (!state)
    return;
  const DialogWindowSpec spec{.name = k_find_name,
                              .title = "Find file",
                              .size = {345, 241},
                              .escape = EscapeKey::close,
                              .enter = EnterKey::default_button};
  const DialogAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return find_download_ui(width, *state, x, y); });
  if (answer == DialogAnswer::dismissed) {
    states.close(k_find_name);
  } else if (answer == DialogAnswer::done) {
    // `state` lives in the table, so the query is copied out before `close` ends it; the search
    // and `last_find` then use the copy.
    list::FindQuery query = state->query;
    states.close(k_find_name);
    (void)list::find_next(app, query, app::ids_in_view);
    app.last_find = std::move(query);
  }
}

} // namespace tov::dialogs
