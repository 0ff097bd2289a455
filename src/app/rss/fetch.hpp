#pragma once
// Fetching a small document (a feed, a .torrent file) with the program's own
// network settings (proxy, DNS, adapter, user agent) through the HTTP client,
// bounded while it downloads: a document that passes the limit, announced or
// streamed, is stopped there and reported as too large, so an endless or
// huge answer costs at most the limit in memory.
//
// Threads: a task on the engine context's runtime.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::rss {

struct FetchFailure {
  enum class Kind : std::uint8_t { address, too_large, failed };
  Kind kind = Kind::failed;
  std::string text; // address and failed: the sentence
};

// `settings` must carry the engine context. Only http and https addresses.
Task<std::expected<std::string, FetchFailure>> fetch_document(std::string address,
                                                              download::EngineSettings settings,
                                                              std::uint64_t limit, CancelToken token);

} // namespace tov::rss
