/*
 * Keeps the debrid account table in step with the stored settings. apply_debrid_accounts compares
 * the current inputs with those last applied and, on a difference, detaches apply_accounts onto
 * the engine's runtime, where the client is made, the accounts are replaced and the host lists are
 * fetched. Sign-ins come back through keep_signed_in, which edits the stored accounts; the changed
 * hash then leads the next apply to renew the table.
 */
#include "app/core/debrid/debrid_accounts.hpp"

#include <algorithm>
#include <functional>
#include <mutex>

#include "app/core/app/app.hpp"
#include "base/log.hpp"
#include "debrid/accounts.hpp"
#include "debrid/fault_text.hpp"

namespace tov::app {

// Shared by the owner thread and the detached tasks, so it is held by shared_ptr. The mutex guards
// asked, the number of the latest apply.
struct DebridApplyOrder {
  std::mutex mutex;
  std::uint64_t asked = 0;
};

namespace {

settings::DebridService stored_service(debrid::Service service) {
  switch (service) {
  case debrid::Service::real_debrid:
    return settings::DebridService::real_debrid;
  case debrid::Service::all_debrid:
    return settings::DebridService::all_debrid;
  case debrid::Service::premiumize:
    return settings::DebridService::premiumize;
  }
  return settings::DebridService::real_debrid;
}

// Makes the client and puts the accounts in place on the engine's runtime
// (the client belongs to its HTTP multi), then fetches the host lists. Of
// two applies, only the latest one asked replaces the accounts.
Task<void> apply_accounts(std::shared_ptr<DebridApplyOrder> order, std::uint64_t turn,
                          debrid::AccountTable table, std::vector<debrid::AccountSpec> specs,
                          download::EngineContextRef engine, DebridServices services, CancelToken cancel) {
  auto client = debrid::app_client(std::move(engine), services);
  if (!client) {
    log::logger("tolvane::app")->warn("debrid accounts: {}", client.error());
    co_return;
  }
  // Read now, because specs is moved from below.
  const bool any = !specs.empty();
  {
    // Held across both the check and the replacement, so a newer apply can't be numbered between
    // them. If turns 1 and 2 overlap and 2 finishes first, 1 finds asked at 2 and leaves. The lock
    // is released before the co_await.
    std::lock_guard hold(order->mutex);
    if (order->asked != turn)
      co_return;
    debrid::set_accounts(table, std::move(specs), *client);
  }
  // An empty list still had to replace the old accounts, but there are no hosts to ask for.
  if (!any)
    co_return;
  auto listed = co_await debrid::supported_hosts(table, cancel);
  // A failed fetch is only logged; the accounts set above stay in place.
  if (!listed)
    log::logger("tolvane::app")
        ->warn("debrid host lists: {} didn't say which file hosts it takes ({})",
               debrid::display_name(listed.error().service),
               debrid::host_list_fault_text(listed.error().why));
}

} // namespace

// Created on first use, so callers needn't check app.debrid for null.
DebridSide& debrid_side(App& app) {
  if (!app.debrid)
    app.debrid = std::make_shared<DebridSide>();
  return *app.debrid;
}

std::uint64_t accounts_hash(const settings::Settings& settings) {
  std::string key;
  for (const auto& account : settings.debrid_accounts) {
    if (!account.enabled)
      continue;
    // The separators keep fields apart: without them id 1 with service 12 and id 11 with service 2
    // would both begin "112". User and state are left out, so changing them alone doesn't renew
    // the table.
    key += std::to_string(account.id);
    key += '\x1f';
    key += std::to_string(static_cast<int>(account.service));
    key += '\x1f';
    key += account.secret;
    key += '\x1e';
  }
  return std::hash<std::string>{}(key);
}

bool apply_debrid_accounts(App& app) {
  if (!app.engine)
    return false;
  DebridSide& side = debrid_side(app);
  DebridServices services = debrid_services(app);
  const download::EngineSettings& net = services.net;
  DebridApplied now{accounts_hash(app.settings), net.proxy, net.dns, net.adapter, net.extra_roots};
  if (side.applied == now)
    return false;
  // Recorded when asked, so later passes with the same inputs stop above while the task is still
  // running.
  side.applied = now;
  if (!side.order)
    side.order = std::make_shared<DebridApplyOrder>();
  auto order = side.order;
  std::uint64_t turn = 0;
  {
    std::lock_guard hold(order->mutex);
    // Numbered on the owner thread before detaching, so turns follow the order of the asks,
    // whatever order the tasks run in.
    turn = ++order->asked;
  }
  app.engine->runtime().detach(apply_accounts(order, turn, side.table, enabled_account_specs(app.settings),
                                              app.engine, std::move(services), side.cancel));
  return true;
}

debrid::RoutingView routing_view(App& app) {
  debrid::RoutingView view{debrid_side(app).table, {}, app.settings.debrid_on};
  // Labels cover disabled accounts too.
  for (const auto& account : app.settings.debrid_accounts)
    view.labels.emplace_back(account.id, account.user);
  return view;
}

std::shared_ptr<download::AccountUnlocker> unlocker_for_download(App& app, const url::Url& address,
                                                                 bool direct) {
  return debrid::unlocker_unless_direct(routing_view(app), address, direct);
}

DebridServices debrid_services(App& app) {
  const DebridSide& side = debrid_side(app);
  return side.services ? *side.services : debrid::app_services();
}

debrid::SignInJob sign_in_job(App& app, debrid::Service service, std::shared_ptr<debrid::SignInShared> shared,
                              debrid::Repaint repaint) {
  // The services are captured by value, so the sign-in can make its client later without touching
  // app.
  debrid::MakeClient make = [services = debrid_services(app)](download::EngineContextRef context) {
    return debrid::app_client(std::move(context), services);
  };
  return debrid::SignInJob{std::move(shared), service, std::move(make), std::move(repaint)};
}

std::uint64_t keep_signed_in(App& app, debrid::Service service, const debrid::SignedIn& signed_in,
                             std::optional<std::uint64_t> id) {
  auto& accounts = app.settings.debrid_accounts;
  // No id and an id that is no longer stored both end at accounts.end(), and so add a new account.
  auto found = id ? std::ranges::find(accounts, *id, &settings::DebridAccount::id) : accounts.end();
  if (found == accounts.end()) {
    std::uint64_t next = 1;
    // One above the highest id: 2 and 5 give 6, and an empty list gives 1.
    for (const auto& account : accounts)
      next = std::max(next, account.id + 1);
    accounts.push_back(settings::DebridAccount{next, stored_service(service), true, {}, {}, {}});
    // push_back may reallocate and invalidate found, so it is taken again.
    found = accounts.end() - 1;
  }
  // Shared by both cases. An updated account keeps its id and its enabled flag.
  found->service = stored_service(service);
  found->user = signed_in.user;
  found->state = signed_in.state;
  found->secret = signed_in.credential;
  app.list_dirty = true;
  return found->id;
}

} // namespace tov::app
