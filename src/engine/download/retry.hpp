#pragma once
// Private to engine/download: only its own files include this header.
// How long a connection worker, an FTP transfer or a job waits before it
// tries again: the server's own Retry-After when it is throttling, or the
// wait a debrid service asked for when it refused too many requests (at most
// five minutes either way), otherwise a wait that doubles from the settings' base with
// each attempt (at most 30 seconds).

#include <chrono>
#include <cstdint>
#include <optional>

#include "engine/core/engine_error.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::download {

inline constexpr std::chrono::seconds k_longest_requested_wait{300};
inline constexpr std::chrono::seconds k_longest_backoff{30};

// The wait before the next try after attempt `attempt` failed with `error`;
// none means at once. Attempts 0 and 1 retry at once unless the server asked
// for a wait; attempt n >= 2 waits base x 2^min(n - 2, 10).
std::optional<std::chrono::nanoseconds> retry_delay(const EngineSettings& settings, std::uint32_t attempt,
                                                    const EngineError& error);

} // namespace tov::download
