#pragma once
// Choosing the theme in effect by id (a built-in, "native", a theme file or
// folder, pywal's colours, or a theme file's path) and the periodic check that
// follows the desktop's dark mode, its accent colour and pywal's colours file.
// Runs on the UI thread; the state it keeps is behind its own short locks.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/theme/native.hpp"
#include "app/theme/themefile.hpp"

namespace tov::platform {
class Appearance;
}

namespace tov::theme {

// Where themes come from; built from the data folder and the environment at
// start, or by a test.
struct ThemeSources {
  std::optional<std::filesystem::path> themes_folder;
  std::optional<std::filesystem::path> pywal_path;
  platform::Appearance* desktop = nullptr;
  NativeOverrides overrides;
};

// Installs the theme `id` and returns its warnings (logged too). A theme that
// cannot be loaded returns its one error and changes nothing: the theme in
// effect, the choice and the pywal watch stay.
std::vector<std::string> select_theme(std::string_view id, const ThemeSources& sources);

// An existing file's path loads that file (from its own folder); anything else
// is an id in the themes folder.
std::expected<themefile::LoadedTheme, themefile::LoadError> load_theme_by_id(std::string_view id,
                                                                             const ThemeSources& sources);

// TOV_THEME when it is set and not empty, else the settings' id.
std::string theme_id_from_env(std::string_view settings_id, const std::optional<std::string>& env_theme);

// The id last passed to `select_theme` that took effect.
std::string theme_choice();
// The pywal file the theme in effect rests on, if any.
std::optional<themefile::PywalWatch> pywal_watch();

// What the application keeps between periodic checks.
struct RefreshState {
  std::optional<std::chrono::steady_clock::time_point> last_check;
  std::optional<std::filesystem::file_time_type> themes_dir_mtime;
  bool pywal_present = false;
  std::vector<themefile::ThemeEntry> entries; // the theme menu
  bool dark_mode_support = true;
  bool always_dark = false;
};

struct RefreshOutcome {
  bool checked = false;         // the 2-second interval had passed
  bool changed = false;         // dark mode or the theme changed: draw again
  bool theme_installed = false; // a new theme must be written into the toolkit
};

// Run every frame; works at most every 2 seconds.
RefreshOutcome refresh(RefreshState& state, const ThemeSources& sources,
                       std::chrono::steady_clock::time_point now,
                       const std::optional<std::filesystem::file_time_type>& themes_dir_mtime);
// The same, reading the themes folder's modification time only when the
// check is due.
RefreshOutcome refresh(RefreshState& state, const ThemeSources& sources,
                       std::chrono::steady_clock::time_point now);

} // namespace tov::theme
