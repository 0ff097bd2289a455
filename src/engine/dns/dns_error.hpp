#pragma once
// Private to engine/dns: only its own files include this header.
// The error of every name lookup and of setting up a resolver. `dns` is the
// label of the DNS settings asked, `host` the name looked up, `why` a reason.

#include <string>
#include <variant>

#include "engine/core/net_cause.hpp"
#include "engine/dns/dns_binding.hpp"

namespace tov::dns {

struct LookupError {
  // "{dns} says {host} doesn't exist"
  struct NoSuchName {
    std::string dns;
    std::string host;
    friend bool operator==(const NoSuchName&, const NoSuchName&) = default;
  };
  // "couldn't look up {host} with {dns}: {why}"
  struct Unreachable {
    std::string dns;
    std::string host;
    std::string why;
    friend bool operator==(const Unreachable&, const Unreachable&) = default;
  };
  // "{dns}: {why}": settings that cannot be used.
  struct Setup {
    std::string dns;
    std::string why;
    friend bool operator==(const Setup&, const Setup&) = default;
  };
  // The adapter's own text.
  struct Adapter {
    AdapterFailure error;
    friend bool operator==(const Adapter&, const Adapter&) = default;
  };
  // The caller stopped the lookup before it ended.
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };

  std::variant<NoSuchName, Unreachable, Setup, Adapter, Cancelled> value;

  bool cancelled() const { return std::holds_alternative<Cancelled>(value); }
  std::string message() const;
  friend bool operator==(const LookupError&, const LookupError&) = default;
};

// The English sentence shown as it is (Options DNS test, engine errors).
std::string lookup_error_text(const LookupError& error);

// The failure as a network cause: its kind as a LookupFailure, its sentence
// as the detail. Not for Cancelled, which is no network failure.
net::NetCause lookup_error_cause(const LookupError& error);

// The variant and its named fields, for logs and test failures:
// `NoSuchName { dns: "Quad9 (HTTPS)", host: "x.example" }`.
std::string lookup_error_debug(const LookupError& error);

} // namespace tov::dns
