#pragma once
// The windows of the asks and of the Find window, each frame while there is
// something to show: each shows its body through the dialog routine and
// applies the answer (the asks through `app::answer_ask`, which checks
// again what held when the ask was filed).
//
// Threads: the UI thread, inside the main window's frame.

#include "app/core/app/app.hpp"
#include "app/dialogs/frame/window.hpp"

namespace tov::dialogs {

// "Redownload" and "Delete queue": the yes/no window "confirm-" + title.
void show_redownload(app::App& app, DialogWindows& windows);
void show_delete_queue(app::App& app, DialogWindows& windows);
// "confirm-delete".
void show_confirm_delete(app::App& app, DialogWindows& windows);
// "limit-notice".
void show_limit_notice(app::App& app, DialogWindows& windows);
// "find": Find runs the search, which becomes the last one.
void show_find(app::App& app, DialogWindows& windows);
// "notice": the oldest notice; the next one shows once it is answered.
void show_notice(app::App& app, DialogWindows& windows);

} // namespace tov::dialogs
