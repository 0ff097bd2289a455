#pragma once
// The rules of the options window's "Proxy / Socks" page, without its
// drawing: "Get System" (the desktop's proxy, as the environment gives it to
// curl, wget and the other tools of the session, copied into the manual
// fields), and the network adapter choices with the line that says where
// connections go.
//
// Threads: any (pure), given the environment and the adapter list.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings.hpp"
#include "engine/net/net.hpp"
#include "platform/sysproxy.hpp"

namespace tov::options {

// A proxy text ("http://proxy:8080/", "proxy:8080", "[::1]:3128",
// "socks5://10.0.0.1:1080") split at its last ":" into host and port: an
// http or https scheme, a sign-in and a path are dropped; other schemes stay
// with the host, as the manual field takes them. None without a port.
struct HostAndPort {
  std::string host;
  std::string port;
  friend bool operator==(const HostAndPort&, const HostAndPort&) = default;
};
std::optional<HostAndPort> split_proxy_text(std::string_view text);

// The desktop's proxy for web requests: http_proxy, else https_proxy, else
// all_proxy (each in lower case first, HTTP_PROXY not under CGI).
std::optional<std::string> desktop_proxy(const platform::EnvLookup& env);

// "Get System": manual mode with the desktop proxy's host and port for http
// and https; the sign-in fields and ftp stay. Nothing changes without a
// proxy or a port; tells whether anything was copied.
bool get_system_proxy(settings::Settings& working, const platform::EnvLookup& env = platform::process_env);

struct AdapterChoice {
  std::string label;
  std::string value; // what `net_adapter` holds
  friend bool operator==(const AdapterChoice&, const AdapterChoice&) = default;
};

// "Any (the system chooses)", then each adapter with its first address (or
// "(not connected)"), then a chosen adapter that is absent now.
std::vector<AdapterChoice> adapter_choices(std::span<const net::Adapter> adapters, std::string_view chosen);
// The first choice equal to the trimmed `chosen` ignoring ASCII case; 0 else.
std::size_t adapter_choice_index(std::span<const AdapterChoice> choices, std::string_view chosen);

// Where connections go with the chosen adapter, up to two lines.
struct AdapterStateLine {
  std::string text;
  bool error = false;
  friend bool operator==(const AdapterStateLine&, const AdapterStateLine&) = default;
};
AdapterStateLine adapter_state_line(std::span<const net::Adapter> adapters, std::string_view chosen);

} // namespace tov::options
