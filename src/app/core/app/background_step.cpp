/*
 * Runs the follow-up work of a pass in a fixed sequence and returns how long the next pass may
 * wait: 2000 ms, or less when the clipboard step asks for it. A headless run skips the clipboard
 * and the taskbar.
 */
#include "app/core/app/background_step.hpp"

#include <algorithm>

#include "app/core/actions/address_list.hpp"
#include "app/core/actions/pickers.hpp"
#include "app/core/app/app.hpp"
#include "app/core/desktop/desktop_watch.hpp"
#include "app/core/torrents/torrent_requests.hpp"

namespace tov::app {

std::chrono::milliseconds background_step(App& app) {
  using namespace std::chrono_literals;
  take_list_answers(app);
  if (auto path = take_picked_path(app, "app-torrent-file"))
    add_magnet_or_torrent(app, path->string());
  std::chrono::milliseconds next = 2000ms;
  if (!app.headless) {
    if (auto within = clipboard_step(app))
      next = std::min(next, *within);
    taskbar_step(app);
  }
  crash_context_step(app);
  // A picker still open is answered through a repaint request.
  return next;
}

} // namespace tov::app
