#pragma once
// The running program's debrid accounts: the table made from the enabled
// stored accounts (renewed whenever they or the network settings of the
// program's own requests change, then each account's file-host list fetched
// in the background), the routing of a new download's address to the
// account that serves its host, and a finished sign-in kept among the
// stored accounts, its secret going to the sign-in store with the settings.
//
// Threads: the application object's owner; the host-list fetch runs on the
// engine's runtime and only fills the table's host part.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/debrid/debrid_client.hpp"
#include "app/secrets/account_specs.hpp"
#include "app/settings/settings.hpp"
#include "base/cancel.hpp"
#include "base/url.hpp"
#include "debrid/accounts.hpp"
#include "debrid/sign_in.hpp"
#include "debrid/sign_in_worker.hpp"
#include "debrid/torrents.hpp"
#include "engine/dns/dns.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/net/net.hpp"
#include "engine/net/proxy.hpp"

namespace tov::app {

struct App;

// What the table was last made from: the accounts' hash and the network
// settings the services are asked with.
struct DebridApplied {
  std::uint64_t accounts = 0;
  proxy::ProxyChoice proxy;
  dns::DnsChoice dns;
  net::AdapterBinding adapter;
  std::vector<std::vector<std::uint8_t>> roots;
  friend bool operator==(const DebridApplied&, const DebridApplied&) = default;
};

struct DebridApplyOrder;

// Where the services are and how they are reached.
using DebridServices = debrid::AppServices;

struct DebridSide {
  debrid::AccountTable table = debrid::new_account_table();
  // None: debrid::app_services(), the services' own addresses over the
  // network settings of the program's own requests. NOTE: a seam: tests put
  // local fakes here.
  std::optional<DebridServices> services;
  std::optional<DebridApplied> applied;
  std::shared_ptr<DebridApplyOrder> order;
  // Stops the host-list fetches when the object ends.
  CancelToken cancel;
  // The running cloud transfers by download id.
  std::unordered_map<std::uint64_t, std::shared_ptr<debrid::TransferShared>> transfers;
  ~DebridSide() { cancel.stop(); }
};

DebridSide& debrid_side(App& app);

using secrets::enabled_account_specs;

// A hash of the enabled accounts (id, service, sign-in).
std::uint64_t accounts_hash(const settings::Settings& settings);

// The logic step's part: on a change makes a client and replaces the
// table's accounts (also with none), then fetches the host lists; a client
// that cannot be made leaves the accounts as they were. True when applied.
bool apply_debrid_accounts(App& app);

// What the windows and the address intake route by.
debrid::RoutingView routing_view(App& app);

// The unlocker a new download's settings get: none when it goes directly.
std::shared_ptr<download::AccountUnlocker> unlocker_for_download(App& app, const url::Url& address,
                                                                 bool direct);

// Where the accounts reach the services now: debrid_side's services, else
// debrid::app_services().
DebridServices debrid_services(App& app);

// What an account window's sign-in runs with: its client made by
// debrid::app_client over debrid_services, on the sign-in's own runtime.
debrid::SignInJob sign_in_job(App& app, debrid::Service service, std::shared_ptr<debrid::SignInShared> shared,
                              debrid::Repaint repaint);

// Keeps a finished sign-in: the stored account with `id` is updated (its
// user, state and sign-in), or a new enabled one is added. Its secret is
// plain only in memory; the settings write it in its stored form. The id.
std::uint64_t keep_signed_in(App& app, debrid::Service service, const debrid::SignedIn& signed_in,
                             std::optional<std::uint64_t> id = std::nullopt);

} // namespace tov::app
