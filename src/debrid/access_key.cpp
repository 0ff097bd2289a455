#include "debrid/access_key.hpp"

#include <algorithm>

#include "base/co_try.hpp"
#include "debrid/request.hpp"

namespace tov::debrid {
namespace {

constexpr std::string_view k_device_grant = "http://oauth.net/grant_type/device/1.0";

std::optional<std::string> fresh_token(TokenSlot& slot) {
  std::lock_guard hold(slot.lock);
  if (slot.cached && SteadyClock::now() < slot.cached->second)
    return slot.cached->first;
  return std::nullopt;
}

} // namespace

std::chrono::seconds token_life(std::uint64_t expires_in) {
  std::uint64_t life = expires_in < 300 ? 0 : expires_in - 300;
  return std::chrono::seconds(std::max<std::uint64_t>(life, 60));
}

Task<std::expected<Token, DebridError>> device_token(const DebridClient& client, std::string client_id,
                                                     std::string client_secret, std::string code,
                                                     CancelToken cancel) {
  http::Request request = post_form(beneath(client.bases.real_debrid_oauth, "token"),
                                    {{"client_id", std::move(client_id)},
                                     {"client_secret", std::move(client_secret)},
                                     {"code", std::move(code)},
                                     {"grant_type", std::string(k_device_grant)}});
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::real_debrid, std::move(request), cancel));
  auto token = realdebrid_check<Token>(answer);
  if (!token)
    note_slow_down(client, Service::real_debrid, token.error());
  co_return token;
}

Task<std::expected<std::string, DebridError>> access_key(const LiveAccount& account, bool force,
                                                         CancelToken cancel) {
  if (const auto* token = std::get_if<ApiToken>(&account.spec.sign_in))
    co_return token->token;
  const auto& device = std::get<DeviceSignIn>(account.spec.sign_in);
  TokenSlot& slot = *account.token;
  auto permit = co_await slot.gate.acquire(cancel);
  if (!permit)
    co_return std::unexpected(fault(download::ServiceFault::Kind::other, "cancelled"));
  if (!force)
    if (auto kept = fresh_token(slot))
      co_return std::move(*kept);
  CO_TRY_ASSIGN(Token token, co_await device_token(*account.client, device.client_id, device.client_secret,
                                                   device.refresh_token, cancel));
  std::lock_guard hold(slot.lock);
  slot.cached = std::pair{token.access_token, SteadyClock::now() + token_life(token.expires_in)};
  co_return std::move(token.access_token);
}

Task<std::expected<Answer, DebridError>> send_as(const LiveAccount& account, http::Request request,
                                                 bool force, CancelToken cancel, std::uint64_t limit) {
  CO_TRY_ASSIGN(std::string key, co_await access_key(account, force, cancel));
  add_bearer(request, key);
  co_return co_await send(*account.client, account.spec.service, std::move(request), cancel, limit);
}

} // namespace tov::debrid
