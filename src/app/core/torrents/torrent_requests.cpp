/*
 * Turns a magnet link, path or caught address into a window request, unless the debrid service
 * takes it first. The two entry points differ in the from_outside flag, which decides how the main
 * window is shown; next_torrent_request repeats the debrid test as waiting requests are taken out.
 */
#include "app/core/torrents/torrent_requests.hpp"

#include "app/core/app/app.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "app/core/desktop/show_main.hpp"
#include "base/log.hpp"

namespace tov::app {
namespace {

// A magnet link handed to the debrid service; false when it is not one for
// it.
bool through_debrid(App& app, const TorrentRequest& request) {
  // The order of the tests matters: a true answer from the last call means the link has been
  // handed over, so requests with a source or without text must be ruled out before it.
  return !request.source && request.text && magnet_through_debrid(app, *request.text);
}

void ask_for_torrent_window(App& app, TorrentRequest request) {
  if (through_debrid(app, request))
    return;
  // Read before the request is moved into the window, as it is needed after the push.
  const bool request_from_outside = request.from_outside;
  // One window at a time: the others wait their turn.
  if (!app.window_requests.push(TorrentWindow{std::move(request)}))
    log::logger("tolvane::app")->info("a torrent request: no window to open here");
  if (request_from_outside)
    show_main_window_from_outside(app);
  else
    show_main_window(app);
  if (app.wake)
    app.wake();
}

} // namespace

void add_magnet_or_torrent(App& app, std::optional<std::string> text,
                           std::optional<torrents::TorrentSource> source) {
  ask_for_torrent_window(app, TorrentRequest{std::move(text), std::move(source)});
}

void add_handed_over_torrent(App& app, std::string text, std::optional<torrents::TorrentSource> source) {
  ask_for_torrent_window(app, TorrentRequest{std::move(text), std::move(source), true});
}

std::optional<TorrentRequest> next_torrent_request(App& app, std::deque<TorrentRequest>& waiting) {
  while (!waiting.empty()) {
    TorrentRequest next = std::move(waiting.front());
    waiting.pop_front();
    if (!through_debrid(app, next))
      return next;
  }
  return std::nullopt;
}

} // namespace tov::app
