/*
 * Opens TCP connections as coroutines, with the adapter binding consulted before a socket exists
 * and again before it connects. connect_bound does the work; connect_with_timeout puts a limit
 * around it and probe_address reduces its result to yes or no. Failures come back as ConnectError
 * values, and a successful socket is moved out to the caller, who then owns it.
 */
#include "engine/dns/dns_connect.hpp"

#include <cerrno>
#include <cstring>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include "base/wait.hpp"

namespace tov::dns {

namespace {

using tcp = boost::asio::ip::tcp;

std::unexpected<ConnectError> failure(ConnectError::Kind kind, std::string text) {
  return std::unexpected(ConnectError{kind, std::move(text), {}});
}

// Other kinds of failure leave the code at 0.
std::unexpected<ConnectError> system_failure(int code, std::string text) {
  return std::unexpected(ConnectError{ConnectError::Kind::system, std::move(text), {}, code});
}

} // namespace

Task<std::expected<tcp::socket, ConnectError>> connect_bound(BindingRef binding, SocketAddress server,
                                                             CancelToken token) {
  auto executor = co_await asio::this_coro::executor;
  if (auto allowed = binding->bind_for(server.address()); !allowed)
    co_return std::unexpected(
        ConnectError{ConnectError::Kind::adapter, allowed.error().text, allowed.error()});
  if (token.stopped())
    co_return failure(ConnectError::Kind::cancelled, "cancelled");

  int family = server.address().is_v4() ? AF_INET : AF_INET6;
  // Made by hand so that the binding can tie the descriptor before the connect starts. Until
  // assign succeeds nothing else owns it, so each failing step up to there must close it.
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0)
    co_return system_failure(errno, std::strerror(errno));
  if (auto tied = binding->tie(fd, server.address()); !tied) {
    ::close(fd);
    co_return system_failure(tied.error().code(), tied.error().message());
  }
  tcp::socket socket(executor);
  boost::system::error_code error;
  socket.assign(server.protocol(), fd, error);
  if (error) {
    ::close(fd);
    co_return system_failure(error.value(), error.message());
  }

  boost::system::error_code connect_error;
  // Run when the token stops during the connect. It refers to the socket in this coroutine's
  // frame, which stays alive across the await.
  auto close = [&socket] {
    boost::system::error_code ignored;
    socket.close(ignored);
  };
  // Two results come out of this: `connected` says whether the wait ran to its end, and
  // `connect_error` holds what the connect itself reported, redirected there so that it does not
  // throw. The first must be checked first.
  auto connected = co_await with_cancel(
      socket.async_connect(server, asio::redirect_error(asio::use_awaitable, connect_error)), token, close);
  if (!connected)
    co_return failure(ConnectError::Kind::cancelled, "cancelled");
  if (connect_error)
    co_return system_failure(connect_error.value(), connect_error.message());
  co_return std::move(socket);
}

Task<std::expected<tcp::socket, ConnectError>>
connect_with_timeout(BindingRef binding, std::optional<std::chrono::milliseconds> timeout,
                     SocketAddress server, CancelToken token) {
  // The connect watches its own token, stopped by the time-out or the caller.
  CancelToken attempt = token.child();
  auto stop_attempt = [attempt] { attempt.stop(); };
  auto connecting = connect_bound(std::move(binding), server, attempt);
  auto limit = timeout.value_or(std::chrono::milliseconds(k_dns_connect_timeout));
  auto outcome = co_await with_timeout(std::move(connecting), limit, token, std::move(stop_attempt));
  if (!outcome) {
    // Errors at this level concern the wait; anything but a time-out is reported as cancelled.
    if (outcome.error().kind() == WaitErrorKind::timed_out)
      co_return failure(ConnectError::Kind::timed_out, "TCP connect timed out");
    co_return failure(ConnectError::Kind::cancelled, "cancelled");
  }
  auto connected = std::move(*outcome);
  // Errors of connect_bound pass through unchanged, so an adapter refusal keeps its kind and
  // reason.
  if (!connected)
    co_return std::unexpected(std::move(connected).error());
  boost::system::error_code error;
  // Otherwise a small query could be held back until earlier data is acknowledged. Failing to set
  // the option fails the whole connection.
  connected->set_option(tcp::no_delay(true), error);
  if (error) {
    boost::system::error_code ignored;
    connected->close(ignored);
    co_return system_failure(error.value(), error.message());
  }
  co_return std::move(*connected);
}

// Sets no time limit, so a caller that wants one must stop the token; that too gives false.
Task<bool> probe_address(BindingRef binding, SocketAddress address, CancelToken token) {
  auto connected = co_await connect_bound(std::move(binding), address, std::move(token));
  if (!connected)
    co_return false;
  boost::system::error_code ignored;
  connected->close(ignored);
  co_return true;
}

} // namespace tov::dns
