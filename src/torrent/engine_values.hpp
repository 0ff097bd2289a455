#pragma once
// The engine's values as the session's texts: info hashes, peer addresses,
// and the peers a torrent remembers.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <libtorrent/info_hash.hpp>
#include <libtorrent/socket.hpp>

namespace tov::torrent {

std::string hex_of(const lt::sha1_hash& hash);
std::string best_hash(const lt::info_hash_t& hashes);
// The whole file; none when it does not read.
std::optional<std::string> read_file(const std::filesystem::path& path);
// "a.b.c.d:port" or "[v6]:port"; none for anything else.
std::optional<lt::tcp::endpoint> peer_endpoint(const std::string& text);
std::string endpoint_text(const lt::tcp::endpoint& endpoint);
// Adds the peer to a torrent's remembered ones, each once, at most 64.
void remember(std::vector<lt::tcp::endpoint>& known, const lt::tcp::endpoint& peer);

} // namespace tov::torrent
