#pragma once
// The magnet link of a .torrent: its info hash, its (decoded) name and its
// trackers, form-encoded.

#include <optional>
#include <string>
#include <string_view>

namespace tov::torrent {

// "magnet:?xt=urn:btih:{hash}", then "&dn={name}" when the torrent has a
// name, then "&tr={address}" for each tracker; none when the bytes are not
// a .torrent that passes the checks.
std::optional<std::string> magnet_from_torrent(std::string_view bytes);

} // namespace tov::torrent
