#pragma once
// The job's pool of idle logged-in FTP sessions, so that the next segment
// skips the connect, the TLS handshake and the login; and the connector that
// takes passive data connections through the chosen network adapter.
//
// Threads: any task; the pool's mutex is held only for the list operations,
// never across a network wait.

#include <memory>
#include <optional>

#include "engine/ftp/ftp_session.hpp"
#include "engine/ftp/ftp_target.hpp"
#include "engine/net/net.hpp"

namespace tov::ftp {

// Sessions idle this long or longer are closed instead of handed out.
inline constexpr std::chrono::seconds k_idle_limit{30};

// Gives a finished session back; a full pool closes it (without QUIT). A
// broken session, or one that still owes a transfer's reply, is closed too:
// it is in the middle of an exchange.
void return_connection(FtpTarget& target, std::unique_ptr<Session> session);

// The most recently returned session still fresh; stale ones are closed on
// the way. None when the pool holds no fresh session.
std::unique_ptr<Session> take_connection(FtpTarget& target);

// Opens passive data connections through `binding`, one attempt each.
Connector data_connector(net::AdapterBinding binding);

} // namespace tov::ftp
