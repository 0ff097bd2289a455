#pragma once
// Who is signed in at a service and whether the account is premium, for how
// long: the check behind "Signed in as {user} ({state})".

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "debrid/accounts.hpp"

namespace tov::debrid {

struct AccountInfo {
  std::string user;
  std::optional<std::chrono::seconds> left; // premium time left
  bool premium = false;
  friend bool operator==(const AccountInfo&, const AccountInfo&) = default;
};

using SignIn = std::variant<ApiToken, DeviceSignIn>;

// Checks `sign_in` on a throw-away account with a private copy of `client`
// (its own pacing, its own token): nothing of it outlives the check.
Task<std::expected<AccountInfo, DebridError>>
account_info(Service service, SignIn sign_in, std::shared_ptr<const DebridClient> client, CancelToken cancel);

// "premium, {days} days left", "premium" or "free account: links need premium".
std::string account_status_text(const AccountInfo& info);
// The sentence for a failed check.
std::string account_error_text(Service service, const DebridError& error);

// Whole seconds since 1970 (0 before).
std::uint64_t unix_now();

} // namespace tov::debrid
