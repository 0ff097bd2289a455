#pragma once
// The key a request for a signed-in account carries: the stored token, or
// for a Real-Debrid device sign-in a short-lived access token fetched with
// the refresh token and kept until shortly before it expires.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <string>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "debrid/accounts.hpp"
#include "debrid/request.hpp"

namespace tov::debrid {

// The answer of the OAuth "token" path.
struct Token {
  std::string access_token;
  std::uint64_t expires_in = 0;
  std::string refresh_token;
};

// The OAuth token exchange: `code` is a device code at sign-in, a refresh
// token later.
Task<std::expected<Token, DebridError>> device_token(const DebridClient& client, std::string client_id,
                                                     std::string client_secret, std::string code,
                                                     CancelToken cancel);

// How long a fetched token is used: its lifetime less five minutes, at least
// one minute.
std::chrono::seconds token_life(std::uint64_t expires_in);

// `force` skips the cached token. Two callers at once make one exchange.
Task<std::expected<std::string, DebridError>> access_key(const LiveAccount& account, bool force,
                                                         CancelToken cancel);

// Sends `request` for the account, with its key as the bearer.
Task<std::expected<Answer, DebridError>> send_as(const LiveAccount& account, http::Request request,
                                                 bool force, CancelToken cancel,
                                                 std::uint64_t limit = k_answer_limit);

} // namespace tov::debrid

template <> struct tov::json::Describe<tov::debrid::Token> {
  static constexpr std::string_view name = "Token";
  static constexpr auto fields = std::tuple{
      json::field("access_token", &tov::debrid::Token::access_token),
      json::field("expires_in", &tov::debrid::Token::expires_in),
      json::field("refresh_token", &tov::debrid::Token::refresh_token),
  };
};
