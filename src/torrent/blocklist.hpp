#pragma once
// The IP blocklist: a list fetched from the user's address in any of the
// common text forms (plain or gzip), converted to one line per range,
// "tov:{start}-{end}", kept as "blocklist.p2p" in the torrents folder and
// handed to the engine as its IP filter when a session opens.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "base/runtime.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::torrent {

// An IPv6 address in standard notation (when the text holds a ":"), or four
// decimal parts 0..255 where leading zeros and a "+" are accepted.
std::optional<boost::asio::ip::address> parse_ip_text(std::string_view text);

struct ConvertedList {
  std::string text; // "tov:{start}-{end}\n" per range, in source order
  std::uint64_t ranges = 0;
  std::uint64_t skipped = 0;
};
ConvertedList convert_blocklist(std::string_view bytes);

// Gzip bytes inflated (at most 256 MiB kept); none for a corrupt stream.
std::optional<std::string> gunzip(std::string_view bytes);

// Downloads `source` into the torrents folder with `settings` (those of the
// program's own requests: proxy, DNS, adapter), going on with a download of
// the same address a stopped run left there, and replaces "blocklist.p2p"
// and "blocklist.source" when it reads as a list; the old list stays on any
// failure (a warning in the log). Clears `busy` when it ends.
Task<void> refresh_blocklist(download::EngineContextRef context, std::filesystem::path folder,
                             url::Url source, std::string source_text,
                             std::shared_ptr<std::atomic<bool>> busy, download::EngineSettings settings = {});

} // namespace tov::torrent
