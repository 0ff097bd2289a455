#include "app/shell/tray_step.hpp"

#include <cstdlib>
#include <string_view>

#include "app/core/app/commands.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/core/desktop/show_main.hpp"
#include "app/mainwin/hide_to_tray.hpp"
#include "base/log.hpp"

namespace tov::app {
namespace {

// Off-screen runs (no desktop to show it) make the icon only when a test
// asks for it.
bool tray_due(const TraySide& side) {
  if (side.attempted)
    return false;
  if (!offscreen_on())
    return true;
  const char* wanted = std::getenv("TOV_TEST_TRAY");
  return wanted && std::string_view(wanted) == "1";
}

void create(App& app, TraySide& side) {
  const bool due = tray_due(side);
  side.attempted = true;
  if (!due)
    return;
  side.tray = tray::create_tray(app, app.wake);
  if (!side.tray)
    return;
  app.tray_watch.has_icon = [&side] { return side.tray.has_value(); };
  app.tray_watch.system_shows = [&side] { return side.tray && side.tray->icon->shown(); };
  app.tray_watch.cached.reset();
}

// The desktop's answer is a flag the icon's bus thread keeps: a kept answer
// that no longer holds is dropped at once rather than within a second.
void follow_shown(App& app, TraySide& side) {
  const bool shown = side.tray->icon->shown();
  if (shown == side.shown_seen)
    return;
  side.shown_seen = shown;
  log::logger("tolvane::app")
      ->info("notification area: {}", shown ? "the icon is shown" : "the icon is not shown");
  if (app.tray_watch.cached && app.tray_watch.cached->first != shown)
    app.tray_watch.cached.reset();
}

void session_wait(App& app, TraySide& side, viewport::NativeWindow& main) {
  const SessionWaitStep step =
      session_wait_step(app.session_wait, std::chrono::steady_clock::now(), side.tray.has_value(),
                        [&app] { return tray_icon_visible(app.tray_watch); });
  auto log = log::logger("tolvane::app");
  if (step.outcome == SessionWaitOutcome::in_tray) {
    log->info("started with the session: in the notification area ({} ms on)", step.since_start.count());
  } else if (step.outcome == SessionWaitOutcome::gave_up) {
    log->info("started with the session: no notification area within {} s of the icon: minimized ({} ms on)",
              k_session_wait.count(), step.since_start.count());
    app.memory_trim.next.reset();
    app.hidden_in_tray = false;
    viewport::Viewport::minimise(main);
  }
}

void carry_out(App& app, tray::Tray& tray) {
  for (const TrayItem& item : tray.channel->take_all()) {
    log::logger("tolvane::app")->info("tray: {}", item);
    if (item.kind == TrayItemKind::show) {
      show_main_window(app);
    } else if (item.kind == TrayItemKind::show_download) {
      open_download(app, item.download_id); // the tray's own: no window command
    } else if (auto command = tray_command(item)) {
      run_command(app, *command);
    }
    if (item.kind == TrayItemKind::limiter_on || item.kind == TrayItemKind::limiter_off) {
      // The entry flipped its own mark when it was chosen.
      tray.icon->set_checked(tray.turn_on, app.settings.speed_limit_on);
      tray.icon->set_checked(tray.turn_off, !app.settings.speed_limit_on);
      tray.limiter_mark = app.settings.speed_limit_on;
    }
  }
}

bool quitting(const App& app) {
  return app.exit_requested || app.close_requested;
}

void close_rule(App& app, TraySide& side, viewport::NativeWindow& main) {
  if (!main.close_requested())
    return;
  main.input.close_requested = false;
  if (quitting(app))
    return;
  auto log = log::logger("tolvane::app");
  if (main.lost()) {
    // Nothing could show it again: the program ends as on Exit.
    log->info("close: the main window is gone; quitting");
    app.close_requested = true;
    return;
  }
  if (side.tray && app.settings.close_to_tray) {
    if (tray_visible_now(app.tray_watch)) {
      log->info("close: hidden to the notification area");
      main_window::hide_to_tray(app, main);
    } else {
      log->info("close: no visible tray icon; minimizing to the taskbar");
      viewport::Viewport::minimise(main);
    }
    return;
  }
  log->info("close: quitting");
  app.close_requested = true;
}

// A minimise the window's own title bar asks for is answered here: while
// armed the window hides without being minimized first. One the window
// manager made cannot be refused: while armed it is undone at once by
// hiding (withdrawing) the window instead.
void minimize_rule(App& app, TraySide& side, viewport::NativeWindow& main) {
  const bool armed =
      side.tray && app.settings.minimize_to_tray && !quitting(app) && tray_icon_visible(app.tray_watch);
  if (std::exchange(main.input.minimize_requested, false)) {
    if (armed && !app.hidden_in_tray) {
      log::logger("tolvane::app")->info("minimized to the notification area");
      main_window::hide_to_tray(app, main);
      return;
    }
    viewport::Viewport::minimise(main);
  }
  const bool iconified = main.input.iconified;
  const bool newly = iconified && !side.iconified_seen;
  side.iconified_seen = iconified;
  if (!newly || !armed || app.hidden_in_tray)
    return;
  log::logger("tolvane::app")->info("minimized to the notification area");
  main_window::hide_to_tray(app, main);
}

} // namespace

void tray_step(App& app, TraySide& side, viewport::NativeWindow& main) {
  if (!side.attempted)
    create(app, side);
  if (side.tray) {
    follow_shown(app, side);
    tray::refresh(*side.tray, app, std::chrono::steady_clock::now());
  }
  if (app.session_wait.started)
    session_wait(app, side, main);
  if (side.tray)
    carry_out(app, *side.tray);
  close_rule(app, side, main);
  minimize_rule(app, side, main);
}

void tray_close(App& app, TraySide& side) {
  app.tray_watch = {};
  side.tray.reset();
}

} // namespace tov::app
