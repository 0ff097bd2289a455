#pragma once
// Private to engine/http: only its own files include this header.
// Redirects are followed by the client's own code, one hop at a time, so
// that every hop passes the rules of the client that follows it: the rule
// decides whether to follow, to stop and hand the redirect answer back, or to
// fail; the hop itself changes the method where the status says so and drops
// credentials when the request leaves its origin.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/url.hpp"
#include "engine/core/adapter_error.hpp"
#include "engine/http/headers.hpp"

namespace tov::http {

struct RedirectAttempt {
  const url::Url& next;                  // where the answer points
  const std::vector<url::Url>& previous; // every address asked so far, the first-asked first
  int status;                            // the redirecting answer's status
};

// `too_many`: the hop limit is reached; `error`: this redirect is refused.
enum class RedirectVerdict { follow, stop, error, too_many };

struct RedirectAction {
  RedirectVerdict verdict = RedirectVerdict::follow;
  std::string error;                        // the reason, for `error`
  std::optional<net::AdapterError> adapter; // for `error`: the adapter's refusal it is

  static RedirectAction follow() { return {}; }
  static RedirectAction stop() { return {RedirectVerdict::stop, {}, {}}; }
  static RedirectAction fail(std::string reason) { return {RedirectVerdict::error, std::move(reason), {}}; }
  // The chosen network adapter cannot go where the redirect points.
  static RedirectAction refuse(net::AdapterError refusal);
  // The hop limit's refusal, with "too many redirects".
  static RedirectAction too_many();
  friend bool operator==(const RedirectAction&, const RedirectAction&) = default;
};

using RedirectRule = std::function<RedirectAction(const RedirectAttempt&)>;

// Follows until more than `limit` addresses precede the next one, then
// gives too_many().
RedirectAction limited(const RedirectAttempt& attempt, std::size_t limit);
RedirectRule limited_rule(std::size_t limit);

// 301, 302, 303, 307 and 308: the answers the client follows.
bool is_redirect_status(int status);

// The effective port: the explicit one, else the scheme's default.
std::optional<std::uint16_t> effective_port(const url::Url& address);

// Whether credentials may go from `from` to `to`: same host, same effective
// port, and no step down from https.
bool keeps_credentials(const url::Url& from, const url::Url& to);

// Cookie, Authorization and Proxy-Authorization: what leaves with the origin.
void remove_credentials(HeaderMap& headers);

struct HopRequest {
  std::string method;
  HeaderMap headers;
  bool keep_body = true;
};

// The method, headers and body of the request that follows a redirect of
// `status` from `from` to `to`: 303 turns anything but HEAD into GET, 301 and
// 302 turn POST into GET (both without the body and its headers), 307 and 308
// keep both; credentials go only where `keeps_credentials` allows.
HopRequest next_hop(std::string_view method, const HeaderMap& headers, int status, const url::Url& from,
                    const url::Url& to);

} // namespace tov::http
