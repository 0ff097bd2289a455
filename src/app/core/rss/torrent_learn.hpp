#pragma once
// A rule's torrent added the way every torrent is: its files learned by the
// application's BitTorrent session (started when needed) from the .torrent
// the article task checked, or from the article's magnet link, so that the
// owner can add it to the list as a torrent download.
//
// Threads: the task runs on the runtime and touches only the results list
// and the session's shared records.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/core/rss/refresh.hpp"
#include "app/core/torrents/torrents.hpp"
#include "base/cancel.hpp"
#include "base/runtime.hpp"

namespace tov::rss {

// How long the session may take to learn a torrent's files.
inline constexpr std::chrono::seconds k_listing_limit{180};

// Posts one TorrentLearned for `article` (its result holds the magnet link
// or the .torrent bytes), then calls `wake` (when given). `keep`: the
// torrents of the list that stay in the session when it starts.
Task<void> fetch_rss_torrent_task(ArticleResolved article, std::filesystem::path folder, bool later,
                                  torrents::TorrentContext context, std::set<std::string> keep,
                                  std::shared_ptr<RssResults> results, CancelToken token,
                                  std::function<void()> wake, std::chrono::seconds limit = k_listing_limit);

} // namespace tov::rss
