#pragma once
// Every call to a debrid service: the request (the product's user agent, a
// form body, the account's key as a bearer header), its pacing by the
// client's per-service budget and block, and the whole answer read with a cap
// on its size.
//
// Threads: from tasks of the runtime the client's HTTP multi belongs to.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancel.hpp"
#include "base/form_urlencoded.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "base/version.hpp"
#include "debrid/accounts.hpp"
#include "debrid/faults.hpp"
#include "engine/http/http.hpp"

namespace tov::debrid {

inline constexpr std::string_view k_user_agent = version::k_user_agent;
// The most of an answer read: answers are small JSON documents; host lists
// run to some hundreds of KiB.
inline constexpr std::uint64_t k_answer_limit = 4 * 1024 * 1024;
inline constexpr std::uint64_t k_host_list_limit = 16 * 1024 * 1024;
// A service's slow-down is never taken to last longer than this.
inline constexpr std::uint64_t k_longest_retry_after = 3600;

// `path` beneath a base address ending in "/".
url::Url beneath(const url::Url& base, std::string_view path);

http::Request get(url::Url address);
http::Request get(url::Url address, const url::form_urlencoded::Pairs& query);
http::Request post_form(url::Url address, const url::form_urlencoded::Pairs& fields);
void add_bearer(http::Request& request, std::string_view key);

// Retry-After as whole seconds, clamped to an hour; none for an HTTP date or
// anything else that is not a plain count.
std::optional<std::uint64_t> read_retry_after(std::string_view value);

// Sends under the service's pacing and reads the whole answer (any status).
// Fails with TooManyRequests while the service is blocked (nothing sent), and
// with ServiceDown when no answer comes or the body passes `limit`.
Task<std::expected<Answer, DebridError>> send(const DebridClient& client, Service service,
                                              http::Request request, CancelToken cancel,
                                              std::uint64_t limit = k_answer_limit);

// A TooManyRequests blocks the service for its delay (a minute without one).
void note_slow_down(const DebridClient& client, Service service, const DebridError& error);

} // namespace tov::debrid
