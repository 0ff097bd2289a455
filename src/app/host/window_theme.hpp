#pragma once
// The theme's side of each native window's toolkit context: the set-up of a
// new context (the fonts, the input options, the clipboard, the style) and
// the window loop's theme at the start and once per frame. Beside the native
// windows because the set-up reaches the fonts and the clipboard; the theme
// in effect itself is theme/theme.hpp.
//
// Threads: the UI thread.

#include <chrono>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app/theme/theme.hpp"

struct ImGuiContext;
struct GLFWwindow;

namespace tov::theme {

// Setting a toolkit context up for this program (each new native window's):
// the fonts, the toolkit's input options, the clipboard (through the
// widgets' clipboard, so off-screen runs copy nothing), and the theme in
// effect written into its style.
void setup_context(ImGuiContext& context);
// The font set-up again, with the all-scripts mode it last had.
void apply_fonts();

// The theme at the window's start: the id (TOV_THEME over the settings'),
// selected; the main window's context set up; the fonts; the dark-mode flag
// from the settings and the desktop.
void start_window_theme(WindowTheme& window_theme, const ThemeSettings& settings, ImGuiContext& main);

// A theme chosen while the windows run (a menu, a request): selected; the
// fonts set up again, every context's style written, the main window's
// frame asked for again and the next periodic check made at once. A theme
// that cannot be loaded changes nothing and gives its error.
std::expected<void, std::string> choose_window_theme(WindowTheme& window_theme, std::string_view id,
                                                     std::span<ImGuiContext* const> contexts);

// Once per frame: tells the main window whether the palette in effect is
// dark, so that the window manager draws its frame (the title bar) to
// match; asked again only when that changed. (Which of the toolkit's styles
// draws follows the dark-mode flag in every context's style itself.)
void apply_to_context(WindowTheme& window_theme, GLFWwindow* main);

// Once per frame: the periodic check (it works every 2 seconds at most, and
// at once after a dark-mode setting changed);
// when the theme or the dark-mode flag changed, every context's style
// follows. Tells whether anything changed (draw again).
bool refresh_window_theme(WindowTheme& window_theme, const ThemeSettings& settings,
                          std::span<ImGuiContext* const> contexts, std::chrono::steady_clock::time_point now);

} // namespace tov::theme
