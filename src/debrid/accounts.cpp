#include "debrid/accounts.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "debrid/host_lists.hpp"
#include "debrid/service_table.hpp"
#include "debrid/unlock.hpp"
#include "engine/download/job_client.hpp"
#include "i18n/placeholder.hpp"

namespace tov::debrid {
namespace {

// Lower case, no leading "www.", no trailing dots. NOTE: the "www." goes
// before the dots: an entry of just "www." must come out empty (and never
// match) rather than as "www", which would match the host "www".
std::string normalised_host(std::string_view host) {
  std::string out = text::ascii_lower(host);
  if (out.size() > 3 && out.starts_with("www."))
    out.erase(0, 4);
  while (!out.empty() && out.back() == '.')
    out.pop_back();
  return out;
}

bool covers(std::string_view entry, std::string_view host) {
  std::string wanted = normalised_host(text::trim(entry));
  if (wanted.empty())
    return false;
  if (host == wanted)
    return true;
  return host.size() > wanted.size() && host.ends_with(wanted) &&
         host[host.size() - wanted.size() - 1] == '.';
}

bool same_account(const LiveAccount& live, const AccountSpec& spec,
                  const std::shared_ptr<const DebridClient>& client) {
  return live.spec.id == spec.id && live.spec.sign_in == spec.sign_in && live.client == client;
}

class HttpCalls final : public ServiceCalls {
public:
  Task<std::expected<std::vector<std::string>, HostListFault>> host_list(const LiveAccount& account,
                                                                         CancelToken token) const override {
    co_return co_await fetch_host_list(account, std::move(token));
  }
  Task<download::UnlockResult> unlock(const LiveAccount& account, url::Url address, download::UnlockLog log,
                                      CancelToken token) const override {
    co_return co_await unlock_link(account, address, std::move(log), std::move(token));
  }
};

class Unlocker final : public download::AccountUnlocker {
public:
  explicit Unlocker(std::shared_ptr<const LiveAccount> account) : account_(std::move(account)) {}
  std::string service_name() const override { return std::string(display_name(account_->spec.service)); }
  Task<download::UnlockResult> unlock(url::Url address, download::UnlockLog log,
                                      CancelToken cancel) override {
    // The account (and its client) stays alive for the whole unlock.
    auto account = account_;
    co_return co_await account->client->calls->unlock(*account, std::move(address), std::move(log),
                                                      std::move(cancel));
  }

private:
  std::shared_ptr<const LiveAccount> account_;
};

} // namespace

std::string_view display_name(Service service) {
  switch (service) {
  case Service::real_debrid:
    return "Real-Debrid";
  case Service::all_debrid:
    return "AllDebrid";
  case Service::premiumize:
    return "Premiumize";
  }
  return "Real-Debrid";
}

std::shared_ptr<const ServiceCalls> built_in_calls() {
  static const auto calls = std::make_shared<const HttpCalls>();
  return calls;
}

std::expected<std::shared_ptr<const DebridClient>, std::string>
http_client(const download::EngineSettings& settings, const ApiBases& bases,
            std::shared_ptr<const ServiceCalls> calls) {
  download::EngineSettings own = settings;
  add_service_roots(own);
  auto http = download::job_client(own, bases.real_debrid, std::make_shared<server::RedirectSet>(),
                                   server::new_server_cell());
  if (!http)
    return std::unexpected(http.error().message());
  return std::make_shared<const DebridClient>(DebridClient{bases, std::move(*http), std::move(calls)});
}

AccountTable new_account_table() {
  return AccountTable{std::make_shared<AccountList>(), std::make_shared<HostLists>()};
}

void set_accounts(const AccountTable& table, std::vector<AccountSpec> specs,
                  const std::shared_ptr<const DebridClient>& client) {
  std::unique_lock accounts(table.accounts->lock);
  std::vector<std::shared_ptr<const LiveAccount>> next;
  for (auto& spec : specs) {
    std::shared_ptr<const LiveAccount> kept;
    for (const auto& live : table.accounts->accounts)
      if (same_account(*live, spec, client)) {
        kept = live;
        break;
      }
    next.push_back(kept ? kept : std::make_shared<const LiveAccount>(LiveAccount{std::move(spec), client}));
  }
  {
    std::unique_lock hosts(table.hosts->lock);
    std::erase_if(table.hosts->hosts, [&](const auto& entry) {
      return std::none_of(next.begin(), next.end(),
                          [&](const auto& live) { return live->spec.id == entry.first; });
    });
  }
  table.accounts->accounts = std::move(next);
}

std::optional<std::pair<std::uint64_t, Service>> service_for_url(const AccountTable& table,
                                                                 const url::Url& address) {
  if (address.scheme() != "http" && address.scheme() != "https")
    return std::nullopt;
  auto host_text = address.host_str();
  if (!host_text || host_text->empty())
    return std::nullopt;
  std::string host = normalised_host(*host_text);
  std::shared_lock accounts(table.accounts->lock);
  std::shared_lock hosts(table.hosts->lock);
  if (table.hosts->hosts.empty())
    return std::nullopt;
  for (const auto& live : table.accounts->accounts) {
    auto list = table.hosts->hosts.find(live->spec.id);
    if (list == table.hosts->hosts.end())
      continue;
    for (const auto& entry : list->second)
      if (covers(entry, host))
        return std::pair{live->spec.id, live->spec.service};
  }
  return std::nullopt;
}

std::shared_ptr<download::AccountUnlocker> unlocker_for(const AccountTable& table, const url::Url& address) {
  auto routed = service_for_url(table, address);
  if (!routed)
    return nullptr;
  return unlocker_of(find_account(table, routed->first));
}

std::shared_ptr<download::AccountUnlocker> unlocker_of(std::shared_ptr<const LiveAccount> account) {
  if (!account)
    return nullptr;
  return std::make_shared<Unlocker>(std::move(account));
}

std::optional<std::pair<std::uint64_t, Service>> first_account(const AccountTable& table) {
  std::shared_lock accounts(table.accounts->lock);
  if (table.accounts->accounts.empty())
    return std::nullopt;
  const auto& first = *table.accounts->accounts.front();
  return std::pair{first.spec.id, first.spec.service};
}

std::shared_ptr<const LiveAccount> find_account(const AccountTable& table, std::uint64_t id) {
  std::shared_lock accounts(table.accounts->lock);
  for (const auto& live : table.accounts->accounts)
    if (live->spec.id == id)
      return live;
  return nullptr;
}

std::optional<std::string_view> service_name_for(const RoutingView& view, const url::Url& address) {
  if (!view.debrid_on)
    return std::nullopt;
  auto routed = service_for_url(view.table, address);
  if (!routed)
    return std::nullopt;
  return display_name(routed->second);
}

std::optional<std::string> service_label(const RoutingView& view, const url::Url& address) {
  if (!view.debrid_on)
    return std::nullopt;
  auto routed = service_for_url(view.table, address);
  if (!routed)
    return std::nullopt;
  std::string name(display_name(routed->second));
  auto label = std::find_if(view.labels.begin(), view.labels.end(),
                            [&](const auto& pair) { return pair.first == routed->first; });
  if (label == view.labels.end() || label->second.empty())
    return name;
  return name + " (" + i18n::isolate_bidi(i18n::left_to_right_isolate, label->second) + ")";
}

std::shared_ptr<download::AccountUnlocker> unlocker_unless_direct(const RoutingView& view,
                                                                  const url::Url& address, bool direct) {
  if (direct || !view.debrid_on)
    return nullptr;
  return unlocker_for(view.table, address);
}

std::string host_list_fault_text(const HostListFault& fault) {
  if (std::holds_alternative<HostUnsupported>(fault))
    return "unsupported";
  return download::service_fault_text(std::get<download::ServiceFault>(fault));
}

Task<std::expected<void, HostListFailure>> supported_hosts(AccountTable table, CancelToken token) {
  std::vector<std::shared_ptr<const LiveAccount>> accounts;
  {
    std::shared_lock lock(table.accounts->lock);
    accounts = table.accounts->accounts;
  }
  std::optional<HostListFailure> first_failure;
  for (const auto& account : accounts) {
    auto listed = co_await account->client->calls->host_list(*account, token);
    if (!listed) {
      if (!first_failure)
        first_failure = HostListFailure{account->spec.service, std::move(listed.error())};
      continue;
    }
    std::unique_lock lock(table.hosts->lock);
    table.hosts->hosts[account->spec.id] = std::move(*listed);
  }
  if (first_failure)
    co_return std::unexpected(std::move(*first_failure));
  co_return std::expected<void, HostListFailure>{};
}

} // namespace tov::debrid
