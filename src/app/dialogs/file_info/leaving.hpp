#pragma once
// The downloads the new-download window gave up or sent elsewhere go their
// way each frame (core/actions/leaving.hpp keeps and steps them).
//
// Threads: the UI thread.

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/states.hpp"

namespace tov::dialogs {

void remove_left_downloads(app::App& app, DialogStates& states);

} // namespace tov::dialogs
