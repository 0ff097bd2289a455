#include "engine/net/net.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/white_space.hpp"

namespace tov::net {
namespace {

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

bool is_loopback(const IpAddress& ip) {
  if (ip.is_v4())
    return ip.to_v4().to_bytes()[0] == 127;
  return ip.to_v6().to_bytes() == Ipv6Address::loopback().to_bytes();
}

bool is_link_local_v6(const Ipv6Address& ip) {
  auto b = ip.to_bytes();
  return b[0] == 0xfe && (b[1] & 0xc0) == 0x80;
}

bool is_unique_local(const Ipv6Address& ip) {
  return (ip.to_bytes()[0] & 0xfe) == 0xfc;
}

// Only the plain forms: dotted-quad IPv4, IPv6 without a zone.
std::optional<IpAddress> parse_ip(std::string_view text) {
  std::string copy(text);
  Ipv4Address::bytes_type v4;
  if (::inet_pton(AF_INET, copy.c_str(), v4.data()) == 1)
    return IpAddress(Ipv4Address(v4));
  Ipv6Address::bytes_type v6;
  if (::inet_pton(AF_INET6, copy.c_str(), v6.data()) == 1)
    return IpAddress(Ipv6Address(v6));
  return std::nullopt;
}

bool same_address(const IpAddress& a, const IpAddress& b) {
  if (a.is_v4() != b.is_v4())
    return false;
  if (a.is_v4())
    return a.to_v4() == b.to_v4();
  return a.to_v6().to_bytes() == b.to_v6().to_bytes();
}

AdapterBinding connected(BoundAdapter adapter) {
  return {AdapterBinding::Connected{std::make_shared<const BoundAdapter>(std::move(adapter))}};
}

std::optional<AdapterBinding> find_by_address(const IpAddress& ip, std::span<const Adapter> adapters) {
  for (const auto& adapter : adapters) {
    auto bound = [&] {
      return BoundAdapter{
          fmt::format("{} ({})", adapter.name, ip_text(ip)), adapter.name, adapter.index, {}, {}};
    };
    for (const auto& a : adapter.ipv4)
      if (same_address(a, ip)) {
        auto b = bound();
        b.ipv4 = a;
        return connected(std::move(b));
      }
    for (const auto& a : adapter.ipv6)
      if (same_address(a, ip)) {
        auto b = bound();
        b.ipv6 = a;
        return connected(std::move(b));
      }
    for (const auto& a : adapter.link_local)
      if (same_address(a, ip)) {
        auto b = bound();
        if (a.is_v4())
          b.ipv4 = a.to_v4();
        else
          b.ipv6 = a.to_v6();
        return connected(std::move(b));
      }
  }
  return std::nullopt;
}

// SO_BINDTODEVICE wants the device, not an address label ("eth0:1").
std::string device_of(std::string_view name) {
  return std::string(name.substr(0, name.find(':')));
}

void warn_address_only_once(const BoundAdapter& adapter, const Error& refusal) {
  static std::atomic<bool> warned{false};
  if (warned.exchange(true))
    return;
  log::logger("tov_engine::net")
      ->warn("connections to {} are bound by address only: the system refused to tie them to the device ({})",
             adapter.label, refusal.message());
}

} // namespace

std::vector<Adapter> adapters_from(std::span<const platform::InterfaceAddress> rows) {
  std::vector<Adapter> adapters;
  for (const auto& row : rows) {
    if (row.loopback)
      continue;
    auto it =
        std::find_if(adapters.begin(), adapters.end(), [&](const Adapter& a) { return a.name == row.name; });
    if (it == adapters.end()) {
      adapters.push_back(Adapter{row.name, {}, {}, {}, row.index});
      it = std::prev(adapters.end());
    }
    if (!row.up || !row.address)
      continue;
    const IpAddress& ip = *row.address;
    if (ip.is_v4()) {
      auto b = ip.to_v4().to_bytes();
      if (b[0] == 127 || ip.to_v4().is_unspecified())
        continue;
      if (b[0] == 169 && b[1] == 254)
        it->link_local.push_back(ip);
      else
        it->ipv4.push_back(ip.to_v4());
    } else {
      Ipv6Address v6(ip.to_v6().to_bytes());
      if (v6.is_unspecified() || v6 == Ipv6Address::loopback())
        continue;
      if (is_link_local_v6(v6))
        it->link_local.push_back(IpAddress(v6));
      else
        it->ipv6.push_back(v6);
    }
  }
  return adapters;
}

std::vector<Adapter> network_adapters() {
  auto rows = platform::interface_addresses();
  return adapters_from(rows);
}

AdapterBinding find_adapter(std::string_view choice, std::span<const Adapter> adapters) {
  std::string_view trimmed = text::trim(choice);
  if (trimmed.empty())
    return {};
  if (auto ip = parse_ip(trimmed)) {
    if (auto found = find_by_address(*ip, adapters))
      return *found;
    return {AdapterBinding::Missing{std::string(trimmed)}};
  }
  for (const auto& adapter : adapters) {
    if (!ascii_equal_ignoring_case(adapter.name, trimmed))
      continue;
    if (adapter.ipv4.empty() && adapter.ipv6.empty())
      return {AdapterBinding::Missing{adapter.name}};
    BoundAdapter bound{adapter.name, adapter.name, adapter.index, {}, {}};
    if (!adapter.ipv4.empty())
      bound.ipv4 = adapter.ipv4.front();
    if (!adapter.ipv6.empty()) {
      auto global = std::find_if(adapter.ipv6.begin(), adapter.ipv6.end(),
                                 [](const Ipv6Address& a) { return !is_unique_local(a); });
      bound.ipv6 = global != adapter.ipv6.end() ? *global : adapter.ipv6.front();
    }
    return connected(std::move(bound));
  }
  return {AdapterBinding::Missing{std::string(trimmed)}};
}

std::expected<std::shared_ptr<const BoundAdapter>, AdapterError> bind_for(const AdapterBinding& binding,
                                                                          const IpAddress& destination) {
  if (const auto* missing = std::get_if<AdapterBinding::Missing>(&binding.state))
    return std::unexpected(AdapterError{AdapterError::Down{missing->name}});
  const auto* connected = std::get_if<AdapterBinding::Connected>(&binding.state);
  if (connected == nullptr || is_loopback(destination))
    return nullptr;
  const BoundAdapter& adapter = *connected->adapter;
  bool serves = adapter.ipv4 ? destination.is_v4() : adapter.ipv6 ? destination.is_v6() : false;
  if (!serves)
    return std::unexpected(AdapterError{AdapterError::Family{adapter.label, destination}});
  return connected->adapter;
}

Result<Tie> bind_to_adapter(const BoundAdapter& adapter, int fd, int family) {
  std::optional<IpAddress> local;
  if (family == AF_INET && adapter.ipv4) {
    local = *adapter.ipv4;
  } else if (family == AF_INET6 && adapter.ipv6) {
    // A link-local address is ambiguous without its interface.
    Ipv6Address v6 = *adapter.ipv6;
    if (is_link_local_v6(v6))
      v6.scope_id(adapter.index);
    local = v6;
  }
  if (!local)
    return std::unexpected(Error("no address of that family"));

  Tie tie = Tie::device;
  if (auto tied = platform::bind_to_device(fd, device_of(adapter.name)); !tied) {
    if (tied.error().code() != EPERM && tied.error().code() != EACCES)
      return std::unexpected(tied.error());
    tie = Tie::address_only;
    warn_address_only_once(adapter, tied.error());
  }
  TRY(platform::bind_to_address(fd, *local));
  return tie;
}

std::optional<std::string> binding_label(const AdapterBinding& binding) {
  if (const auto* c = std::get_if<AdapterBinding::Connected>(&binding.state))
    return c->adapter->label;
  if (const auto* m = std::get_if<AdapterBinding::Missing>(&binding.state))
    return m->name;
  return std::nullopt;
}

} // namespace tov::net

namespace tov::dns {

std::expected<std::vector<net::IpAddress>, net::AdapterError>
filter_for_adapter(std::vector<net::IpAddress> addresses, const net::AdapterBinding& binding) {
  if (!std::holds_alternative<net::AdapterBinding::Connected>(binding.state) || addresses.empty())
    return addresses;
  std::vector<net::IpAddress> kept;
  for (const auto& ip : addresses)
    if (net::bind_for(binding, ip))
      kept.push_back(ip);
  if (kept.empty())
    return std::unexpected(net::bind_for(binding, addresses.front()).error());
  return kept;
}

} // namespace tov::dns
