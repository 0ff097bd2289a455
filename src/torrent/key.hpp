#pragma once
// How a torrent is named in calls: its info hash as 40 hexadecimal digits
// (the form the download list keeps), or a decimal number given by the engine.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "torrent/errors.hpp"

namespace tov::torrent {

using InfoHash = std::array<std::uint8_t, 20>;
using TorrentKey = std::variant<std::uint64_t, InfoHash>;

// Exactly 40 bytes: an info hash in hexadecimal (either case); anything else a
// decimal id with at most one leading "+". Every refusal is `not_in_list`.
TorrentResult<TorrentKey> parse_torrent_key(std::string_view text);

// 40 lower-case hexadecimal digits.
std::string hash_text(const InfoHash& hash);

} // namespace tov::torrent
