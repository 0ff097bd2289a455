#pragma once
// One HTTPS connection: the TLS handshake, then HTTP/1.1 requests one after
// the other, each through the guard and the routes.

#include <memory>

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "remote/guard.hpp"
#include "remote/slots.hpp"

namespace tov::remote {

class Remote;

// Runs on the socket's strand until the connection ends; `permit` is held
// for as long, and told when the connection waits for its client and when it
// has carried a paired device's request.
boost::asio::awaitable<void> serve_tls(boost::asio::ip::tcp::socket socket,
                                       std::shared_ptr<boost::asio::ssl::context> tls, GuardState guard,
                                       std::weak_ptr<Remote> remote, boost::asio::ip::tcp::endpoint peer,
                                       std::shared_ptr<Slots::Permit> permit);

} // namespace tov::remote
