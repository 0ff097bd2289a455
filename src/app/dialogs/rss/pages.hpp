#pragma once
// The RSS window's two pages, each drawn once a frame with its origin at
// (x, y) (the window body's top left corner): they change the store they
// are given in place and leave at most one action for the host.
//
// Threads: the UI thread, inside the RSS window's frame.

#include <cstdint>
#include <optional>
#include <set>

#include "app/core/rss/store.hpp"
#include "app/dialogs/rss/model.hpp"

namespace tov::rssdlg {

// Add, refresh and remove feeds, read their articles, hand an article's
// torrent on, and set how often feeds are checked.
void feeds_page(std::optional<RssAction>& action, RssWindowState& state, float x, float y, rss::Store& store,
                const std::set<std::uint64_t>& fetching);

// What the rules page asks of the host besides its action.
struct RulesPageAsks {
  // "..." was pressed: the folder picker is to open at this text.
  std::optional<std::string> pick_folder;
};

// Create, delete and edit download rules, with the preview of their
// matches; `picking`: a folder picker of this page is open.
RulesPageAsks rules_page(std::optional<RssAction>& action, RssWindowState& state, float x, float y,
                         rss::Store& store, bool picking);

} // namespace tov::rssdlg
