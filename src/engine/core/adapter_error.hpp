#pragma once
// Why a connection cannot go through the network adapter the user chose.
// Every connecting part of the system reports these; the download engine
// carries them as its own adapter error kind.

#include <string>
#include <variant>

#include <boost/asio/ip/address.hpp>

namespace tov::net {

struct AdapterError {
  // The chosen adapter is not present or has no address; `label` is what the
  // user chose, or the adapter's name when it was found without addresses.
  struct Down {
    std::string label;
    friend bool operator==(const Down&, const Down&) = default;
  };
  // The destination is of the other address family than the binding.
  struct Family {
    std::string label;
    boost::asio::ip::address ip;
    friend bool operator==(const Family&, const Family&) = default;
  };
  // A server on this computer redirected the download to an address that
  // would not go through the adapter.
  struct Unbound {
    std::string label;
    friend bool operator==(const Unbound&, const Unbound&) = default;
  };
  // A kind of connection (`what`) that cannot be bound to an adapter yet.
  struct NotSupported {
    std::string label;
    std::string what;
    friend bool operator==(const NotSupported&, const NotSupported&) = default;
  };

  std::variant<Down, Family, Unbound, NotSupported> value;

  friend bool operator==(const AdapterError&, const AdapterError&) = default;
};

// The English sentence: lower case, no final full stop.
std::string adapter_error_text(const AdapterError& error);

// An IP address in its standard text form, without an IPv6 zone.
std::string ip_text(const boost::asio::ip::address& ip);

} // namespace tov::net
