#pragma once
// A theme file the user chose, added to the themes folder of the data
// folder under a free theme id, checked to load, and made the theme in
// effect. Every failure ends in one notice.
//
// Threads: the UI thread (the file is small; reading it is the picker's
// answer's only work).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "platform/file_dialog.hpp"

namespace tov::options {

// Copies `file` into `data_dir`'s themes folder (the same bytes under an id
// already there are reused) and loads it: the theme's id, or the sentence
// that says why it can't be used.
std::expected<std::string, std::string> add_theme_file(const std::filesystem::path& file,
                                                       const std::optional<std::filesystem::path>& data_dir);

// `add_theme_file` into the program's data folder, then the theme is chosen;
// a failure is logged and told in a notice.
void load_theme_file(app::App& app, const std::filesystem::path& file);

// The "Add a theme file" picker, for the AddThemeFile command: it starts in
// the folder of pywal's colours file when that file exists, so that the
// colours pywal made are one click away.
bool open_theme_picker(app::App& app, dialogs::Openers& openers, const app::UiCommand& command);

// Takes the theme picker's answer when it came, once a frame.
void take_theme_file(app::App& app);

} // namespace tov::options
