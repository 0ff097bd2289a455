#pragma once
// Torrent requests for the open-torrent window: a magnet link, .torrent
// path or caught .torrent address (or, for a magnet link with torrents
// going through a debrid service, sent there at once), pushed as window
// requests. The window takes them one at a time, in order; none is lost
// while one is open.
//
// Threads: the application object's owner (the UI thread).

#include <deque>
#include <optional>
#include <string>

#include "app/core/torrents/torrent_fetch.hpp"

namespace tov::app {

struct App;

// A torrent request: the text (a magnet link, a path or an address; none
// reads a magnet link from the clipboard when the window opens) and, for a
// caught .torrent address, the network settings of the request that caught
// it.
struct TorrentRequest {
  std::optional<std::string> text;
  std::optional<torrents::TorrentSource> source;
  // Handed over by another program (the browser, a second start): its
  // window takes no focus from the window the user types in.
  bool from_outside = false;
};

// Asks for the open-torrent window with the request; a magnet link goes to
// the debrid service instead when torrents go through one. Without a window
// the request is logged and dropped.
void add_magnet_or_torrent(App& app, std::optional<std::string> text,
                           std::optional<torrents::TorrentSource> source = std::nullopt);
// The same for a request another program handed over.
void add_handed_over_torrent(App& app, std::string text,
                             std::optional<torrents::TorrentSource> source = std::nullopt);

// The next of the requests `waiting` for the window (debrid's magnet links
// taken out on the way); none when none waits.
std::optional<TorrentRequest> next_torrent_request(App& app, std::deque<TorrentRequest>& waiting);

} // namespace tov::app
