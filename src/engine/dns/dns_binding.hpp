#pragma once
// What name resolution needs of the network-adapter binding: whether a
// connection to an address may leave, and tying a socket to the chosen
// adapter before it connects. DNS servers, DNS-over-HTTPS services and the
// resolver's probes all connect through this.
//
// NOTE: a seam: net::dns_binding (engine/net_binding.hpp) serves it from the
// user's adapter binding; tests hand in their own.
//
// Threads: a Binding never changes after it is made; any thread may use it.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "base/error.hpp"

namespace tov::dns {

// Why a connection can't go through the chosen adapter, in the adapter
// module's words ("the network adapter {} is not connected"...).
struct AdapterFailure {
  enum class Kind {
    down,   // the chosen adapter is missing
    family, // the destination is of the other address family
    other,
  };
  Kind kind = Kind::other;
  std::string text;
  friend bool operator==(const AdapterFailure&, const AdapterFailure&) = default;
};

class Binding {
public:
  enum class State {
    none,      // no adapter chosen: connections leave as the system routes them
    connected, // connections are tied to the adapter's address
    missing,   // chosen but absent: every connection fails with `down`
  };

  virtual ~Binding() = default;

  virtual State state() const = 0;
  // The adapter's name (connected) or the name chosen (missing); empty for none.
  virtual std::string name() const = 0;
  // Whether a connection to `destination` may leave. A missing binding refuses
  // every destination with its `down` failure.
  virtual std::expected<void, AdapterFailure> bind_for(const boost::asio::ip::address& destination) const = 0;
  // Ties an open, unconnected socket headed for `destination` to the adapter;
  // nothing when the connection leaves unbound (no adapter, loopback).
  virtual Result<void> tie(int fd, const boost::asio::ip::address& destination) const = 0;
};

using BindingRef = std::shared_ptr<const Binding>;

// No adapter chosen.
BindingRef unbound();

// The addresses `binding` can reach, in order. A non-empty list of which none
// passes gives the failure for its first address.
std::expected<std::vector<boost::asio::ip::address>, AdapterFailure>
reachable_through(std::vector<boost::asio::ip::address> addresses, const Binding& binding);

} // namespace tov::dns
