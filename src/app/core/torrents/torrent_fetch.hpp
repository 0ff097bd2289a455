#pragma once
// .torrent files at web addresses: fetched through the download engine into
// the torrents folder, never more than a .torrent can be, and deleted again
// once read; and whether an address or answer names one.
//
// Threads: the fetches are tasks of the runtime; `is_torrent_link` is pure.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/torrents/torrents.hpp"
#include "base/url.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"

namespace tov::torrents {

// A .torrent address caught with the request that produced it: fetched with
// that request's network settings and headers (proxy, DNS, cookies,
// referrer), and only for exactly that address.
struct TorrentSource {
  url::Url address;
  download::EngineSettings settings;
  download::HeaderMap headers;
};

// The bytes at `address`; none when they are (or the server says they will
// be) more than `limit`; the user's text of a failure.
Task<std::expected<std::optional<std::string>, std::string>>
fetch_torrent_file(download::EngineContextRef engine, TorrentContext context, url::Url address,
                   download::EngineSettings settings, std::uint64_t limit, download::HeaderMap headers = {});

// At most 10 MiB; more reads as "this is not a magnet link or a .torrent
// file".
Task<std::expected<std::string, std::string>> fetch_torrent(download::EngineContextRef engine,
                                                            TorrentContext context, url::Url address,
                                                            download::EngineSettings settings,
                                                            download::HeaderMap headers = {});

// An http(s) address whose path, or the answer's file name, ends with
// ".torrent", or whose answer is application/x-bittorrent.
bool is_torrent_link(const url::Url& address, std::optional<std::string_view> file_name,
                     std::optional<std::string_view> mime_type);

} // namespace tov::torrents
