/*
 * Turns saved settings into proxy and DNS choices and holds the latest of them, with the adapter
 * binding, for other threads. publish_network derives both choices, passes them to the helper
 * tools and stores them; the adapter binding arrives separately through publish_adapter_binding.
 * current_net_config assembles the stored copies into one engine configuration, with the system's
 * proxy and DNS standing in until something is published. The SOCKS address is worked out from the
 * settings on each call and is not stored.
 */
#include "app/settings/net_config.hpp"

#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "app/model/category_table.hpp"
#include "app/settings/dns_choice.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "tools/client_config.hpp"
#include "tools/cookies.hpp"
#include "tools/netsetup.hpp"

namespace tov::settings {
namespace {

dns::DnsChoice system_dns() {
  return dns::DnsChoice{};
}

// Accepts one leading plus and then digits only, up to 65535: "+8080" gives 8080, while "", "-1",
// "80a" and "70000" give none.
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
  // Empty until the first publication, so that even a first value equal to the default counts as a
  // change.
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

// Compares under the shared lock, so an unchanged value published every frame does not hold up
// readers. The lock is dropped before the exclusive one is taken, which relies on there being a
// single writer.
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

proxy::ProxyChoice proxy_config(const Settings& s, const pac::ScriptStore& scripts) {
  switch (s.proxy_mode) {
  case 1:
    return proxy::System{};
  case 2:
    // A script that is not in the store yet gives the system's proxy at once; the browser flag
    // below is not consulted.
    if (auto script = scripts.find(text::trim_ascii(s.proxy_script)))
      return proxy::Pac{std::move(script)};
    return proxy::System{};
  case 3:
    if (auto host = text::trim_ascii(s.proxy_host); !host.empty()) {
      std::string address =
          host.find("://") != std::string_view::npos ? std::string(host) : "http://" + std::string(host);
      if (auto port = text::trim_ascii(s.proxy_port); !port.empty())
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

dns::DnsChoice dns_config(const Settings& s) {
  auto checked = settings::parse_dns_choice({s.dns_mode, s.dns_provider, s.dns_servers, s.dns_tls_name,
                                             s.dns_doh_url, s.dns_nextdns_id, s.dns_fallback});
  if (checked)
    return std::move(*checked);
  // Saved fields the window would refuse (a hand-edited file): the system's
  // DNS stands in, and the log says so once per reason rather than on every
  // call.
  static std::mutex told_lock;
  // Holds only the last reason logged, so a different reason is logged again; the mutex guards it
  // because it is shared by all callers.
  static std::string told;
  std::lock_guard lock(told_lock);
  if (told != checked.error()) {
    told = checked.error();
    log::logger("tolvane::settings")
        ->warn("the saved DNS settings (provider \"{}\", mode {}) don't pass the window's check; the "
               "system's DNS is used",
               s.dns_provider, s.dns_mode);
  }
  return system_dns();
}

std::optional<std::string> socks_proxy_url(const Settings& s) {
  auto host = text::trim_ascii(s.proxy_host);
  auto separator = host.find("://");
  if (separator == std::string_view::npos || s.proxy_mode != 3)
    return std::nullopt;
  std::string scheme = text::ascii_lower(host.substr(0, separator));
  if (scheme != "socks5" && scheme != "socks5h")
    return std::nullopt;
  auto address = url::Url::parse(scheme + std::string(host.substr(separator)));
  if (!address)
    return std::nullopt;
  // A port that does not parse is ignored, leaving whatever port the host text itself carries.
  if (auto port = port_number(text::trim_ascii(s.proxy_port)))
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
  // Called with the write lock still held, so readers see the new binding only once the tools have
  // it. The callee must not read the binding through current_adapter_binding, which would wait on
  // this same lock.
  tools::set_network_adapter(binding);
  return true;
}

void publish_network(const Settings& settings, const pac::ScriptStore& scripts) {
  proxy::ProxyChoice proxy = proxy_config(settings, scripts);
  // Helper runs (yt-dlp, gallery-dl) keep a copy of their own.
  if (tools::proxy_choice() != proxy)
    tools::set_proxy_choice(proxy);
  // Runs even when the tools already had this choice, since the two copies are kept and compared
  // separately.
  publish_proxy(proxy);
  dns::DnsChoice dns = dns_config(settings);
  tools::set_dns_choice(dns);
  publish_dns(dns);
  tools::set_cookie_source(settings.video_cookies, settings.video_cookies_profile);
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
  // Stays held while current_adapter_binding takes the adapter lock, so the order is DNS before
  // adapter; code holding the adapter lock must not then wait for the DNS lock.
  std::shared_lock dns_read(c.dns_lock);
  return tools::engine_client_config(
      tools::NetworkPart{std::move(proxy), c.dns.value_or(system_dns()), current_adapter_binding()});
}

std::optional<std::string> browser_proxy_login_notice(bool proxy_from_browser, bool needs_login) {
  if (!proxy_from_browser || !needs_login)
    return std::nullopt;
  return std::string(i18n::tr("the browser's proxy (a VPN or proxy extension) asks for a login only that "
                              "extension has: use the VPN's own app, or choose its network adapter in "
                              "Options → Proxy / Socks"));
}

void publish_category_tables(const Settings& settings) {
  model::set_custom_categories(settings.custom_categories);
  model::set_builtin_edits(settings.builtin_categories);
}

} // namespace tov::settings
