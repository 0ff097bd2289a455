#pragma once
// Carries out one UiCommand against the application object: every menu
// entry, toolbar button, tray entry, shortcut and list gesture ends here. The
// downloads a command applies to come from the selection or the clicked row.
// A command that opens a window of another subsystem pushes one window
// request (window_requests.hpp); slow work is handed to workers and comes
// back in a later frame. Never blocks.
//
// Threads: the application object's owner (the UI thread).

#include <cstdint>
#include <string>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"

namespace tov::app {

void run_command(App& app, const UiCommand& command, bool use_clicked = false, std::uint64_t clicked_id = 0);

// What Open does to download `id`: a finished one's file is opened, any
// other's status window opened (or raised when open); nothing for an id no
// longer in the list.
void open_download(App& app, std::uint64_t id);

// One properties window per download: raised when open, else opened.
void open_properties(App& app, std::uint64_t id);

// At a start whose data folder never answered the language question, the
// language window asks it (once a window layer takes requests).
void ask_language_at_first_start(App& app);

// The theme `id` the window layer has put into effect: the settings keep it
// as the choice (saved with the list).
void keep_theme(App& app, std::string id);

// The zoom step (100, 125, 150, 175 or 200 per cent) nearest to `percent`.
std::uint16_t nearest_interface_size(std::uint16_t percent);

} // namespace tov::app
