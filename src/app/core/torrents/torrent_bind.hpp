#pragma once
// What the BitTorrent session binds its sockets to: the address of the
// network adapter the settings choose. Pure; any thread.

#include <expected>
#include <optional>
#include <string>

#include "engine/net/net.hpp"

namespace tov::torrents {

// None without a chosen adapter; the adapter's IPv4 address, else its IPv6
// address; "the network adapter {adapter} is not connected" when it has
// neither or is not there.
std::expected<std::optional<std::string>, std::string> bind_address(const net::AdapterBinding& binding);

} // namespace tov::torrents
