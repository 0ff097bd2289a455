#pragma once
// The open-torrent window's life in the application object: a magnet link,
// .torrent path or caught .torrent address opens it (or, for a magnet link
// with torrents going through a debrid service, goes there at once); while
// the window is open further requests wait their turn instead of being
// lost; each frame the window takes its look-up's answer and, after its
// body, its confirmation hands the torrent to the list's add.
//
// Threads: the application object's owner (the UI thread).

#include <deque>
#include <optional>
#include <string>

#include "app/core/torrents/torrent_dialog.hpp"
#include "app/core/torrents/torrent_fetch.hpp"

namespace tov::app {

struct App;

// A torrent request: the text (a magnet link, a path or an address; none
// reads a magnet link from the clipboard) and, for a caught .torrent
// address, the network settings of the request that caught it.
struct TorrentRequest {
  std::optional<std::string> text;
  std::optional<torrents::TorrentSource> source;
};

// Opens the open-torrent window for the request, or queues the request
// while a window is open; a magnet link goes to the debrid service instead
// when torrents go through one.
void add_magnet_or_torrent(App& app, std::optional<std::string> text,
                           std::optional<torrents::TorrentSource> source = std::nullopt);

// Before the window's body each frame: takes a finished look-up's answer.
void torrent_window_before(App& app);
// After the body: carries out its outcome (and the open question's answer);
// a closed window makes room for the next waiting request.
void torrent_window_after(App& app, torrentdlg::Outcome outcome, torrentdlg::Answer answer);

} // namespace tov::app
