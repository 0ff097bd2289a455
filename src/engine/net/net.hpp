#pragma once
// Tying downloads to one network adapter (a VPN's, for example), chosen by
// the adapter's name or by one of its addresses: the adapter list, the
// user's choice turned into a binding, the decision per destination and the
// binding of a socket.
//
// A binding serves one address family: IPv4 when its adapter has an IPv4
// address, else IPv6. Loopback destinations are never bound. A chosen
// adapter that is absent never yields a connection: the binding does not
// fall back to leaving through whatever the routes say.
//
// Any thread: a BoundAdapter never changes once made and is shared by
// reference count; a binding is copied into each client and resolver when it
// is built, so a new choice affects only connections made after it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "base/error.hpp"
#include "engine/core/adapter_error.hpp"
#include "platform/netif.hpp"

namespace tov::net {

using IpAddress = boost::asio::ip::address;
using Ipv4Address = boost::asio::ip::address_v4;
using Ipv6Address = boost::asio::ip::address_v6;

struct Adapter {
  std::string name; // the interface's name ("eth0", "wlan0", "tun0")
  std::vector<Ipv4Address> ipv4;
  std::vector<Ipv6Address> ipv6;
  std::vector<IpAddress> link_local; // 169.254.0.0/16 and fe80::/10
  std::uint32_t index = 0;

  friend bool operator==(const Adapter&, const Adapter&) = default;
};

// The adapter a binding points at; made once, then shared read-only.
struct BoundAdapter {
  std::string label; // used in every message about the binding
  std::string name;
  std::uint32_t index = 0;
  std::optional<Ipv4Address> ipv4; // the local address for IPv4 destinations
  std::optional<Ipv6Address> ipv6; // the local address for IPv6 destinations

  friend bool operator==(const BoundAdapter&, const BoundAdapter&) = default;
};

struct AdapterBinding {
  // No adapter chosen: connections leave as the system routes them.
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Connected {
    std::shared_ptr<const BoundAdapter> adapter; // never null
    friend bool operator==(const Connected& a, const Connected& b) {
      return a.adapter == b.adapter || (a.adapter && b.adapter && *a.adapter == *b.adapter);
    }
  };
  // Chosen but absent, or without any address: every connection fails.
  struct Missing {
    std::string name;
    friend bool operator==(const Missing&, const Missing&) = default;
  };

  std::variant<None, Connected, Missing> state;

  friend bool operator==(const AdapterBinding&, const AdapterBinding&) = default;
};

// This computer's adapters in the order the system reports its interfaces,
// the loopback interface left out. Empty when the table cannot be read.
std::vector<Adapter> network_adapters();

// The adapter list made from the system's rows: rows merged by name (exact)
// in order of first appearance, loopback rows skipped, and only the
// addresses of interfaces that are up and running kept: an interface that is
// down is listed, but without addresses, so choosing it gives Missing.
std::vector<Adapter> adapters_from(std::span<const platform::InterfaceAddress> rows);

// The binding for the user's choice: empty (after trimming) is None; an IP
// address binds to exactly that address of the adapter holding it; otherwise
// the first adapter whose name matches ignoring ASCII case. Anything not
// found, or an adapter without IPv4 and IPv6 addresses, is Missing.
AdapterBinding find_adapter(std::string_view choice, std::span<const Adapter> adapters);

// Whether a connection to `destination` may go out, and bound to which
// adapter: null means unbound (no binding, or a loopback destination).
std::expected<std::shared_ptr<const BoundAdapter>, AdapterError> bind_for(const AdapterBinding& binding,
                                                                          const IpAddress& destination);

// How bind_to_adapter tied the socket.
enum class Tie {
  device,       // to the adapter's device and its address
  address_only, // to its address only: the system refused the device (no CAP_NET_RAW)
};

// Ties an unconnected socket of `family` (AF_INET or AF_INET6) to the
// adapter: its device where the system permits, and its address of that
// family with port 0. Fails with "no address of that family" when the
// adapter has none, or with the system's error.
Result<Tie> bind_to_adapter(const BoundAdapter& adapter, int fd, int family);

// None for None, the adapter's label for Connected, the held name for Missing.
std::optional<std::string> binding_label(const AdapterBinding& binding);

} // namespace tov::net

namespace tov::dns {

// The looked-up addresses a binding can reach, in order: all of them unless
// the binding is Connected, then the loopback ones and those of its family.
// When none of a non-empty list passes: the error bind_for gives for the first.
std::expected<std::vector<net::IpAddress>, net::AdapterError>
filter_for_adapter(std::vector<net::IpAddress> addresses, const net::AdapterBinding& binding);

} // namespace tov::dns
