/*
 * Decides whether a host is this computer and which proxy the environment gives for an address.
 * The host test works on the text alone and resolves no name; the short form of the proxy lookup
 * hands the process environment to the full one.
 */
#include "engine/net/net_proxy.hpp"

#include <boost/asio/ip/address.hpp>

#include "base/url.hpp"
#include "engine/pac/pac.hpp"

namespace tov::net {

bool is_loopback_host(std::string_view host) {
  // "[::1]" becomes "::1", the form make_address reads.
  while (!host.empty() && (host.front() == '[' || host.front() == ']'))
    host.remove_prefix(1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']'))
    host.remove_suffix(1);
  // Nine is the length of the word, so host[i] stays in range below.
  if (host.size() == 9) {
    constexpr std::string_view word = "localhost";
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) {
      char c = host[i];
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
      same = c == word[i];
    }
    if (same)
      return true;
  }
  boost::system::error_code error;
  auto address = boost::asio::ip::make_address(std::string(host), error);
  if (error)
    return false;
  if (address.is_v4())
    return (address.to_v4().to_uint() >> 24) == 127;
  return address.to_v6() == boost::asio::ip::address_v6::loopback();
}

std::optional<std::string> system_proxy_for(std::string_view address) {
  return system_proxy_for(address, platform::process_env);
}

std::optional<std::string> system_proxy_for(std::string_view address, const platform::EnvLookup& env) {
  auto target = url::Url::parse(address);
  if (!target || !target->host_str())
    return std::nullopt;
  // A scheme without a known default port is looked up with port 0.
  auto proxy = platform::env_proxy_for(target->scheme(), *target->host_str(),
                                       target->port_or_known_default().value_or(0), env);
  if (!proxy || !pac::parse_proxy_url(*proxy))
    return std::nullopt;
  return proxy;
}

} // namespace tov::net
