#pragma once
// The network choices of helper runs: the tools' own copies of the proxy
// choice and the adapter binding, and the part of a helper's command line
// and environment they decide. With an adapter chosen every helper goes
// through the relay (tools/relay.hpp), which applies the adapter and the
// user's proxy for it.
//
// Threads: any; the copies are process-wide values behind read-write locks,
// written by the logic step (the adapter also by the command line).

#include <optional>
#include <string_view>
#include <vector>

#include "engine/net/net.hpp"
#include "engine/net/proxy.hpp"
#include "tools/proc.hpp"
#include "tools/tools_folder.hpp"

namespace tov::tools {

void set_proxy_choice(proxy::ProxyChoice choice);
proxy::ProxyChoice proxy_choice();

net::AdapterBinding adapter_binding();
// Replaces the binding when it differs.
void set_network_adapter(net::AdapterBinding binding);

} // namespace tov::tools

namespace tov::tools::proc {

// Sets the proxy environment on `command` as needed and gives the network
// arguments; `address` is the page address (none for a video download).
std::expected<std::vector<std::string>, RunError> network_setup(Command& command, Helper helper,
                                                                std::optional<std::string_view> address);

// The proxy address with its sign-in, for the six proxy variables.
void set_proxy_environment(Command& command, const std::string& address);

} // namespace tov::tools::proc
