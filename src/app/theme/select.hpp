#pragma once
// Choosing the theme in effect by id (a built-in, "native", a theme file or
// folder, pywal's colours, or a theme file's path) and the periodic check that
// follows the desktop's dark mode, its accent colour and pywal's colours file.
// Runs on the UI thread; the state it keeps is behind its own short locks.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core/app/result_slot.hpp"
#include "app/theme/native.hpp"
#include "app/theme/themefile.hpp"
#include "base/thread.hpp"

namespace tov::platform {
class Appearance;
enum class ColorScheme;
} // namespace tov::platform

namespace tov::theme {

// Where themes come from; built from the data folder and the environment at
// start, or by a test.
struct ThemeSources {
  std::optional<std::filesystem::path> themes_folder;
  std::optional<std::filesystem::path> pywal_path;
  platform::Appearance* desktop = nullptr;
  NativeOverrides overrides;
  // How a theme's own icons folder is read (the icons' reader); none: not.
  themefile::IconFolderReader read_icons = nullptr;
  // Called from the worker that read the theme list once its answer is
  // there (the window loop's wake); may be empty.
  std::function<void()> wake;
};

// When the native theme asks the desktop for its accent: at once (at the
// start, before the first frame), or later, by the periodic check's worker
// (while the windows run: the theme takes the desktop's last reading now).
enum class AskDesktop { now, later };

// Installs the theme `id` and returns its warnings (logged too), or the one
// error of a theme that cannot be loaded. Such a theme changes nothing: the
// theme in effect, the choice and the pywal watch stay, so an id that names
// no theme never costs the user the look they had.
std::expected<std::vector<std::string>, std::string>
choose_theme(std::string_view id, const ThemeSources& sources, AskDesktop ask = AskDesktop::now);
// The same, the error given as the one message.
std::vector<std::string> select_theme(std::string_view id, const ThemeSources& sources);

// An existing file's path loads that file (from its own folder); anything else
// is an id in the themes folder.
std::expected<themefile::LoadedTheme, themefile::LoadError> load_theme_by_id(std::string_view id,
                                                                             const ThemeSources& sources);

// TOV_THEME when it is set, not empty and UTF-8 text, else the settings' id.
std::string theme_id_from_env(std::string_view settings_id, const std::optional<std::string>& env_theme);

// The id last passed to `select_theme` that took effect.
std::string theme_choice();
// The pywal file the theme in effect rests on, if any.
std::optional<themefile::PywalWatch> pywal_watch();

// What the desktop answered when a worker asked it: its colour scheme, and
// its accent while the native theme is in effect.
struct DesktopAnswer {
  std::optional<platform::ColorScheme> scheme;
  std::optional<SystemAccent> accent;
};

// What the application keeps between periodic checks.
struct RefreshState {
  std::optional<std::chrono::steady_clock::time_point> last_check;
  std::optional<std::filesystem::file_time_type> themes_dir_mtime;
  bool pywal_present = false;
  // The theme menu: the built-ins from the first check on, the themes
  // folder's files once a worker has read them (the UI thread never parses
  // a theme file for the list).
  std::vector<themefile::ThemeEntry> entries;
  // The list the worker reads, while it runs.
  std::optional<app::ResultSlot<std::vector<themefile::ThemeEntry>>> listing;
  bool list_started = false; // the first read of the themes folder
  bool dark_mode_support = true;
  bool always_dark = false;
  // The desktop is asked on a worker, as it answers over the session bus and
  // may be slow to: the last scheme it gave (the dark-mode settings apply to
  // it at once), whether it has answered since the start, and the question
  // out, while it is.
  std::optional<platform::ColorScheme> desktop_scheme;
  bool desktop_heard = false;
  std::optional<app::ResultSlot<DesktopAnswer>> desktop_reading;
  // Last, so that they are joined before the rest goes.
  tov::Thread desktop_reader;
  tov::Thread lister;
};

struct RefreshOutcome {
  bool checked = false;         // the 2-second interval had passed
  bool changed = false;         // dark mode or the theme changed: draw again
  bool theme_installed = false; // a new theme must be written into the toolkit
};

// Run every frame; takes the theme list and the desktop's answer that
// workers have read, and works at most every 2 seconds (a changed themes
// folder or pywal file starts a new read; every check asks the desktop
// again). Never waits for the desktop.
RefreshOutcome refresh(RefreshState& state, const ThemeSources& sources,
                       std::chrono::steady_clock::time_point now,
                       const std::optional<std::filesystem::file_time_type>& themes_dir_mtime);
// The same, reading the themes folder's modification time only when the
// check is due.
RefreshOutcome refresh(RefreshState& state, const ThemeSources& sources,
                       std::chrono::steady_clock::time_point now);

} // namespace tov::theme
