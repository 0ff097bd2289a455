#include "engine/net/server_proxy.hpp"

#include <string>

#include "engine/net/net_proxy.hpp"
#include "engine/pac/pac.hpp"

namespace tov::server {

std::expected<void, proxy::ProxyError> check_proxy_binding(const net::AdapterBinding& binding,
                                                           std::string_view proxy_address, bool& loopback,
                                                           bool value) {
  // NOTE: read as a proxy address, not a bare URL, so that "127.0.0.1:3128"
  // counts as the local proxy it is (a bare URL reading sees no host in it).
  auto proxy = pac::parse_proxy_url(proxy_address);
  if (!proxy || !proxy->host_str() || proxy->host_str()->empty())
    return {};
  std::string_view host = *proxy->host_str();
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (net::is_loopback_host(host)) {
    loopback = loopback || value;
    return {};
  }
  boost::system::error_code error;
  auto address = boost::asio::ip::make_address(std::string(host), error);
  if (error)
    return {};
  if (auto bound = net::bind_for(binding, address); !bound)
    return std::unexpected(proxy::ProxyError{std::move(bound).error()});
  return {};
}

proxy::Route proxy_with_credentials(const std::optional<proxy::Credentials>& credentials, url::Url proxy) {
  if (credentials) {
    (void)proxy.set_username("");
    (void)proxy.set_password("");
  }
  return proxy::Route{std::move(proxy), credentials};
}

} // namespace tov::server
