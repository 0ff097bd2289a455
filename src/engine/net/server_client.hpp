#pragma once
// The HTTP client of a download job (and of a probe, a site resolution, a
// debrid request): built anew for every job from the job's settings and the
// route the network layer chose for its address, with the redirect rules of
// download jobs, connection timing into the job's server record, and the
// job's time-outs and pool.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "base/url.hpp"
#include "engine/core/adapter_error.hpp"
#include "engine/core/drive_rules.hpp"
#include "engine/http/http.hpp"
#include "engine/net/server.hpp"

namespace tov::server {

// The addresses a job's form post reached through a redirect that turned it
// into a plain GET; compared by their full text.
class RedirectSet {
public:
  bool contains(std::string_view address) const {
    std::lock_guard lock(mutex_);
    return addresses_.contains(std::string(address));
  }
  void record(const url::Url& address) {
    std::lock_guard lock(mutex_);
    addresses_.insert(address.serialize());
  }
  void forget(const url::Url& address) {
    std::lock_guard lock(mutex_);
    addresses_.erase(address.serialize());
  }

private:
  friend http::RedirectAction post_redirect_rule(RedirectSet&, const http::RedirectAttempt&);
  mutable std::mutex mutex_;
  std::unordered_set<std::string> addresses_;
};

// The longest redirect chain followed.
inline constexpr std::size_t k_redirect_limit = 20;

// Without a request body: stops at a hop between two different hosts of the
// same Drive site (the job follows it itself, keeping its sign-in headers);
// otherwise follows up to the limit.
http::RedirectAction redirect_rule(const http::RedirectAttempt& attempt, const download::DriveRules& drive);

// With a request body: records in `set` the targets reached by a redirect
// that turns the post into a GET (301, 302, 303, or a later hop of a chain
// whose previous address is recorded), forgets the others; up to the limit.
http::RedirectAction post_redirect_rule(RedirectSet& set, const http::RedirectAttempt& attempt);

// The adapter's check of a redirect target: why it may not be reached, or
// none. The network layer makes it from the binding (and, for a client that
// talks only to this computer, the rule that keeps it there).
using HopCheck = std::function<std::optional<net::AdapterError>(const url::Url& next)>;

// Refuses a target the check refuses, with the check's adapter error;
// otherwise `inner` decides.
http::RedirectAction bound_redirect_rule(const HopCheck& check, const http::RedirectRule& inner,
                                         const http::RedirectAttempt& attempt);

// Idle connections kept per host for `connections` configured connections.
std::uint32_t idle_per_host(std::uint32_t connections);

// What the job's settings give its client.
struct JobClientSettings {
  std::string user_agent;
  std::vector<http::Bytes> added_roots; // DER
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds read_timeout{30'000};
  bool has_body = false; // the job posts a form
  std::uint32_t connections = 8;
};

// What the network layer chose for the job's address: the engine resolver,
// the proxy, the adapter binding of sockets and of redirect targets.
struct NetworkRoute {
  std::shared_ptr<http::Resolver> resolver; // none: the system's
  http::ProxySelector proxy;                // empty: straight to the server
  bool through_proxy = false;
  http::SocketHook bind_socket; // empty: no local address
  HopCheck check_hop;           // empty: no adapter chosen
};

std::expected<http::Client, http::HttpError>
client_for(const JobClientSettings& settings, const NetworkRoute& route,
           const std::shared_ptr<RedirectSet>& redirected, const std::shared_ptr<ServerCell>& cell,
           std::shared_ptr<http::CurlMulti> multi, const download::DriveRules& drive = {});

} // namespace tov::server
