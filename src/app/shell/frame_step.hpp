#pragma once
// One frame of every native window: the main window, and inside its frame, after its body, each open dialog
// through the dialog routine (a native window of its own, owned by the main window, or a panel of the main
// window where none can open). A dialog's window exists while its state in the application object does;
// the dialog's answer ends the state, and closing the main window asks the program to end.
//
// Threads: the UI thread.

#include <optional>
#include <string>

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/upkeep.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/host/viewport.hpp"
#include "app/mainwin/main_window.hpp"
#include "app/shell/drop_targets.hpp"
#include "app/shell/renderer_start.hpp"
#include "app/shell/show_names.hpp"
#include "app/shell/tray_step.hpp"
#include "app/theme/theme.hpp"
#include "i18n/language_pick.hpp"

namespace tov::frame_step {

class Windows {
public:
  Windows(viewport::Viewport& viewport, viewport::NativeWindow& main)
      : dialog_windows(viewport, main), viewport_(viewport), main_(main) {}
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  viewport::Viewport& viewport() { return viewport_; }
  viewport::NativeWindow& main() { return main_; }
  // The windows of the open dialogs.
  dialogs::DialogWindows dialog_windows;
  // The states of the open dialogs.
  dialogs::DialogStates dialog_states;
  // Raise requests that wait for their window to be shown.
  dialogs::PendingRaises raises;
  // Refreshed once per frame; none in tests that draw without it.
  theme::WindowTheme* theme = nullptr;
  // The renderer's first frame and loss; none in tests that draw without it.
  renderer::RendererStart* renderer = nullptr;
  // What the main window keeps between frames.
  main_window::MainWindow main_window;
  // The main window's maximized state last seen; none before the first frame.
  std::optional<bool> maximized_now;
  // The main window's geometry changes last read into the settings.
  std::optional<std::uint64_t> geometry_seen;
  // What the show request's names opened, and those still to carry out.
  show_names::ShownWindows shown;
  // The theme last chosen and not yet put into the windows: it waits for a
  // moment between frames, when no context is drawing.
  std::optional<std::string> theme_asked;
  // The notification-area icon.
  app::TraySide tray;
  // Drops on our windows and drags out of them; none without a display for
  // them (and until connect_windows).
  std::unique_ptr<drop_targets::DropTargets> drops;

private:
  viewport::Viewport& viewport_;
  viewport::NativeWindow& main_;
};

void app_ui_step(app::App& app, Windows& windows);

// `windows` takes the model's window requests from now on, and its hooks
// (raising a dialog, dragging files out) lead there. Until
// `disconnect_windows`, `windows` outlives the hooks' use.
void connect_windows(app::App& app, Windows& windows);
void disconnect_windows(app::App& app);

// The themes of `entries` that come from a file (in their order); `kept`
// itself when it holds them already.
std::vector<app::App::FileTheme> file_themes(const std::vector<themefile::ThemeEntry>& entries,
                                             std::vector<app::App::FileTheme> kept);

// The settings the theme follows.
theme::ThemeSettings theme_settings(const settings::Settings& settings);

} // namespace tov::frame_step
