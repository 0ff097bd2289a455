#pragma once
// Private to engine/net: only its own files include this header.
// The proxy pieces of the job client's set-up: the check of a proxy address
// against the adapter binding, and a proxy with its login.

#include <expected>
#include <optional>
#include <string_view>

#include "base/url.hpp"
#include "engine/net/proxy.hpp"

namespace tov::server {

// Checks a proxy address against the binding. A proxy on this computer sets
// `loopback` to (loopback || value); a proxy at an IP address the binding
// cannot reach is refused. Names, and addresses that do not read, pass (the
// resolver filters the names' addresses; the later reading reports the rest).
std::expected<void, proxy::ProxyError> check_proxy_binding(const net::AdapterBinding& binding,
                                                           std::string_view proxy_address, bool& loopback,
                                                           bool value);

// The proxy with the login it is to be given (none: as it is).
proxy::Route proxy_with_credentials(const std::optional<proxy::Credentials>& credentials, url::Url proxy);

} // namespace tov::server
