#include "debrid/account_status.hpp"

#include <nlohmann/json.hpp>

#include "base/co_try.hpp"
#include "base/json_value.hpp"
#include "debrid/access_key.hpp"
#include "debrid/fault_text.hpp"
#include "debrid/request.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::debrid {
namespace {

struct RdUser {
  std::string username;
  std::string type;
  std::int64_t premium = 0;
};
struct AdUser {
  std::string username;
  bool isPremium = false;
  std::int64_t premiumUntil = 0;
};
struct AdUserData {
  AdUser user;
};
struct PmAccount {
  nlohmann::ordered_json customer_id;
  std::optional<std::int64_t> premium_until;
};

} // namespace
} // namespace tov::debrid

template <> struct tov::json::Describe<tov::debrid::RdUser> {
  using R = tov::debrid::RdUser;
  static constexpr std::string_view name = "User";
  static constexpr auto fields = std::tuple{
      json::field("username", &R::username),
      json::field("type", &R::type),
      json::field("premium", &R::premium).or_default(),
  };
};
template <> struct tov::json::Describe<tov::debrid::AdUser> {
  using R = tov::debrid::AdUser;
  static constexpr std::string_view name = "User";
  static constexpr auto fields = std::tuple{
      json::field("username", &R::username),
      json::field("isPremium", &R::isPremium).or_default(),
      json::field("premiumUntil", &R::premiumUntil).or_default(),
  };
};
template <> struct tov::json::Describe<tov::debrid::AdUserData> {
  using R = tov::debrid::AdUserData;
  static constexpr std::string_view name = "UserData";
  static constexpr auto fields = std::tuple{json::field("user", &R::user)};
};
template <> struct tov::json::Describe<tov::debrid::PmAccount> {
  using R = tov::debrid::PmAccount;
  static constexpr std::string_view name = "Account";
  static constexpr auto fields = std::tuple{
      json::field("customer_id", &R::customer_id).or_default(),
      json::field("premium_until", &R::premium_until),
  };
};

namespace tov::debrid {
namespace {

using Kind = download::ServiceFault::Kind;

std::optional<std::chrono::seconds> left_until(std::int64_t until) {
  auto now = static_cast<std::int64_t>(unix_now());
  if (until > now)
    return std::chrono::seconds(until - now);
  return std::nullopt;
}

Task<std::expected<AccountInfo, DebridError>> real_debrid_user(const LiveAccount& account,
                                                               CancelToken cancel) {
  std::expected<RdUser, DebridError> user = std::unexpected(fault(Kind::other, "cancelled"));
  for (bool force : {false, true}) {
    http::Request request = get(beneath(account.client->bases.real_debrid, "user"));
    CO_TRY_ASSIGN(Answer answer, co_await send_as(account, std::move(request), force, cancel));
    user = realdebrid_check<RdUser>(answer);
    if (!user)
      note_slow_down(*account.client, Service::real_debrid, user.error());
    if (user || !is_fault(user.error(), Kind::sign_in) ||
        !std::holds_alternative<DeviceSignIn>(account.spec.sign_in))
      break;
  }
  if (!user)
    co_return std::unexpected(user.error());
  AccountInfo info{user->username, std::nullopt, user->type == "premium" && user->premium > 0};
  if (user->premium > 0)
    info.left = std::chrono::seconds(user->premium);
  co_return info;
}

Task<std::expected<AccountInfo, DebridError>> all_debrid_user(const LiveAccount& account,
                                                              CancelToken cancel) {
  http::Request request = get(beneath(account.client->bases.all_debrid, "v4/user"));
  CO_TRY_ASSIGN(Answer answer, co_await send_as(account, std::move(request), false, cancel));
  auto data = alldebrid::check_answer<AdUserData>(answer);
  if (!data)
    co_return std::unexpected(data.error());
  AccountInfo info{data->user.username, std::nullopt, data->user.isPremium};
  if (info.premium)
    info.left = left_until(data->user.premiumUntil);
  co_return info;
}

Task<std::expected<AccountInfo, DebridError>> premiumize_user(const LiveAccount& account,
                                                              CancelToken cancel) {
  http::Request request = get(beneath(account.client->bases.premiumize, "account/info"));
  CO_TRY_ASSIGN(Answer answer, co_await send_as(account, std::move(request), false, cancel));
  auto data = premiumize::decode_answer<PmAccount>(answer);
  if (!data)
    co_return std::unexpected(data.error());
  AccountInfo info;
  if (data->customer_id.is_string())
    info.user = data->customer_id.get<std::string>();
  else if (data->customer_id.is_number())
    info.user = data->customer_id.dump();
  if (data->premium_until)
    info.left = left_until(*data->premium_until);
  info.premium = info.left.has_value();
  co_return info;
}

} // namespace

Task<std::expected<AccountInfo, DebridError>> account_info(Service service, SignIn sign_in,
                                                           std::shared_ptr<const DebridClient> client,
                                                           CancelToken cancel) {
  auto copy = std::make_shared<const DebridClient>(DebridClient{client->bases, client->http, client->calls});
  LiveAccount account{AccountSpec{0, service, std::move(sign_in)}, copy};
  switch (service) {
  case Service::real_debrid:
    co_return co_await real_debrid_user(account, std::move(cancel));
  case Service::all_debrid:
    co_return co_await all_debrid_user(account, std::move(cancel));
  case Service::premiumize:
    co_return co_await premiumize_user(account, std::move(cancel));
  }
  co_return std::unexpected(fault(Kind::service_down));
}

std::string account_status_text(const AccountInfo& info) {
  if (!info.premium)
    return std::string(i18n::tr("free account: links need premium"));
  if (!info.left)
    return std::string(i18n::tr("premium"));
  std::string days = std::to_string(info.left->count() / 86400);
  return i18n::format_named(i18n::tr("premium, {days} days left"), {{"days", days}});
}

std::string account_error_text(Service service, const DebridError& error) {
  return error_sentence(display_name(service), error);
}

std::uint64_t unix_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::floor<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

} // namespace tov::debrid
