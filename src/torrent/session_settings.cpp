#include "torrent/session_settings.hpp"

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>
#include <libtorrent/address.hpp>
#include <libtorrent/alert.hpp>

#include "base/percent_encoding.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "platform/netif.hpp"

namespace tov::torrent {
namespace {

// A SOCKS5 proxy's port when its address names none.
constexpr std::uint16_t k_socks_port = 1080;

// Seconds before a peer that dropped the connection is called again.
constexpr int k_reconnect_seconds = 2;

// An address as a listen entry: IPv6 in brackets.
std::string listen_entry(const std::string& address, unsigned port) {
  return address.find(':') != std::string::npos ? fmt::format("[{}]:{}", address, port)
                                                : fmt::format("{}:{}", address, port);
}

// The listen entries of a device: its name (every address it has), or each
// of its IPv4 addresses when only those are wanted.
std::string device_listen(const BindDevice& device, unsigned port) {
  if (!device.ipv4_only)
    return fmt::format("{}:{}", device.name, port);
  std::string listen;
  for (const platform::InterfaceAddress& row : platform::interface_addresses())
    if (row.name == device.name && row.address && row.address->is_v4())
      listen += (listen.empty() ? "" : ",") + listen_entry(row.address->to_string(), port);
  // A device without an IPv4 address now: the engine finds nothing to
  // listen on there either, and says so.
  return listen.empty() ? fmt::format("{}:{}", device.name, port) : listen;
}

// The receive buffer asked for the session's sockets; 0 leaves the system's.
// uTP's packets from every peer wait in one UDP socket until the engine's
// thread reads them: the system's default buffer (about 200 KiB) fills within
// a millisecond at the speeds of a peer on this computer or the local
// network, what comes beyond is lost, and uTP slows down for every loss (a
// download from a peer on 127.0.0.1 ran at 5 MB/s with it, at 130 MB/s
// with 4 MiB). The engine asks the same of its TCP peer sockets, where a
// set size stops the system growing the buffer itself; so it is asked only
// where the system grants the whole of it, past what that growth gives most
// connections, and never cut down to a small limit.
int receive_buffer_size() {
  constexpr int k_receive_buffer = 4 << 20;
  const std::optional<std::uint64_t> limit = platform::socket_receive_buffer_limit();
  return limit && *limit >= static_cast<std::uint64_t>(k_receive_buffer) ? k_receive_buffer : 0;
}

} // namespace

SocksProxy socks_proxy(std::string_view address) {
  SocksProxy proxy;
  proxy.port = k_socks_port;
  auto parsed = url::Url::parse(text::trim(address));
  if (parsed && parsed->host_str() && address.find("://") != std::string_view::npos) {
    std::string host(*parsed->host_str());
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    proxy.host = std::move(host);
    proxy.port = parsed->port().value_or(k_socks_port);
    proxy.user = url::percent_decode(parsed->username());
    proxy.password = url::percent_decode(parsed->password().value_or(""));
    return proxy;
  }
  // "host:port", as a caller may also give it.
  const std::size_t colon = address.rfind(':');
  proxy.host = std::string(address.substr(0, colon));
  if (colon != std::string_view::npos)
    proxy.port = static_cast<std::uint16_t>(std::atoi(std::string(address.substr(colon + 1)).c_str()));
  return proxy;
}

lt::ip_filter blocklist_filter(const std::filesystem::path& path) {
  lt::ip_filter filter;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("tov:"))
      continue;
    const std::size_t dash = line.find('-', 4);
    lt::error_code first_error;
    lt::error_code last_error;
    const lt::address first = lt::make_address(line.substr(4, dash - 4), first_error);
    const lt::address last = lt::make_address(line.substr(dash + 1), last_error);
    if (dash != std::string::npos && !first_error && !last_error && first.is_v4() == last.is_v4())
      filter.add_rule(first, last, lt::ip_filter::blocked);
  }
  return filter;
}

lt::settings_pack settings_for(const SessionConfig& config) {
  lt::settings_pack pack;
  const bool proxy = config.socks_proxy.has_value();
  const auto* address = std::get_if<BindAddress>(&config.bind);
  const auto* device = std::get_if<BindDevice>(&config.bind);
  const bool bound = address || device;
  pack.set_str(lt::settings_pack::user_agent, "Tolvane/0.5");
  pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::status | lt::alert_category::storage |
                                                  lt::alert_category::error | lt::alert_category::ip_block |
                                                  lt::alert_category::tracker);
  pack.set_bool(lt::settings_pack::enable_dht,
                config.dht && !proxy && (!config.loopback || config.dht_bootstrap.has_value()));
  if (config.dht_bootstrap)
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes,
                 fmt::format("{}", fmt::join(*config.dht_bootstrap, ",")));
  pack.set_bool(lt::settings_pack::enable_lsd, config.lsd && !proxy && !config.loopback && !bound);
  boost::system::error_code own_error;
  const lt::address own =
      config.listen_address ? lt::make_address(*config.listen_address, own_error) : lt::address();
  // No port is mapped on the router for a listener that takes no one.
  const bool mapping = config.upnp && config.incoming && !config.loopback && !bound &&
                       !(config.listen_address && !own_error && own.is_loopback());
  pack.set_bool(lt::settings_pack::enable_upnp, mapping);
  pack.set_bool(lt::settings_pack::enable_natpmp, mapping);
  const unsigned port = config.port.value_or(0);
  std::string listen;
  if (proxy)
    listen = "";
  else if (config.listen_address)
    listen = listen_entry(*config.listen_address, port);
  else if (address)
    listen = listen_entry(address->address, port);
  else if (device)
    listen = device_listen(*device, port);
  else if (config.loopback)
    listen = fmt::format("127.0.0.1:{}", port);
  else
    listen = fmt::format("0.0.0.0:{},[::]:{}", port, port);
  pack.set_str(lt::settings_pack::listen_interfaces, listen);
  // With incoming connections off the engine still opens its listener (the
  // DHT, UDP trackers and outgoing uTP run over its socket) but closes every
  // connection that comes in at once, before reading a byte of it.
  pack.set_bool(lt::settings_pack::enable_incoming_tcp, config.incoming);
  pack.set_bool(lt::settings_pack::enable_incoming_utp, config.incoming);
  pack.set_int(lt::settings_pack::recv_socket_buffer_size, receive_buffer_size());
  // A device name here ties each outgoing socket to that device.
  if (address)
    pack.set_str(lt::settings_pack::outgoing_interfaces, address->address);
  else if (device)
    pack.set_str(lt::settings_pack::outgoing_interfaces, device->name);
  if (config.loopback)
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
  // The address trackers are told: none of ours while the traffic goes
  // through a proxy (the machine's own would give the user away).
  if (proxy)
    pack.set_str(lt::settings_pack::announce_ip, "127.0.0.1");
  else if (config.listen_address)
    pack.set_str(lt::settings_pack::announce_ip, *config.listen_address);
  // A peer that dropped the connection is called again after this many
  // seconds, times one more than its failed calls, until it failed
  // `max_failcount` times. The engine's minute left a torrent whose one
  // peer went away for a moment without any for a minute and more.
  pack.set_int(lt::settings_pack::min_reconnect_time, k_reconnect_seconds);
  if (proxy) {
    const SocksProxy socks = socks_proxy(*config.socks_proxy);
    pack.set_int(lt::settings_pack::proxy_type,
                 socks.user.empty() ? lt::settings_pack::socks5 : lt::settings_pack::socks5_pw);
    pack.set_str(lt::settings_pack::proxy_hostname, socks.host);
    pack.set_int(lt::settings_pack::proxy_port, socks.port);
    if (!socks.user.empty()) {
      pack.set_str(lt::settings_pack::proxy_username, socks.user);
      pack.set_str(lt::settings_pack::proxy_password, socks.password);
    }
    pack.set_bool(lt::settings_pack::proxy_peer_connections, true);
    pack.set_bool(lt::settings_pack::proxy_tracker_connections, true);
    pack.set_bool(lt::settings_pack::proxy_hostnames, true);
  }
  return pack;
}

} // namespace tov::torrent
