#pragma once
// The network part of every HTTP client the program builds: the engine
// resolver behind the client's resolver seam, the proxy a ProxySetup gives
// each request, the client for the program's own requests (update checks,
// helper installs: the system's proxy, the user's DNS and adapter), and the
// route of a download job's client (the user's proxy choice as well).
//
// Any thread or task: plain functions of their inputs, except that the
// system's proxy settings and the adapter table are read when asked.

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/dns/dns.hpp"
#include "engine/dns/resolver.hpp"
#include "engine/http/http.hpp"
#include "engine/net/net.hpp"
#include "engine/net/proxy.hpp"
#include "engine/net/server_client.hpp"

namespace tov::net {

// The client's resolver: the engine resolver's addresses, best first (a host
// whose connection race was won before gets its winner in front).
std::shared_ptr<http::Resolver> http_resolver(dns::EngineResolverRef resolver);

// Makes `resolver` the client's resolver, replacing any set before.
void install_resolver(http::ClientSettings& client, dns::EngineResolverRef resolver);

// Ties the client's sockets to the adapter unless `skip_binding` (a server or
// proxy on this computer). A missing adapter fails with Down.
std::expected<http::ClientSettings, AdapterError>
apply_binding(http::ClientSettings client, const AdapterBinding& binding, bool skip_binding);

// The binding for the adapter choice text: None when it is blank, else what
// find_adapter gives for the text as written among the present adapters.
AdapterBinding adapter_binding_for(std::string_view choice);

// The proxy of each request (redirect hops included) under `setup`. The
// system's settings are asked per request when the setup leaves it to them.
http::ProxySelector proxy_selector(proxy::ProxySetup setup, proxy::Context context);

// The set-up of a client for the program's own requests to `address`: the
// engine resolver for `dns` and `binding`; no adapter: the system's proxy per
// request; an adapter: the system's proxy for `address` fixed now (or none),
// and the sockets tied to the adapter unless the proxy or the server is on
// this computer. The resolver is made with `resolver_options` (the program's
// engine context's). Callers add their user agent and time-out.
std::expected<http::ClientSettings, AdapterError>
client_builder_for(const dns::DnsChoice& dns, const AdapterBinding& binding, std::string_view address,
                   dns::EngineResolverOptions resolver_options);

// What a job's settings add to its name resolution: names answered from a
// list instead of DNS, and roots trusted besides the system's when DNS is
// asked over TLS or HTTPS.
struct ResolverAdditions {
  std::vector<dns::HostOverride> hosts;
  std::vector<dns::Certificate> added_roots; // DER
};

// What a job's client needs of the network for `target`: the engine resolver
// (probing the target's port), the proxy of the user's choice, the socket
// binding and the check of redirect targets. Fails when the adapter cannot
// reach the proxy or the target, or a proxy address does not read. The
// resolver is made with `resolver_options` (a program's engine context gives
// its own).
std::expected<server::NetworkRoute, proxy::ProxyError>
route_for(const proxy::ProxyChoice& choice, const dns::DnsChoice& dns, const AdapterBinding& binding,
          const url::Url& target, ResolverAdditions additions = {}, proxy::Context context = {},
          dns::EngineResolverOptions resolver_options = {});

} // namespace tov::net
