#pragma once
// Turning a file-host link into a direct address through an account:
// Real-Debrid "unrestrict/link" (with one token refresh for a device
// sign-in), AllDebrid "v4/link/unlock" with its delayed links polled at the
// service's pace, Premiumize "transfer/directdl".

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "debrid/accounts.hpp"
#include "engine/download/unlock.hpp"

namespace tov::debrid {

// Unlocked, none (the service does not take the host: the address goes
// directly), or the fault. `note` hears the waits for a delayed link.
Task<download::UnlockResult> unlock_link(const LiveAccount& account, const url::Url& address,
                                         download::UnlockLog note, CancelToken cancel);

// The wait before the next look at a delayed link the service says is
// `time_left` seconds away.
std::chrono::seconds delayed_wait(std::int64_t time_left);

// A name a service gave, fit for the file system; none when blank.
std::optional<std::string> service_file_name(std::string_view name);

} // namespace tov::debrid
