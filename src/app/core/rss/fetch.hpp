#pragma once
// Fetching a small document (a feed, a .torrent file) with the program's own
// network settings (proxy, DNS, adapter, user agent) through the HTTP client,
// bounded while it downloads: a document that passes the limit, announced or
// streamed, is stopped there and reported as too large, so an endless or
// huge answer costs at most the limit in memory.
//
// Threads: a task on the engine context's runtime.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::rss {

struct FetchFailure {
  // timed_out: the whole answer had not arrived by the deadline.
  enum class Kind : std::uint8_t { address, too_large, timed_out, failed };
  Kind kind = Kind::failed;
  std::string text; // address and failed: the sentence
};

struct FetchedDocument {
  std::string body;
  std::string content_type; // the answer's Content-Type; empty without one
};

// `settings` must carry the engine context. Only http and https addresses.
// The whole answer must arrive within `deadline` (a server that trickles its
// bytes is stopped there).
Task<std::expected<FetchedDocument, FetchFailure>>
fetch_document(std::string address, download::EngineSettings settings, std::uint64_t limit,
               std::chrono::steady_clock::duration deadline, CancelToken token);

} // namespace tov::rss
