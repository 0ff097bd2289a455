#pragma once
// The asks that a generic small window answers: the yes/no questions
// "Redownload" and "Delete queue" (the window "confirm-" + title) and the
// notices ("notice": the oldest; the next one shows once it is answered),
// each answered through `app::answer_ask`, which checks again what held
// when the ask was filed.
//
// Threads: the UI thread, inside the main window's frame.

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

void show_redownload(app::App& app, DialogWindows& windows);
void show_delete_queue(app::App& app, DialogWindows& windows);
void show_notice(app::App& app, DialogWindows& windows);

} // namespace tov::dialogs
