#pragma once
// Name resolution for the HTTP client. The client asks its resolver for the
// addresses of every host name it is about to connect to (the server's, or the
// proxy's) and hands the answer to libcurl, so libcurl never looks a name up
// itself: the engine's resolver (the user's DNS choice, host overrides, the
// adapter filter, the preferred address) plugs in here.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "base/cancel.hpp"
#include "base/error.hpp"
#include "base/runtime.hpp"

namespace tov::http {

using Addresses = std::vector<boost::asio::ip::address>;

class Resolver {
public:
  virtual ~Resolver() = default;
  // The addresses of `host` (lower case, never an IP literal) in the order to
  // try them; `port` is the one the client will connect to. Awaited from a task
  // of the runtime; may be called concurrently. A stop of `token` must end it
  // within milliseconds, with any error: the client reports `cancelled` itself.
  virtual Task<Result<Addresses>> resolve(std::string host, std::uint16_t port, CancelToken token) = 0;
};

// The operating system's resolver (getaddrinfo on the blocking pool).
class SystemResolver final : public Resolver {
public:
  Task<Result<Addresses>> resolve(std::string host, std::uint16_t port, CancelToken token) override;
};

} // namespace tov::http
