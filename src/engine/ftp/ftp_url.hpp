#pragma once
// FTP addresses: which addresses are FTP, the job's FtpTarget made from an
// address, the request's headers and the engine settings, and the
// conversion of the FTP client's failures into engine errors.
//
// Threads: pure functions of their arguments; any thread.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/ftp/ftp_reply.hpp"
#include "engine/ftp/ftp_target.hpp"

namespace tov::ftp {

// The most idle sessions a pool keeps, whatever the connections setting.
inline constexpr std::size_t k_pool_limit = 128;

// True exactly for the schemes ftp, ftps and ftpes.
bool is_ftp_scheme(const url::Url& address);

// A request's header lines, in order.
using HeaderLines = std::span<const std::pair<std::string, std::string>>;

// What an ftp, ftps or ftpes address says of its server: host, port, sign-in
// (from the address, else a Basic "Authorization" header, else anonymous),
// path and TLS mode, whose configuration trusts `extra_roots` or, with none,
// the system's roots. The connection settings are the caller's to fill.
// Fails for an address without a server, and for the TLS modes when their
// TLS configuration cannot be built.
std::expected<std::shared_ptr<FtpParams>, download::EngineError>
parse_ftp_url(const url::Url& address, HeaderLines headers, const std::vector<dns::Certificate>& extra_roots);

// The user and password of the first "Authorization" header when it is a
// well-formed Basic one.
std::optional<std::pair<std::string, std::string>> basic_credentials(HeaderLines headers);

// The address whose path names the file: without the transfer type written
// after ";type=", which is no part of the file's name.
url::Url file_address(const url::Url& address);

// A failure of the client as the engine reports it; `kind` names the step
// (connect while connecting and logging in, lost afterwards). Time-outs are
// Timeout with an empty cause whatever the step; the decision reads the
// failure's kind and code, never its text.
download::EngineError engine_error(const ClientError& error, download::NetKind kind);

// A reply the caller did not accept: FtpReply with its code and its first
// line without the code in front.
download::EngineError reply_error(const Reply& reply);

// The TLS configuration of FTPS connections: the system's roots when no
// certificate is configured, else exactly the configured ones.
std::expected<std::shared_ptr<const dns::TlsConfig>, dns::TlsSetupError>
tls_config_for(const std::vector<dns::Certificate>& certificates);

} // namespace tov::ftp
