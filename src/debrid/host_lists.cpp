/*
 * Fetches the names of the file hosts a service takes. Each service gets one GET request with the
 * larger size limit, its answer passes that service's own check, and the result is brought to one
 * shape, a plain list of names. Premiumize's answer holds two parts, which compose_hosts joins
 * into that list. A failure at any step is returned as a DebridError.
 */
#include "debrid/host_lists.hpp"

#include "base/co_try.hpp"
#include "debrid/access_key.hpp"
#include "debrid/request.hpp"

namespace tov::debrid {
namespace {

struct Services {
  std::vector<std::string> directdl;
  AliasTable aliases;
};

} // namespace
} // namespace tov::debrid

template <> struct tov::json::Describe<tov::debrid::Services> {
  using R = tov::debrid::Services;
  static constexpr std::string_view name = "Services";
  static constexpr auto fields = std::tuple{
      json::field("directdl", &R::directdl).or_default(),
      json::field("aliases", &R::aliases).or_default(),
  };
};

namespace tov::debrid {

// The order of directdl is kept and duplicates stay. With directdl "a.com", "b" and the aliases
// "a.com" to "x.com" and "b" to "y.com", the result is "a.com", "x.com", "y.com".
std::vector<std::string> compose_hosts(const std::vector<std::string>& directdl, const AliasTable& aliases) {
  std::vector<std::string> hosts;
  for (const auto& host : directdl) {
    // An entry without a full stop is no domain name, so it is left out itself, but its aliases
    // still count.
    if (host.find('.') != std::string::npos)
      hosts.push_back(host);
    if (auto other = aliases.find(host); other != aliases.end())
      hosts.insert(hosts.end(), other->second.begin(), other->second.end());
  }
  return hosts;
}

// The account is held by reference across the waits, so the caller has to keep it alive until the
// task ends.
Task<std::expected<std::vector<std::string>, DebridError>> fetch_host_list(const LiveAccount& account,
                                                                           CancelToken cancel) {
  const DebridClient& client = *account.client;
  switch (account.spec.service) {
  case Service::real_debrid: {
    http::Request request = get(beneath(client.bases.real_debrid, "hosts/domains"));
    CO_TRY_ASSIGN(Answer answer,
                  co_await send(client, Service::real_debrid, std::move(request), cancel, k_host_list_limit));
    auto hosts = realdebrid_check<std::vector<std::string>>(answer);
    // send has already noted a status of 429; this also catches a slow-down told only by the
    // body's code, such as 5 or 34 under another status.
    if (!hosts)
      note_slow_down(client, Service::real_debrid, hosts.error());
    co_return hosts;
  }
  case Service::all_debrid: {
    http::Request request = get(beneath(client.bases.all_debrid, "v4/hosts/domains"));
    CO_TRY_ASSIGN(Answer answer,
                  co_await send(client, Service::all_debrid, std::move(request), cancel, k_host_list_limit));
    auto data = alldebrid::check_answer<HostListData>(answer);
    if (!data)
      co_return std::unexpected(data.error());
    co_return std::move(data->hosts);
  }
  case Service::premiumize: {
    http::Request request = get(beneath(client.bases.premiumize, "services/list"));
    // Unlike the two lists above, this one is asked for through the account.
    CO_TRY_ASSIGN(Answer answer,
                  co_await send_as(account, std::move(request), false, cancel, k_host_list_limit));
    auto services = premiumize::decode_answer<Services>(answer);
    if (!services)
      co_return std::unexpected(services.error());
    co_return compose_hosts(services->directdl, services->aliases);
  }
  }
  co_return std::vector<std::string>{};
}

} // namespace tov::debrid
