#pragma once
// "limit-notice": the download limit's notice, closed through
// `app::answer_ask`.
//
// Threads: the UI thread, inside the main window's frame.

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

void show_limit_notice(app::App& app, DialogWindows& windows);

} // namespace tov::dialogs
