#pragma once
// Logged-in control sessions for a job's FtpTarget: the server's addresses
// (the address itself, a hosts override or a lookup), those the chosen
// network adapter can use, and one attempt after the other, each connecting,
// securing the connection as the TLS mode asks, logging in, switching to
// binary and choosing how data connections are made.
//
// Threads: tasks of the runtime; several workers of a job may open sessions
// at once. They only read the shared target.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <expected>
#include <memory>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/ftp/ftp_session.hpp"
#include "engine/ftp/ftp_target.hpp"

namespace tov::ftp {

// A logged-in session to one of the server's addresses, or the error of the
// last attempt (an FTP refusal, an adapter or certificate failure at once).
// A stop of `cancel` gives Cancelled.
Task<std::expected<std::unique_ptr<Session>, download::EngineError>>
open_control_connection(std::shared_ptr<FtpTarget> target, CancelToken cancel);

// One complete attempt against one address (connect, TLS, greeting, login,
// TYPE I), all of it within `limit`: Timeout with an empty cause after that.
Task<std::expected<std::unique_ptr<Session>, download::EngineError>>
connect_and_login(dns::SocketAddress address, std::shared_ptr<FtpTarget> target,
                  std::chrono::nanoseconds limit, CancelToken cancel);

} // namespace tov::ftp
