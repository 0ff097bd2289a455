#pragma once
// The addresses the server listens on, from the listen setting and the
// computer's network interfaces.

#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "platform/netif.hpp"

namespace tov::remote {

// 10/8, 172.16/12, 192.168/16 and fc00::/7.
bool is_private_address(const boost::asio::ip::address& address);

// The order in which addresses are offered to a phone, 0 first: IPv4 192/8,
// 10/8, 172.16/12, other IPv4, IPv6; the loopback addresses last (5).
int address_rank(const boost::asio::ip::address& address);

// Empty setting: every private address; an address: itself when an interface
// has it (a loopback address always); else an interface name, all its
// addresses. Sorted (IPv4 first) without repeats.
std::vector<boost::asio::ip::address> listen_addresses(std::string_view listen,
                                                       const std::vector<platform::InterfaceAddress>& rows);

} // namespace tov::remote
