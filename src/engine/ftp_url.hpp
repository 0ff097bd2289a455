#pragma once
// FTP addresses: which addresses are FTP, the job's FtpTarget made from an
// address, the request's headers and the engine settings, and the
// conversion of the FTP client's failures into engine errors.
//
// Threads: pure functions of their arguments; any thread.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/url.hpp"
#include "engine/engine_error.hpp"
#include "engine/engine_settings.hpp"
#include "engine/ftp_reply.hpp"
#include "engine/ftp_target.hpp"
#include "engine/job.hpp"

namespace tov::ftp {

// The most idle sessions a pool keeps, whatever the connections setting.
inline constexpr std::size_t k_pool_limit = 128;

// True exactly for the schemes ftp, ftps and ftpes.
bool is_ftp_scheme(const url::Url& address);

// The job's record for an ftp, ftps or ftpes address. Fails for an address
// without a server, and for the TLS modes when their TLS configuration
// cannot be built.
std::expected<std::shared_ptr<FtpParams>, download::EngineError>
parse_ftp_url(const url::Url& address, const download::HeaderMap& headers,
              const download::EngineSettings& settings);

// The user and password of the first "Authorization" header when it is a
// well-formed Basic one.
std::optional<std::pair<std::string, std::string>> basic_credentials(const download::HeaderMap& headers);

// A failure of the client as the engine reports it; `cause` names the step
// (connect while connecting and logging in, lost afterwards). Time-outs are
// Timeout with an empty cause whatever the step.
download::EngineError engine_error(const ClientError& error, download::NetCause cause);

// A reply the caller did not accept: FtpReply with its code and its first
// line without the code in front.
download::EngineError reply_error(const Reply& reply);

// The TLS configuration of FTPS connections: the system's roots when no
// certificate is configured, else exactly the configured ones.
std::expected<std::shared_ptr<const dns::TlsConfig>, std::string>
tls_config_for(const std::vector<dns::Certificate>& certificates);

} // namespace tov::ftp
