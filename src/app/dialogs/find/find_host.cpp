#include "app/dialogs/find/find_host.hpp"

#include <utility>

#include "app/core/actions/find.hpp"
#include "app/core/actions/remove.hpp"
#include "app/dialogs/find/find.hpp"

namespace tov::dialogs {

void show_find(app::App& app, DialogWindows& windows) {
  if (!app.find_window)
    return;
  const DialogWindowSpec spec{.name = k_find_name,
                              .title = "Find file",
                              .size = {345, 241},
                              .escape = EscapeKey::close,
                              .enter = EnterKey::default_button};
  const DialogAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return find_download_ui(width, *app.find_window, x, y);
  });
  if (answer == DialogAnswer::dismissed) {
    app.find_window.reset();
  } else if (answer == DialogAnswer::done) {
    list::FindQuery query = app.find_window->query;
    app.find_window.reset();
    (void)list::find_next(app, query, app::ids_in_view);
    app.last_find = std::move(query);
  }
}

} // namespace tov::dialogs
