#include "platform/sysproxy.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>

#include "base/ascii.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"

namespace tov::platform {

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view strip_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

// An IP address as family and bytes in network order.
struct Ip {
  int family = 0; // AF_INET or AF_INET6
  std::array<unsigned char, 16> bytes{};
  unsigned bits() const { return family == AF_INET ? 32 : 128; }
};

std::optional<Ip> parse_ip(std::string_view text) {
  if (text.empty() || text.size() > 45)
    return std::nullopt;
  char buffer[46] = {};
  std::memcpy(buffer, text.data(), text.size());
  Ip ip;
  if (::inet_pton(AF_INET, buffer, ip.bytes.data()) == 1) {
    ip.family = AF_INET;
    return ip;
  }
  if (::inet_pton(AF_INET6, buffer, ip.bytes.data()) == 1) {
    ip.family = AF_INET6;
    return ip;
  }
  return std::nullopt;
}

bool same_prefix(const Ip& a, const Ip& b, unsigned bits) {
  for (unsigned i = 0; i < bits / 8; ++i)
    if (a.bytes[i] != b.bytes[i])
      return false;
  if (unsigned rest = bits % 8) {
    unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;
    if ((a.bytes[bits / 8] & mask) != (b.bytes[bits / 8] & mask))
      return false;
  }
  return true;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Splits "host:port", "[v6]:port", "[v6]" or a bare IPv6 address into the host
// and the optional port; false when the port part is not a port.
bool split_port(std::string_view entry, std::string_view& host, std::optional<std::uint16_t>& port) {
  port.reset();
  if (entry.starts_with('[')) {
    auto close = entry.find(']');
    if (close == std::string_view::npos)
      return false;
    host = entry.substr(1, close - 1);
    auto rest = entry.substr(close + 1);
    if (rest.empty())
      return true;
    if (!rest.starts_with(':'))
      return false;
    port = parse_port(rest.substr(1));
    return port.has_value();
  }
  auto colon = entry.find(':');
  // Two or more colons without brackets: an IPv6 address (or network), no port.
  if (colon == std::string_view::npos || entry.find(':', colon + 1) != std::string_view::npos) {
    host = entry;
    return true;
  }
  host = entry.substr(0, colon);
  port = parse_port(entry.substr(colon + 1));
  return port.has_value();
}

bool entry_matches(std::string_view entry, std::string_view host, std::uint16_t port) {
  if (entry == "*")
    return true;
  std::string_view entry_host;
  std::optional<std::uint16_t> entry_port;
  if (!split_port(entry, entry_host, entry_port))
    return false;
  if (entry_port && *entry_port != port)
    return false;

  auto slash = entry_host.find('/');
  auto network = parse_ip(entry_host.substr(0, slash));
  if (network) {
    auto address = parse_ip(host);
    if (!address || address->family != network->family)
      return false;
    unsigned bits = network->bits();
    if (slash != std::string_view::npos) {
      auto length = parse_port(entry_host.substr(slash + 1));
      if (!length || *length > network->bits())
        return false;
      bits = *length;
    }
    return same_prefix(*address, *network, bits);
  }
  if (slash != std::string_view::npos)
    return false;

  std::string_view domain = entry_host;
  if (domain.starts_with("*."))
    domain.remove_prefix(2);
  else if (domain.starts_with('.'))
    domain.remove_prefix(1);
  if (domain.ends_with('.'))
    domain.remove_suffix(1);
  if (domain.empty())
    return false;
  if (host == domain)
    return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

std::optional<std::string> proxy_variable(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  if (!value)
    return std::nullopt;
  auto trimmed = text::trim_ascii(*value);
  if (trimmed.empty())
    return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> first_of(const EnvLookup& env, std::string_view lower_name, bool read_upper) {
  if (auto value = proxy_variable(env, lower_name))
    return value;
  if (read_upper)
    return proxy_variable(env, upper(lower_name));
  return std::nullopt;
}

} // namespace

std::optional<std::string> process_env(std::string_view name) {
  std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

bool no_proxy_matches(std::string_view list, std::string_view host, std::uint16_t port) {
  std::string target = text::ascii_lower(strip_brackets(text::trim_ascii(host)));
  if (target.ends_with('.'))
    target.pop_back();
  if (target.empty())
    return false;
  std::string entries = text::ascii_lower(list);
  std::string_view rest = entries;
  while (!rest.empty()) {
    auto end = std::find_if(rest.begin(), rest.end(), [](char c) { return c == ',' || ascii::is_space(c); });
    auto entry = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
    rest.remove_prefix(entry.size() + (end == rest.end() ? 0 : 1));
    if (!entry.empty() && entry_matches(entry, target, port))
      return true;
  }
  return false;
}

std::optional<std::string> env_proxy_for(std::string_view scheme, std::string_view host, std::uint16_t port,
                                         const EnvLookup& env) {
  if (auto exempt = first_of(env, "no_proxy", true); exempt && no_proxy_matches(*exempt, host, port))
    return std::nullopt;
  std::string name = text::ascii_lower(scheme) + "_proxy";
  bool read_upper = !(name == "http_proxy" && proxy_variable(env, "REQUEST_METHOD"));
  if (auto proxy = first_of(env, name, read_upper))
    return proxy;
  return first_of(env, "all_proxy", true);
}

} // namespace tov::platform
