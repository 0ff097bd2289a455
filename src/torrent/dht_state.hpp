#pragma once
// The DHT's state as "dht.json" keeps it across sessions.

#include <optional>
#include <string>
#include <string_view>

#include <libtorrent/kademlia/dht_state.hpp>

namespace tov::torrent {

std::string dht_state_text(const lt::dht::dht_state& state);
// None for a file that is no such state; entries that do not read are
// skipped.
std::optional<lt::dht::dht_state> read_dht_state(std::string_view text);

} // namespace tov::torrent
