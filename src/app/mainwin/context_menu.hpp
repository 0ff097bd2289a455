#pragma once
// The right-click menu of a download in the list, and the "Arrange files"
// submenu that chooses the list's order. Both are built afresh from the
// application object every frame the popup is open, so a download that
// finishes while the menu is open changes its entries at once; the chosen
// command goes to app::run_command.
//
// Threads: the UI thread.

#include <cstdint>
#include <functional>

#include "app/core/app/app.hpp"
#include "app/mainwin/command_menu.hpp"
#include "app/settings/display_order.hpp"

namespace tov::app {

// What the BitTorrent session says of a torrent download.
struct TorrentFacts {
  bool starting = false; // a job task is starting it in the session
  bool active = false;   // the session reports it downloading or seeding
};
using TorrentLookup = std::function<TorrentFacts(const model::Item&)>;

// The session's facts for the App's torrent downloads: a start under way
// from the torrent context; active while its task runs a downloading or
// finished torrent.
TorrentFacts app_torrent_facts(const App& app, const model::Item& item);

// The targets are the clicked download alone when it is not selected,
// otherwise every selected download; without a clicked download there are
// none. `torrent` answers for a single torrent target (empty: the App's).
CommandMenu download_context_menu(const App& app, bool clicked, std::uint64_t clicked_id,
                                  const TorrentLookup& torrent = {});

} // namespace tov::app

namespace tov::main_window {

// "Arrange files": the order of addition, then eight columns, then three
// placeholders that are never enabled. Appended to `menu`'s commands.
chrome::MenuEntry sort_menu(app::CommandMenu& menu, std::uint64_t sort_column,
                            model::SortDirection direction);

} // namespace tov::main_window
