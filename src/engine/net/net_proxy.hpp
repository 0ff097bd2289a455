#pragma once
// Private to engine/net: only its own files include this header.
// The two proxy facts every HTTP client set-up asks: whether a host is this
// computer, and which proxy the system's settings give for an address.

#include <optional>
#include <string>
#include <string_view>

#include "platform/sysproxy.hpp"

namespace tov::net {

// "localhost" (any letter case, without a trailing dot), 127.0.0.0/8 and ::1;
// brackets around the text are ignored. ::ffff:127.0.0.1 is not loopback.
bool is_loopback_host(std::string_view host);

// The proxy the system's settings (the proxy environment variables, see
// platform/sysproxy.hpp) give for an address, as text; none when they give
// none, when the address is not one, or when the proxy's text is not a proxy
// address. Read afresh at every call.
std::optional<std::string> system_proxy_for(std::string_view address);
std::optional<std::string> system_proxy_for(std::string_view address, const platform::EnvLookup& env);

} // namespace tov::net
