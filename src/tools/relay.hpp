#pragma once
// The relay: a small HTTP proxy on 127.0.0.1 that helper programs are
// pointed at while downloads are bound to one network adapter. It accepts
// absolute-form requests for http addresses and CONNECT tunnels, demands
// Basic proxy credentials with a random password, and makes its outgoing
// connections through the chosen adapter and, when the user has one, the
// user's proxy. Started at the first run that needs it and kept until the
// program ends.
//
// Threads: proxy_url() from any thread; the relay's accept loop runs on its
// own thread ("tov-relay") and each connection on a thread of its own. Name
// lookups with the DNS choice run on the relay's own small runtime, which
// the connection threads wait on.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "engine/dns/dns.hpp"
#include "engine/net/net.hpp"
#include "engine/net/proxy.hpp"
#include "platform/unique_fd.hpp"
#include "tools/proc.hpp"

namespace tov::tools::relay {

using platform::UniqueFd;

struct RelayAddress {
  std::string url;   // http://tov:{token}@127.0.0.1:{port}
  std::string token; // the password: 36 lower-case hexadecimal digits
  std::uint16_t port = 0;
};

// The running relay's address, starting it when none runs.
std::expected<RelayAddress, proc::RunError> proxy_url();

// Ends every connection the relay carries (the adapter binding changed):
// the helpers connect again, through the binding in effect then.
void end_open_connections();

// A listening TCP socket on 127.0.0.1 with a port the system chose.
Result<UniqueFd> listen_loopback();

// What each relay connection goes out through, read afresh per connection.
struct Settings {
  net::AdapterBinding adapter;
  proxy::ProxyChoice proxy;
  dns::DnsChoice dns;
};
Settings current_settings();

// The parsed first line and headers of a request; exposed for tests.
struct RequestHead {
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> headers;
};
std::optional<RequestHead> parse_head(std::string_view head);
// Whether the Proxy-Authorization of `head` carries `password`.
bool authorized(const RequestHead& head, std::string_view password);

} // namespace tov::tools::relay
