#pragma once
// The crash report window: what it draws each frame (the headline, what the
// user was doing, the report as the report job fills it in, the status line,
// the attach-dump box and the buttons) and its frame step (fitting the
// window once, the title, the monitor's events, a frame at least every
// second). The records and what the buttons do live in the crash library;
// this is their drawing.
//
// Threads: the UI thread of the crash report mode. The report job writes
// the shared report state on its own thread; a frame copies it once at its
// start and never holds its lock while drawing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/core/app/channel.hpp"
#include "app/host/viewport.hpp"
#include "app/theme/theme.hpp"
#include "crash/monitor.hpp"
#include "crash/report_window.hpp"

namespace tov::crashui {

inline constexpr std::string_view k_window_title = "Kestrun Download Manager crash report";
inline constexpr float k_window_width = 620;
inline constexpr float k_window_height = 540;

// The dump server could not serve the watched program.
struct ServerFailed {
  std::string error;
};
// What the crash report mode hears from its dump server and parent watch.
using ModeEvent = std::variant<crash::DumpWritten, crash::DumpFailed, crash::RecoveredEvent,
                               crash::ClientGone, ServerFailed>;

// What the report mode hands to the window when it opens it.
struct CrashInput {
  app::Receiver<ModeEvent> events;
  crash::CrashContext context;
  std::optional<std::filesystem::path> dump;
  std::filesystem::path data_dir;
  std::uint32_t parent = 0;
  crash::CrashKind kind = crash::CrashKind::crash;
  // Asks the window for a frame from the report job's thread; it must do
  // nothing once the windowing layer has gone.
  std::function<void()> wake;
  // The settings' look.
  std::string theme_id;
  bool dark_mode_support = true;
  bool always_dark = false;
  // The interface scale of the settings' interface size: the window is
  // this many times 620 x 540 on the screen, its content laid out in points.
  float scale = 1;
};

struct CrashApp {
  std::optional<app::Receiver<ModeEvent>> events;
  std::uint32_t parent = 0;
  crash::CrashWindow window; // kind, note, notice, attach-dump and thawed flags
  std::shared_ptr<crash::SharedReportState> state;
  crash::CrashWindowEffects effects;
  // Whether the watched program still runs; tests give their own.
  std::function<bool(std::uint32_t)> alive;
  float scale = 1;     // the interface scale
  bool opened = false; // the first frame's work is done
  bool sized = false;  // fitted to its monitor
  bool closed = false; // Close (or a restart) ended the window
  std::string shown_title;
  std::optional<bool> shown_dark;
  // The body's scroll pane in a window smaller than the body: its offset
  // and the focus it last saw.
  std::optional<ImVec2> pane;
  std::optional<ImGuiID> pane_focus;
};

// The window's application object: the theme and fonts applied to the
// window's context, the report job started on a thread of its own, effects
// that reach the desktop (browser, clipboard, folders, the program).
CrashApp make_crash_app(CrashInput input, ImGuiContext& context, theme::WindowTheme& window_theme);

// The effects of the buttons on this desktop. With the off-screen test
// switch on, addresses and folders are logged (by their length only) in
// place of being opened.
crash::CrashWindowEffects desktop_effects(CrashApp& app, std::filesystem::path program);

// The body, in points from the content origin (x, y); mirrored in a
// right-to-left language. Runs the buttons' actions.
void crash_window(CrashApp& app, float x, float y);

// The body over the whole window on the palette's background, inside a
// frame of the window: at the window's top-left corner when the window has
// its 620 x 540 points, else in a scroll pane.
void crash_app_draw(CrashApp& app);

// One frame of the window (its context current inside it): the once-only
// work, the title, the events, the next frame asked for within 1 s, and the
// body drawn on the palette's background.
void crash_app_update(CrashApp& app, viewport::Viewport& viewport, viewport::NativeWindow& window);

} // namespace tov::crashui
