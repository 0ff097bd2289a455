#include "app/settings/net_config.hpp"

#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "app/model/category_table.hpp"
#include "base/url.hpp"
#include "engine/pac_store.hpp"

namespace tov::settings {
namespace {

constexpr std::string_view k_blanks = " \t\r\n\f\v";

std::string_view trimmed(std::string_view text) {
  auto first = text.find_first_not_of(k_blanks);
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(k_blanks) - first + 1);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

dns::DnsChoice system_dns() {
  return dns::DnsChoice{};
}

bool is_config_id(std::string_view id) {
  if (id.empty())
    return true;
  if (id.size() != 6)
    return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
      return false;
  return true;
}

// The IP addresses of a DNS-over-HTTPS server, split as server lists are.
std::optional<std::vector<dns::IpAddress>> parse_ip_list(std::string_view text) {
  std::vector<dns::IpAddress> out;
  constexpr std::string_view separators = " ,;\n\t\r";
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find_first_of(separators, at);
    if (end == std::string_view::npos)
      end = text.size();
    auto piece = text.substr(at, end - at);
    at = end + 1;
    if (piece.empty())
      continue;
    auto ip = dns::parse_ip(piece);
    if (!ip)
      return std::nullopt;
    out.push_back(*ip);
  }
  return out;
}

// The Options page's check of the DNS fields, its messages left out: none
// where it refuses the values.
std::optional<dns::DnsChoice> checked_dns(const Settings& s) {
  std::string_view how;
  dns::DnsProtocol protocol;
  switch (s.dns_mode) {
  case 1:
    how = "plain DNS", protocol = dns::DnsProtocol::Plain;
    break;
  case 2:
    how = "DNS over TLS", protocol = dns::DnsProtocol::Tls;
    break;
  case 3:
    how = "DNS over HTTPS", protocol = dns::DnsProtocol::Https;
    break;
  default:
    return system_dns();
  }
  if (auto provider = dns::provider_by_id(ascii_lower(trimmed(s.dns_provider)))) {
    if (provider->id == "nextdns" && protocol == dns::DnsProtocol::Plain)
      return std::nullopt;
    auto id = trimmed(s.dns_nextdns_id);
    if (!is_config_id(id))
      return std::nullopt;
    return dns::provider_config(*provider, protocol, id, s.dns_fallback,
                                std::string(provider->name) + " (" + std::string(how) + ")");
  }
  dns::DnsChoice choice;
  choice.label = "your DNS (" + std::string(how) + ")";
  choice.fallback = s.dns_fallback;
  if (protocol == dns::DnsProtocol::Https) {
    auto address = trimmed(s.dns_doh_url);
    if (address.size() < 8 || !address.starts_with("https://") || !url::Url::parse(address))
      return std::nullopt;
    auto ips = parse_ip_list(s.dns_servers);
    if (!ips)
      return std::nullopt;
    choice.kind = dns::DnsChoice::Https{std::string(address), std::move(*ips)};
    return choice;
  }
  auto servers = dns::parse_server_list(s.dns_servers, protocol == dns::DnsProtocol::Plain ? 53 : 853);
  if (!servers || servers->empty())
    return std::nullopt;
  if (protocol == dns::DnsProtocol::Plain) {
    choice.kind = dns::DnsChoice::Plain{std::move(*servers)};
    return choice;
  }
  auto name = trimmed(s.dns_tls_name);
  if (name.empty())
    return std::nullopt;
  choice.kind = dns::DnsChoice::Tls{std::string(name), std::move(*servers)};
  return choice;
}

std::optional<std::uint16_t> port_number(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9')
    return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The three copies. NOTE: a plain global behind a shared_mutex each; the
// values are small and copied out whole, the shared parts by reference count.
struct Copies {
  std::shared_mutex proxy_lock;
  std::optional<proxy::ProxyChoice> proxy;
  std::shared_mutex dns_lock;
  std::optional<dns::DnsChoice> dns;
  std::shared_mutex adapter_lock;
  net::AdapterBinding adapter;
};

Copies& copies() {
  static Copies instance;
  return instance;
}

template <class T> bool replace_if_changed(std::shared_mutex& lock, std::optional<T>& copy, const T& value) {
  {
    std::shared_lock read(lock);
    if (copy && *copy == value)
      return false;
  }
  std::unique_lock write(lock);
  copy = value;
  return true;
}

} // namespace

proxy::ProxyChoice proxy_config(const Settings& s) {
  switch (s.proxy_mode) {
  case 1:
    return proxy::System{};
  case 2:
    if (auto script = pac::scripts().find(trimmed(s.proxy_script)))
      return proxy::Pac{std::move(script)};
    return proxy::System{};
  case 3:
    if (auto host = trimmed(s.proxy_host); !host.empty()) {
      std::string address =
          host.find("://") != std::string_view::npos ? std::string(host) : "http://" + std::string(host);
      if (auto port = trimmed(s.proxy_port); !port.empty())
        address += ":" + std::string(port);
      std::optional<proxy::Credentials> login;
      if (!s.proxy_user.empty())
        login = proxy::Credentials{s.proxy_user, s.proxy_pass};
      return proxy::Manual{std::move(address), std::move(login), s.proxy_http, s.proxy_https};
    }
    break;
  default:
    break;
  }
  if (s.proxy_from_browser)
    return proxy::System{};
  return proxy::Direct{};
}

dns::DnsChoice dns_config(const Settings& settings) {
  return checked_dns(settings).value_or(system_dns());
}

std::optional<std::string> socks_proxy_url(const Settings& s) {
  auto host = trimmed(s.proxy_host);
  auto separator = host.find("://");
  if (separator == std::string_view::npos || s.proxy_mode != 3)
    return std::nullopt;
  std::string scheme = ascii_lower(host.substr(0, separator));
  if (scheme != "socks5" && scheme != "socks5h")
    return std::nullopt;
  auto address = url::Url::parse(scheme + std::string(host.substr(separator)));
  if (!address)
    return std::nullopt;
  if (auto port = port_number(trimmed(s.proxy_port)))
    (void)address->set_port(std::optional<std::uint16_t>(*port));
  if (!s.proxy_user.empty()) {
    (void)address->set_username(s.proxy_user);
    (void)address->set_password(s.proxy_pass);
  }
  std::string text = address->serialize();
  while (!text.empty() && text.back() == '/')
    text.pop_back();
  return text;
}

bool publish_proxy(const proxy::ProxyChoice& choice) {
  return replace_if_changed(copies().proxy_lock, copies().proxy, choice);
}

bool publish_dns(const dns::DnsChoice& choice) {
  return replace_if_changed(copies().dns_lock, copies().dns, choice);
}

bool publish_adapter_binding(const net::AdapterBinding& binding) {
  auto& c = copies();
  {
    std::shared_lock read(c.adapter_lock);
    if (c.adapter == binding)
      return false;
  }
  std::unique_lock write(c.adapter_lock);
  c.adapter = binding;
  return true;
}

void publish_network(const Settings& settings) {
  publish_proxy(proxy_config(settings));
  publish_dns(dns_config(settings));
}

net::AdapterBinding current_adapter_binding() {
  auto& c = copies();
  std::shared_lock read(c.adapter_lock);
  return c.adapter;
}

download::EngineSettings current_net_config() {
  auto& c = copies();
  proxy::ProxyChoice proxy = proxy::System{};
  {
    std::shared_lock read(c.proxy_lock);
    if (c.proxy)
      proxy = *c.proxy;
  }
  std::shared_lock dns_read(c.dns_lock);
  auto settings = download::default_settings();
  settings.user_agent = std::string(k_own_user_agent);
  settings.own_user_agent = std::string(k_own_user_agent);
  settings.proxy = std::move(proxy);
  settings.dns = c.dns.value_or(system_dns());
  settings.adapter = current_adapter_binding();
  return settings;
}

void publish_category_tables(const Settings& settings) {
  model::set_custom_categories(settings.custom_categories);
  model::set_builtin_edits(settings.builtin_categories);
}

} // namespace tov::settings
