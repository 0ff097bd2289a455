#pragma once
// The network choices of helper runs: the tools' own copies of the proxy
// choice, the DNS choice and the adapter binding, and the part of a helper's command line
// and environment they decide. With an adapter chosen every helper goes
// through the relay (tools/relay.hpp), which applies the adapter, the DNS
// choice and the user's proxy for it.
//
// Threads: any; the copies are process-wide values behind read-write locks,
// written by the logic step (the adapter also by the command line).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dns/dns.hpp"
#include "engine/net/net.hpp"
#include "engine/net/proxy.hpp"
#include "engine/pac/auto_config.hpp"
#include "tools/proc.hpp"
#include "tools/tools_folder.hpp"

namespace tov::tools {

void set_proxy_choice(proxy::ProxyChoice choice);
proxy::ProxyChoice proxy_choice();

// The relay looks its targets up with this choice.
void set_dns_choice(dns::DnsChoice choice);
dns::DnsChoice dns_choice();

// What runs a proxy auto-config script for a helper's page address; at first
// the tolvane-pac beside the running program.
void set_pac_runner(pac::AutoConfigRunner runner);

net::AdapterBinding adapter_binding();
// Replaces the binding when it differs, and then ends the connections the
// relay carries, which went out through the old one.
void set_network_adapter(net::AdapterBinding binding);

// Whether a TCP connection to the host's `port` can be made through the
// chosen adapter, within 2 seconds per address (the system's resolver; the
// unspecified addresses skipped). A host in `skip` counts as unreachable
// without a try. Blocks its thread; nothing is sent.
bool can_connect(const std::set<std::string>& skip, const std::string& host, std::uint16_t port = 443);

} // namespace tov::tools

namespace tov::tools::proc {

// Sets the proxy environment on `command` as needed and gives the network
// arguments; `address` is the page address (none for a video download).
std::expected<std::vector<std::string>, RunError> network_setup(Command& command, Helper helper,
                                                                std::optional<std::string_view> address);

// The proxy address with its sign-in, for the six proxy variables.
void set_proxy_environment(Command& command, const std::string& address);

} // namespace tov::tools::proc
