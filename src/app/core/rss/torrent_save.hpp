#pragma once
// Writing the .torrent a rule's article resolved to into its folder: the
// very bytes the article task fetched and checked against the size limit, so
// the address is never downloaded a second time without that limit. The
// file is created new (nothing at its name is followed or replaced); a name
// taken meanwhile gets the next free one.
//
// Threads: the task runs on the engine context's runtime and writes on its
// blocking pool; it touches only the results list.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/core/rss/refresh.hpp"
#include "base/runtime.hpp"

namespace tov::rss {

// Writes `bytes` as a new file at `dest` (or at the next free name beside
// it); the path written, or the error's sentence.
std::expected<std::filesystem::path, std::string> save_torrent_file(const std::filesystem::path& dest,
                                                                    const std::string& bytes);

// Posts one TorrentSaved for `article` (its result holds the bytes) and then
// calls `wake` (when given).
Task<void> save_torrent(ArticleResolved article, std::filesystem::path dest, bool later,
                        std::shared_ptr<RssResults> results, std::function<void()> wake);

} // namespace tov::rss
