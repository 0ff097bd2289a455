#include "platform/netif.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/white_space.hpp"
#include "platform/unique_fd.hpp"

namespace tov::platform {
namespace {

std::uint32_t index_of(const char* name) {
  if (unsigned index = ::if_nametoindex(name); index != 0)
    return index;
  // An IPv4 address label ("eth0:1") names no interface; its device does.
  std::string device(name);
  if (auto colon = device.find(':'); colon != std::string::npos) {
    device.resize(colon);
    return ::if_nametoindex(device.c_str());
  }
  return 0;
}

std::optional<boost::asio::ip::address> address_of(const sockaddr* sa) {
  if (sa == nullptr)
    return std::nullopt;
  if (sa->sa_family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, sa, sizeof in);
    return boost::asio::ip::address_v4(ntohl(in.sin_addr.s_addr));
  }
  if (sa->sa_family == AF_INET6) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, sa, sizeof in6);
    boost::asio::ip::address_v6::bytes_type bytes;
    std::memcpy(bytes.data(), in6.sin6_addr.s6_addr, bytes.size());
    return boost::asio::ip::address_v6(bytes);
  }
  return std::nullopt;
}

} // namespace

std::vector<InterfaceAddress> interface_addresses() {
  std::vector<InterfaceAddress> rows;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    return rows;
  for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_name == nullptr)
      continue;
    InterfaceAddress row;
    row.name = it->ifa_name;
    row.index = index_of(it->ifa_name);
    row.up = (it->ifa_flags & IFF_UP) != 0 && (it->ifa_flags & IFF_RUNNING) != 0;
    row.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
    row.address = address_of(it->ifa_addr);
    rows.push_back(std::move(row));
  }
  ::freeifaddrs(list);
  return rows;
}

std::optional<boost::asio::ip::address> source_address_for(const boost::asio::ip::address& destination) {
  sockaddr_storage to{};
  socklen_t length = 0;
  // Any port: connecting a UDP socket only picks its route.
  constexpr std::uint16_t k_port = 9;
  if (destination.is_v4()) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(k_port);
    in.sin_addr.s_addr = htonl(destination.to_v4().to_uint());
    std::memcpy(&to, &in, sizeof in);
    length = sizeof in;
  } else {
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(k_port);
    const auto bytes = destination.to_v6().to_bytes();
    std::memcpy(in6.sin6_addr.s6_addr, bytes.data(), bytes.size());
    in6.sin6_scope_id = destination.to_v6().scope_id();
    std::memcpy(&to, &in6, sizeof in6);
    length = sizeof in6;
  }
  UniqueFd fd(::socket(to.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0)
    return std::nullopt;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), length) != 0)
    return std::nullopt;
  sockaddr_storage local{};
  socklen_t local_length = sizeof local;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &local_length) != 0)
    return std::nullopt;
  return address_of(reinterpret_cast<const sockaddr*>(&local));
}

std::optional<std::uint64_t> socket_receive_buffer_limit() {
  // One read from the start: the system's settings files answer a read at
  // any later offset with nothing, so a file reader that reads on where the
  // last read ended sees only the first byte.
  UniqueFd fd(::open("/proc/sys/net/core/rmem_max", O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    return std::nullopt;
  char buffer[64];
  ssize_t got = -1;
  do
    got = ::read(fd.get(), buffer, sizeof buffer);
  while (got < 0 && errno == EINTR);
  if (got <= 0)
    return std::nullopt;
  const std::string_view digits = text::trim(std::string_view(buffer, static_cast<std::size_t>(got)));
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return value;
}

Result<void> bind_to_device(int fd, std::string_view device) {
  std::string name(device);
  if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.c_str(), static_cast<socklen_t>(name.size())) != 0)
    return std::unexpected(Error::from_errno("setsockopt(SO_BINDTODEVICE)"));
  return {};
}

Result<void> bind_to_address(int fd, const boost::asio::ip::address& address) {
  int rc = 0;
  if (address.is_v4()) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = 0;
    in.sin_addr.s_addr = htonl(address.to_v4().to_uint());
    rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in);
  } else {
    const auto v6 = address.to_v6();
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = 0;
    in6.sin6_flowinfo = 0;
    in6.sin6_scope_id = static_cast<std::uint32_t>(v6.scope_id());
    const auto bytes = v6.to_bytes();
    std::memcpy(in6.sin6_addr.s6_addr, bytes.data(), bytes.size());
    rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&in6), sizeof in6);
  }
  if (rc != 0)
    return std::unexpected(Error::from_errno("bind"));
  return {};
}

} // namespace tov::platform
