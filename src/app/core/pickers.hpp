#pragma once
// Native file pickers started by the application's commands: each runs on a
// worker thread and answers through a slot kept under its picker id
// ("app-move-rename", "app-export-ef2", ...). While a picker's answer is not
// taken, starting another with the same id does nothing, so a second click
// opens no second dialog.
//
// Threads: the application object's owner.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_dialog.hpp"

namespace tov::app {

struct App;

// The picker's answer: the chosen path, or none when the user cancelled.
using PickerAnswer = std::optional<std::filesystem::path>;

// Starts the dialog under `id` unless one with that id is pending. False when
// nothing started (pending, or no thread could be made).
bool start_picker(App& app, std::string id, platform::DialogRequest request);

// An open-file dialog's request with its title and filters.
platform::DialogRequest open_file_request(std::string title, std::vector<platform::DialogFilter> filters);

// The answer once the dialog closed (its entry leaves, so the next start
// opens a new dialog); none while it is open or when none was started.
std::optional<PickerAnswer> take_picked_path(App& app, std::string_view id);

} // namespace tov::app
