#pragma once
// The seam through which a signed-in debrid account unlocks an address
// before the engine asks it: the debrid layer supplies an AccountUnlocker in
// the job's settings; the engine only asks it and uses the link it gives.
//
// Threads: `unlock` is awaited from a task of the runtime; the log callable
// may be called from any thread of it, once per text.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/core/engine_error.hpp"

namespace tov::download {

// A direct address a service gave for a link of one of its file hosts.
struct UnlockedLink {
  std::optional<std::uint64_t> size;
  url::Url address;
  std::optional<std::string> name;               // the file's name at the service
  std::optional<std::uint32_t> connection_limit; // connections the service allows
};

// Texts the unlocker wants shown; the caller decides where they go.
using UnlockLog = std::function<void(std::string)>;

// None: the address is no link of the account's services.
using UnlockResult = std::expected<std::optional<UnlockedLink>, ServiceFault>;

class AccountUnlocker {
public:
  virtual ~AccountUnlocker() = default;
  // The service's display name, for log lines and refusals.
  virtual std::string service_name() const = 0;
  virtual Task<UnlockResult> unlock(url::Url address, UnlockLog log, CancelToken cancel) = 0;
};

} // namespace tov::download
