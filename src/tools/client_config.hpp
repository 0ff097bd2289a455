#pragma once
// The engine settings of the program's own requests (helper installs and
// updates, feeds, symbol downloads...): the engine's defaults under the
// program's own user agent.

#include <optional>
#include <string_view>

#include "base/version.hpp"
#include "engine/dns/dns.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/net/net.hpp"
#include "engine/net/proxy.hpp"

namespace tov::tools {

// The program's own user agent: the product name and its version.
inline constexpr std::string_view k_own_user_agent = version::k_user_agent;

// The network choices in force (the settings' proxy, DNS and adapter).
struct NetworkPart {
  proxy::ProxyChoice proxy;
  dns::DnsChoice dns;
  net::AdapterBinding adapter;
};

// The engine's defaults with the program's user agent; the network part, when
// given, replaces the defaults' proxy, DNS and adapter. The command line
// passes none: it has no network options of its own.
download::EngineSettings engine_client_config(std::optional<NetworkPart> network = std::nullopt);

} // namespace tov::tools
