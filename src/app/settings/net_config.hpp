#pragma once
// The settings turned into the network choices that other threads need (the
// proxy, the DNS, the adapter binding, the BitTorrent session's SOCKS5
// proxy), the process-wide copies of those choices, and the publication of
// the category tables.
//
// Threads: the logic step (the UI thread or the headless loop) is the only
// writer of the copies; any thread reads them. Each copy has its own lock,
// held only for a copy or a swap; a script text or a connected adapter's
// record is shared, never copied.

#include <optional>
#include <string>

#include "app/settings/settings.hpp"
#include "engine/dns/dns.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/net/net.hpp"
#include "engine/net/proxy.hpp"
#include "engine/pac/pac_store.hpp"

namespace tov::settings {

// The proxy choice of the settings; an auto-config script that was not
// fetched yet into `scripts` (the program's auto-config runner's) gives the
// system's settings.
proxy::ProxyChoice proxy_config(const Settings& settings, const pac::ScriptStore& scripts);

// The DNS choice of the settings; values that do not pass the Options page's
// check give the system's DNS (empty label, no fallback).
dns::DnsChoice dns_config(const Settings& settings);

// The SOCKS5 proxy address for the BitTorrent session, when the manual proxy
// is a socks5:// or socks5h:// one.
std::optional<std::string> socks_proxy_url(const Settings& settings);

// Replace the copies when the value differs from the one held; true when it
// was replaced.
bool publish_proxy(const proxy::ProxyChoice& choice);
bool publish_dns(const dns::DnsChoice& choice);
bool publish_adapter_binding(const net::AdapterBinding& binding);
// The settings' network choices, and the browser whose cookies the helpers
// read, as the logic step does every frame.
void publish_network(const Settings& settings, const pac::ScriptStore& scripts);

// A copy of the adapter copy.
net::AdapterBinding current_adapter_binding();

// The network settings of the program's own requests: the engine's defaults
// with the program's user agent, the proxy and DNS copies (the system's until
// they are first published) and the adapter binding.
download::EngineSettings current_net_config();

// The message of a download taken from a browser whose proxy (a VPN or proxy
// extension) asks for a login that only the extension has: the download fails
// with it instead of starting. None unless the proxy comes from the browser
// and needs a login.
std::optional<std::string> browser_proxy_login_notice(bool proxy_from_browser, bool needs_login);

// Hands the custom categories and the edits of built-in categories to the
// model's process-wide tables.
void publish_category_tables(const Settings& settings);

} // namespace tov::settings
