#pragma once
// Connection failures: an operating-system error text cleaned for display,
// and a failure's typed cause turned into an engine error.

#include <string>
#include <string_view>

#include "base/url.hpp"
#include "engine/core/engine_error.hpp"

namespace tov::download {

// The text without a trailing " (os error N)" suffix, trimmed of white space,
// without trailing full stops: "Connection refused (os error 111)" gives
// "Connection refused".
std::string io_error_text(std::string_view text);

// The engine error of a connection failure met while doing `kind`, decided by
// the cause's origin and code: NoCertificates when the system has no roots
// to check a server with; a TLS failure whatever the stage when the cause is
// OpenSSL's; else Net of `kind`. The detail is cleaned for display, its
// addresses cut to their servers.
EngineError net_error(NetKind kind, net::NetCause cause);

} // namespace tov::download
