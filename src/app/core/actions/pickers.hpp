#pragma once
// The native file pickers that the application's commands start ("app-move-
// rename", "app-export-ef2", ...): the desktop's dialogs (App::file_dialogs)
// run through the program's pickers (App::pickers), one worker each. While a
// picker's answer is not taken, starting another with the same id does
// nothing, so a second click opens no second dialog.
//
// Threads: the application object's owner.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/desktop/pickers.hpp"
#include "app/model/pywal_colors.hpp"
#include "platform/file_dialog.hpp"

namespace tov::app {

struct App;

// The picker's answer: the chosen path, or none when the user cancelled.
using PickerAnswer = std::optional<std::filesystem::path>;

// Each dialog runs on a thread of its own that holds only what outlives the
// application; a worker of the application waits for its answer, so an exit
// never waits on a dialog nobody answers. Answers wake the owner.
app::Pickers app_pickers(App& app);

// Whether the request's start folder is taken as given, or only when it is
// an existing folder (looked at on the dialog's worker: a folder on a
// sleeping drive never holds up the window).
enum class StartFolder : bool { as_given, only_existing };

// Starts the dialog under `id` unless one with that id is pending.
void start_picker(App& app, std::string_view id, platform::DialogRequest request,
                  StartFolder start = StartFolder::as_given);

// An open-file dialog's request with its title and filters.
platform::DialogRequest open_file_request(std::string title, std::vector<platform::DialogFilter> filters);

// A folder dialog's request with its title, starting in the folder the
// text names (trimmed); an empty text leaves the start to the dialog.
platform::DialogRequest folder_request(std::string title, std::string_view start_text);

// The same without a title: the "Save to" folders of the open-torrent,
// gallery, RSS, link grabber and video windows, whose dialog the window
// beside it explains.
platform::DialogRequest untitled_folder_request(std::string_view start_text);

// The dialog of "Add a theme file": theme files and colour schemes, starting
// in the folder of pywal's colours when that file is there.
platform::DialogRequest theme_file_request(const model::PywalEnv& env);

// The request as its worker shows it: without the start folder when `start`
// asks for an existing one and there is none.
platform::DialogRequest shown_request(platform::DialogRequest request, StartFolder start);

// The answer once the dialog closed (the id is free again, so the next start
// opens a new dialog); none while it is open or when none was started.
std::optional<PickerAnswer> take_picker_answer(App& app, std::string_view id);

// The chosen path once; none for a cancel too.
std::optional<std::filesystem::path> take_picked_path(App& app, std::string_view id);

} // namespace tov::app
