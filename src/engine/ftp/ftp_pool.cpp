/*
 * Moves sessions between a job and the target's pool, and builds the connector for passive data
 * connections. Sessions are checked when they come back and by age when they are taken.
 */
#include "engine/ftp/ftp_pool.hpp"

#include <chrono>

#include "engine/dns/dns_connect.hpp"
#include "engine/net/net_binding.hpp"

namespace tov::ftp {

// A null session is simply ignored, so a caller need not check for one.
void return_connection(FtpTarget& target, std::unique_ptr<Session> session) {
  if (!session || session->broken() || session->transfer_pending())
    return;
  // A full pool gives it back; it closes here, outside the pool's lock.
  auto left = target.pool.keep(std::move(session), target.clock->now());
}

std::unique_ptr<Session> take_connection(FtpTarget& target) {
  std::vector<std::unique_ptr<Session>> stale; // closed on return, outside the lock
  return target.pool.take(target.clock->now(), k_idle_limit, stale);
}

namespace {

Task<ClientResult<tcp::socket>> connect_through(dns::BindingRef binding, dns::SocketAddress address,
                                                CancelToken token) {
  auto connected = co_await net::connect_addresses(address, std::move(binding), std::move(token));
  if (!connected)
    co_return std::unexpected(connect_failure(connected.error()));
  co_return std::move(*connected);
}

} // namespace

Connector data_connector(net::AdapterBinding binding) {
  auto bound = net::dns_binding(std::move(binding));
  // The binding is copied for each call, so one connector can open many data connections, and each
  // coroutine owns its copy while it is suspended.
  return [bound](dns::SocketAddress address, CancelToken token) {
    return connect_through(bound, address, std::move(token));
  };
}

} // namespace tov::ftp
