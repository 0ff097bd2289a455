#pragma once
// The system's proxy settings on Linux: the proxy environment variables that
// curl, wget and most desktop tools read.
//
// For a request to scheme://host:port the answer is found in this order:
//   1. no_proxy, else NO_PROXY: when the host matches an entry, no proxy.
//   2. <scheme>_proxy, else <SCHEME>_PROXY (e.g. https_proxy, HTTPS_PROXY).
//      HTTP_PROXY in upper case is not read while REQUEST_METHOD is set: under
//      CGI a request header arrives as HTTP_PROXY and must not pick our proxy.
//   3. all_proxy, else ALL_PROXY.
// The lower-case form comes first, as in curl and wget. A variable that is
// unset, empty or only white space counts as absent.
//
// no_proxy is a list separated by commas or white space; letter case does not
// count. An entry is "*" (every host), an IP address, an IP network in CIDR
// form (10.0.0.0/8, fd00::/8), or a domain that matches itself and every name
// under it (a leading "." or "*." is ignored, as is a trailing "."). An entry
// may end in ":port" ([v6]:port for IPv6); it then matches that port only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tov::platform {

// Reads one environment variable; none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
std::optional<std::string> process_env(std::string_view name);

// The proxy text the environment names for a request (trimmed, as written:
// it may lack a scheme); none when no variable applies or the host is exempt.
// `host` is the request's host (IPv6 with or without brackets), `port` the
// port the request goes to.
std::optional<std::string> env_proxy_for(std::string_view scheme, std::string_view host, std::uint16_t port,
                                         const EnvLookup& env = process_env);

// Whether a no_proxy list exempts host:port.
bool no_proxy_matches(std::string_view list, std::string_view host, std::uint16_t port);

} // namespace tov::platform
