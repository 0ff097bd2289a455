/*
 * Looks host names up with getaddrinfo on a blocking thread and hands the addresses to the
 * awaiting task. The lookup converts the system's list to Asio addresses in the order received.
 * Failures of the lookup and of the job that runs it both come back as an Error.
 */
#include "engine/http/http_resolver.hpp"

#include <memory>
#include <string>

#include <netdb.h>
#include <sys/socket.h>

namespace tov::http {
namespace {

Result<Addresses> system_lookup(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo would list each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (code != 0) {
    // Only for this code does errno hold the reason; the others have their text in gai_strerror.
    if (code == EAI_SYSTEM)
      return std::unexpected(Error::from_errno("getaddrinfo"));
    return std::unexpected(Error(gai_strerror(code)));
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
  Addresses addresses;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    boost::asio::ip::address address;
    if (entry->ai_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      boost::asio::ip::address_v4::bytes_type bytes;
      std::memcpy(bytes.data(), &in->sin_addr, bytes.size());
      address = boost::asio::ip::address_v4(bytes);
    } else if (entry->ai_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      boost::asio::ip::address_v6::bytes_type bytes;
      std::memcpy(bytes.data(), &in6->sin6_addr, bytes.size());
      // The scope id names the interface; a link-local address (fe80::/10) cannot be connected to
      // without it.
      address = boost::asio::ip::address_v6(bytes, in6->sin6_scope_id);
    } else {
      continue;
    }
    // Keeps the first occurrence, so the order of preference survives: A, B, A gives A, B.
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
      addresses.push_back(address);
  }
  return addresses;
}

} // namespace

Task<Result<Addresses>> SystemResolver::resolve(std::string host, std::uint16_t port, CancelToken token) {
  auto job = [host = std::move(host), port] { return system_lookup(host, port); };
  auto answer = co_await run_blocking(std::move(job), std::move(token));
  // The outer result tells whether the job ran to its end; the inner one, returned below, is the
  // lookup's own.
  if (!answer)
    co_return std::unexpected(Error(answer.error().message()));
  co_return std::move(*answer);
}

} // namespace tov::http
