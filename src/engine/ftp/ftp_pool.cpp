#include "engine/ftp/ftp_pool.hpp"

#include <chrono>

#include "engine/dns/dns_connect.hpp"
#include "engine/net/net_binding.hpp"

namespace tov::ftp {

void return_connection(FtpTarget& target, std::unique_ptr<Session> session) {
  if (!session || session->broken() || session->transfer_pending())
    return;
  {
    std::lock_guard lock(target.pool_mutex);
    if (target.pool.size() < target.pool_max) {
      target.pool.push_back(IdleSession{std::move(session), target.clock->now()});
      return;
    }
  }
  session.reset(); // closed outside the lock
}

std::unique_ptr<Session> take_connection(FtpTarget& target) {
  std::lock_guard lock(target.pool_mutex);
  const auto now = target.clock->now();
  std::erase_if(target.pool, [&](const IdleSession& idle) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - idle.returned_at) >= k_idle_limit;
  });
  if (target.pool.empty())
    return nullptr;
  auto session = std::move(target.pool.back().session);
  target.pool.pop_back();
  return session;
}

namespace {

Task<ClientResult<tcp::socket>> connect_through(dns::BindingRef binding, dns::SocketAddress address,
                                                CancelToken token) {
  auto connected = co_await dns::connect_bound(std::move(binding), address, std::move(token));
  if (!connected)
    co_return std::unexpected(connect_failure(connected.error()));
  co_return std::move(*connected);
}

} // namespace

Connector data_connector(net::AdapterBinding binding) {
  auto bound = net::dns_binding(std::move(binding));
  return [bound](dns::SocketAddress address, CancelToken token) {
    return connect_through(bound, address, std::move(token));
  };
}

} // namespace tov::ftp
