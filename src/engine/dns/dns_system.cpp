/*
 * Turns a host name into IP addresses through the operating system. system_lookup packs a resolver
 * and its arguments into a job, hands that to run_blocking and folds the two layers of result into
 * one error type. getaddrinfo_lookup is the default resolver: it blocks its thread, copies the
 * addresses out of the C list and frees the list on return.
 */
#include "engine/dns/dns_system.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tov::dns {

namespace {

struct AddrinfoFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

} // namespace

std::expected<std::vector<IpAddress>, std::string> getaddrinfo_lookup(const std::string& host,
                                                                      std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the system may list the same address once per type, and callers would
  // see duplicates.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* raw = nullptr;
  std::string service = std::to_string(port);
  int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &raw);
  std::unique_ptr<addrinfo, AddrinfoFree> list(raw);
  if (status == EAI_SYSTEM) {
    // errno is copied first because the calls below could overwrite it.
    int code = errno;
    return std::unexpected(fmt::format("{} (os error {})", std::strerror(code), code));
  }
  if (status != 0)
    return std::unexpected(fmt::format("failed to look up address information: {}", ::gai_strerror(status)));

  std::vector<IpAddress> addresses;
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      addresses.emplace_back(boost::asio::ip::address_v4(ntohl(v4->sin_addr.s_addr)));
    } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      boost::asio::ip::address_v6::bytes_type bytes;
      std::memcpy(bytes.data(), v6->sin6_addr.s6_addr, bytes.size());
      addresses.emplace_back(boost::asio::ip::address_v6(bytes, v6->sin6_scope_id));
    }
  }
  return addresses;
}

Task<std::expected<std::vector<IpAddress>, SystemLookupError>>
system_lookup(std::string host, std::uint16_t port, CancelToken token, SystemResolverFn resolver) {
  // The job owns its copies: after a stop it finishes without us.
  auto job = [host = std::move(host), port, resolver = std::move(resolver)] { return resolver(host, port); };
  // Two results are nested here: a failed outer one is reported as cancelled, while the inner one
  // carries the resolver's own error text.
  auto answer = co_await run_blocking(std::move(job), std::move(token));
  if (!answer)
    co_return std::unexpected(SystemLookupError{"the lookup was stopped", true});
  if (!*answer)
    co_return std::unexpected(SystemLookupError{std::move(*answer).error(), false});
  co_return std::move(**answer);
}

} // namespace tov::dns
