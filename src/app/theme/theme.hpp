#pragma once
// The theme in effect and the dark-mode flag that picks which of its two
// palettes draws. Any thread may read; drawing code reads the theme hundreds of
// times per frame, so reading takes no lock once a thread has seen an install.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "app/theme/record.hpp"
#include "app/theme/select.hpp"

struct ImGuiContext;

namespace tov::platform {
class Appearance;
enum class ColorScheme;
} // namespace tov::platform

namespace tov::theme {

// The theme in effect: the classic theme until another is installed. Every
// reference this ever returned stays valid for the whole run.
const Theme& current();

// Makes `theme` the theme in effect. An equal built-in record, or an equal
// theme installed before, is used instead of a new record, so switching back
// and forth among the same themes keeps no more memory.
void install_theme(Theme theme);

// How many records installs have kept beside the built-in ones.
std::size_t installed_theme_count();

// The process-wide dark-mode flag, off at start.
bool dark_mode();
void set_dark_mode(bool on);

// Dark mode from the settings and the desktop: `always_dark`, or
// `dark_mode_support` and the desktop prefers dark. A desktop that cannot be
// asked counts as light. Tells whether the flag changed.
bool refresh_system_dark(platform::Appearance& desktop, bool dark_mode_support, bool always_dark);
// The same from an answer the desktop gave already (none: it could not tell).
bool refresh_system_dark(std::optional<platform::ColorScheme> desktop, bool dark_mode_support,
                         bool always_dark);

// The current theme's dark palette while dark mode is on, else its light one.
const Palette& palette_in_effect();

// The design system's themes, for which widgets draw their own variants.
bool is_oressa();
bool is_oressa_family();

// The theme in effect and the palette the dark-mode flag picks written into
// the context's style.
void apply_to_toolkit(ImGuiContext& context);

// What the window loop keeps for the theme from frame to frame.
struct WindowTheme {
  std::unique_ptr<platform::Appearance> desktop;
  ThemeSources sources;
  RefreshState refresh;
  // The frame last asked of the main window's window manager (dark or
  // light); none: ask again.
  std::optional<bool> main_frame_dark;
  WindowTheme();
  ~WindowTheme();
  WindowTheme(WindowTheme&&) noexcept;
  WindowTheme& operator=(WindowTheme&&) noexcept;
};

// The themes folder of the data folder, pywal's colours file and the
// overrides of the environment, `desktop` (kept by the caller) and the reader
// of the themes' own icons folders.
ThemeSources theme_sources(const std::optional<std::filesystem::path>& data_dir,
                           platform::Appearance* desktop, themefile::IconFolderReader read_icons);

struct ThemeSettings {
  std::string_view theme_id; // the settings' choice
  bool dark_mode_support = true;
  bool always_dark = false;
};

} // namespace tov::theme
