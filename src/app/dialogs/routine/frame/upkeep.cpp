/*
 * Takes a dialog's window through its opening: the first frame tells it the theme, the second
 * shows it, and later ones try to lift it. The first two steps each request the next frame, so the
 * sequence goes on without input. Progress lives in the dialog's memory record, which
 * present_window advances by one step a call and forgets once the dialog is answered. The stuck
 * check and the raise functions then go by the record's shown flag, which is also set for an
 * embedded dialog.
 */
#include "app/dialogs/routine/frame/upkeep.hpp"

#include <algorithm>
#include <chrono>

#include <imgui.h>

#include "app/core/app/shared_ops.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/host/frame_request.hpp"
#include "app/host/viewport.hpp"
#include "app/host/x11_window.hpp"
#include "base/log.hpp"

namespace tov::dialogs {
namespace {

using namespace std::chrono_literals;

constexpr double k_stuck_seconds = 1.5;
constexpr auto k_stuck_look = 500ms;

// An empty theme_dark is what marks an opening's first frame. theme_pass is left alone, since the
// gap check still needs it.
void forget_opening(DialogMemory& m) {
  m.theme_dark.reset();
  m.shown.reset();
  m.front.reset();
}

// m.front counts the tries of this opening, and storing k_lift_tries in it ends them early. A
// window not ready yet costs one try and requests another frame.
void lift(DialogWindows& windows, viewport::NativeWindow* window, DialogMemory& m, std::string_view title) {
  const unsigned tries = m.front.value_or(0);
  if (tries >= k_lift_tries || app::offscreen_on())
    return;
  // Embedded, there is no window of its own to lift.
  const viewport::Lifted lifted =
      window ? windows.viewport().lift_quietly(*window) : viewport::Lifted::nothing;
  switch (lifted) {
  case viewport::Lifted::nothing:
    m.front = k_lift_tries;
    break;
  case viewport::Lifted::not_yet:
    m.front = tries + 1;
    winui::request_frame_within(0ms);
    break;
  case viewport::Lifted::lifted:
    log::logger("tolvane::dialogs")
        ->info("{}", window_line(title, " shown behind another program's: lifted"));
    m.front = k_lift_tries;
    break;
  }
}

} // namespace

std::string window_line(std::string_view title, std::string_view what) {
  std::string line = "window \"";
  for (char c : title) {
    // A title of a"b is logged as "a\"b", so the closing quote stays recognisable.
    if (c == '"' || c == '\\')
      line += '\\';
    line += c;
  }
  line += '"';
  line += what;
  return line;
}

void present_window(DialogWindows& windows, std::string_view name, std::string_view title, bool dark,
                    bool open, bool by_itself) {
  DialogMemory& m = dialog_memory(name);
  if (!open) {
    forget_opening(m);
    return;
  }
  // A dialog that was not drawn in the pass before starts over, even if no answered frame ever
  // cleared its record.
  if (first_pass_after_gap(m.theme_pass, windows.pass()))
    forget_opening(m);
  viewport::NativeWindow* const window = windows.window(name);
  // Read before the new theme is stored: its absence tells the first frame from a later change of
  // theme.
  const std::optional<bool> previous = m.theme_dark;
  if (previous != dark) {
    // NOTE: on X11 the window's theme and its title bar are one hint
    // (_GTK_THEME_VARIANT), so it is sent only when it changes.
    if (window)
      viewport::set_dark_title_bar(window->glfw(), dark);
    m.theme_dark = dark;
    winui::request_frame_within(0ms);
  }
  const bool shown = m.shown.value_or(false);
  if (!previous) {
    // The opening's first frame: drawn before it is shown.
    if (shown)
      lift(windows, window, m, title);
    return;
  }
  if (!shown) {
    if (window && by_itself)
      windows.viewport().show_by_itself(*window);
    else if (window)
      windows.viewport().show(*window);
    m.shown = true;
    winui::request_frame_within(0ms);
    return;
  }
  lift(windows, window, m, title);
}

// The clock starts at the first frame that finds the window invisible, and any frame that finds it
// viewable or minimised clears it. Found hidden at 10.0 s, it is left alone at 10.5 and 11.0 and
// shown again at 11.5.
void unhide_stuck_window(DialogWindows& windows, std::string_view name, std::string_view title) {
  DialogMemory& m = dialog_memory(name);
  viewport::NativeWindow* const window = windows.window(name);
  if (!m.shown.value_or(false) || !window || viewport::Viewport::viewable(*window) ||
      viewport::Viewport::minimised(*window)) {
    m.hidden_since.reset();
    return;
  }
  const double now = ImGui::GetTime();
  if (!m.hidden_since) {
    m.hidden_since = now;
    winui::request_frame_within(k_stuck_look);
    return;
  }
  if (now - *m.hidden_since < k_stuck_seconds) {
    winui::request_frame_within(k_stuck_look);
    return;
  }
  log::logger("tolvane::dialogs")->warn("{}", window_line(title, " was hidden: shown again"));
  windows.viewport().show_quietly(*window);
  if (!app::offscreen_on())
    (void)windows.viewport().lift_quietly(*window);
  // Restarts the measurement, so a window that stays hidden gets a full 1.5 seconds before the
  // next attempt.
  m.hidden_since.reset();
  winui::request_frame_within(k_stuck_look);
}

void raise_window(DialogWindows& windows, std::string_view name) {
  if (viewport::NativeWindow* window = windows.window(name))
    windows.viewport().bring_forward(*window, !app::offscreen_on());
}

bool raise_if_shown(DialogWindows& windows, std::string_view name) {
  const bool shown = dialog_memory(name).shown.value_or(false);
  if (shown && !app::offscreen_on())
    raise_window(windows, name);
  return shown;
}

bool PendingRaises::waits(std::string_view name) {
  return name == "updates" || name == "options";
}

// A name already waiting is not added twice, so repeated requests end in a single raise.
void PendingRaises::ask(std::string_view name) {
  if (!waiting(name))
    names_.emplace_back(name);
}

bool PendingRaises::waiting(std::string_view name) const {
  return std::ranges::find(names_, name) != names_.end();
}

bool viewport_close_requested() {
  viewport::NativeWindow* const window = viewport::Viewport::framing();
  // Every frame this runs in is a window's.
  if (!window) {
    log::logger("tolvane::dialogs")->error("a dialog was drawn outside a window's frame");
    return false;
  }
  // A dialog's own window answers its request once; the main window's (an
  // embedded dialog's frame) stays for the main window.
  if (window->spec().role == viewport::WindowRole::dialog)
    return window->take_close_request();
  return window->close_requested();
}

} // namespace tov::dialogs
