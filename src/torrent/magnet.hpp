#pragma once
// The magnet link of a .torrent: its info hash, its (decoded) name and its
// trackers, form-encoded; and whether a magnet link names hashes at all.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::torrent {

// "magnet:?xt=urn:btih:{v1 hash}" for a torrent with a v1 hash, then
// "&xt=urn:btmh:1220{v2 hash}" for one with a v2 hash (a torrent with both
// names both: other clients find the v1 swarm by the first), then
// "&dn={name}" when the torrent has a name, "&tr={address}" for each
// tracker and "&x.pe={peer}" for each of `peers`; none when the bytes are
// not a .torrent that passes the checks.
std::optional<std::string> magnet_from_torrent(std::string_view bytes,
                                               const std::vector<std::string>& peers = {});

// The peers a magnet link names ("x.pe" in any letter case), trimmed, each
// once, in order.
std::vector<std::string> magnet_peers(std::string_view link);

// Whether a magnet link ("magnet:?..." in any letter case) names at least one
// info hash and every BitTorrent exact topic it gives is one the engine can
// read:
// "urn:btih:" with 40 hexadecimal digits or 32 base32 letters, or
// "urn:btmh:" with a SHA-256 multihash ("1220" and 64 hexadecimal digits).
// NOTE: the engine reads any other 40 letters as the hash 00...0 and says
// nothing.
bool magnet_names_valid_hashes(std::string_view link);

// The tracker addresses a magnet link names ("tr" in any letter case),
// decoded, trimmed, each once, in order; none for a link without a query.
// Their usability is not judged here.
std::vector<std::string> magnet_trackers(std::string_view link);

} // namespace tov::torrent
