#pragma once
// The computer's network interfaces and the socket calls that tie a
// connection to one of them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "base/error.hpp"

namespace tov::platform {

// One row of the system's interface table: an interface with one of its
// addresses, or with none (the row that only names it).
struct InterfaceAddress {
  std::string name;        // "eth0", "wlan0", "tun0"; an address label such as "eth0:1" as given
  std::uint32_t index = 0; // 0 when the system no longer knows the interface
  bool up = false;         // administratively up and operationally running
  bool loopback = false;
  // IPv4 or IPv6, without an IPv6 zone index.
  std::optional<boost::asio::ip::address> address;
};

// Every row, in the order the system reports them (getifaddrs: interfaces in
// index order first, then their IPv4 and their IPv6 addresses). Empty when
// the table cannot be read.
std::vector<InterfaceAddress> interface_addresses();

// The local address the system's routes pick for connections to
// `destination` (the stand-in for the routing query GetBestRoute2): a UDP
// socket is connected there, which sends nothing, and asked for its own
// address. None when no route leads there.
std::optional<boost::asio::ip::address> source_address_for(const boost::asio::ip::address& destination);

// Ties a socket to a network device (SO_BINDTODEVICE) so that its packets
// leave through that device whatever the routes say. Without CAP_NET_RAW the
// system refuses this for a socket already tied to a device (EPERM).
Result<void> bind_to_device(int fd, std::string_view device);

// The largest receive buffer the system gives a socket that asks for one
// (SO_RCVBUF is cut to it: net.core.rmem_max); none when it does not say.
std::optional<std::uint64_t> socket_receive_buffer_limit();

// Binds a socket to a local address with port 0. An IPv6 address keeps its
// zone index (needed for link-local addresses).
Result<void> bind_to_address(int fd, const boost::asio::ip::address& address);

} // namespace tov::platform
