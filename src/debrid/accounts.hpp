#pragma once
// The debrid accounts usable in one process: the account list with the HTTP
// client the services are asked through, the file hosts each account's
// service takes, the routing of an address to the account that serves it,
// and the unlocker the download engine asks for such an address.
//
// Threads: any. The account list is under a read-write lock, the host lists
// under their own; an operation that holds both takes the accounts lock first.
// No lock is held across a wait for the network.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/semaphore.hpp"
#include "base/url.hpp"
#include "base/wait.hpp"
#include "debrid/faults.hpp"
#include "debrid/pacing.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/unlock.hpp"
#include "engine/http/http.hpp"

namespace tov::debrid {

enum class Service : std::uint8_t { real_debrid, all_debrid, premiumize };

// "Real-Debrid", "AllDebrid" or "Premiumize".
std::string_view display_name(Service service);

struct ApiToken {
  std::string token;
  friend bool operator==(const ApiToken&, const ApiToken&) = default;
};
// A device sign-in (OAuth client and its refresh token).
struct DeviceSignIn {
  std::string client_id;
  std::string client_secret;
  std::string refresh_token;
  friend bool operator==(const DeviceSignIn&, const DeviceSignIn&) = default;
};

// One enabled account with its readable sign-in.
struct AccountSpec {
  std::uint64_t id = 0;
  Service service = Service::real_debrid;
  std::variant<ApiToken, DeviceSignIn> sign_in;
};

// The services' API base addresses, each ending in "/".
struct ApiBases {
  url::Url real_debrid;
  url::Url real_debrid_oauth;
  url::Url all_debrid;
  url::Url premiumize;
};

// Parsed once per process.
const ApiBases& api_bases();

struct LiveAccount;

// Why a file host list could not be had.
using HostListFault = DebridError;

// The calls made to the services. NOTE: a seam: a test of the routing gives
// calls of its own.
class ServiceCalls {
public:
  virtual ~ServiceCalls() = default;
  // The file hosts the account's service takes, in the service's order.
  virtual Task<std::expected<std::vector<std::string>, HostListFault>> host_list(const LiveAccount& account,
                                                                                 CancelToken token) const = 0;
  virtual Task<download::UnlockResult> unlock(const LiveAccount& account, url::Url address,
                                              download::UnlockLog log, CancelToken token) const = 0;
};

// The services' own HTTP interfaces.
std::shared_ptr<const ServiceCalls> built_in_calls();

// What every account of one set_accounts call shares.
struct DebridClient {
  ApiBases bases;
  http::Client http;
  std::shared_ptr<const ServiceCalls> calls;
  // Shared by every request made through this client.
  std::shared_ptr<Pacing> pacing = std::make_shared<Pacing>();
};

// An account's cached access token: one exchange at a time (the gate), the
// token under a short lock.
struct TokenSlot {
  AsyncSemaphore gate{1};
  std::mutex lock;
  std::optional<std::pair<std::string, SteadyClock::time_point>> cached; // token, used until
};

struct LiveAccount {
  AccountSpec spec;
  std::shared_ptr<const DebridClient> client;
  std::shared_ptr<TokenSlot> token = std::make_shared<TokenSlot>();
};

// The client the services are asked through, built as a download job's
// client for the Real-Debrid base from `settings` (its proxy, DNS, adapter,
// roots and time-outs), or the engine error's text. Called on a task of a
// runtime.
std::expected<std::shared_ptr<const DebridClient>, std::string>
http_client(const download::EngineSettings& settings, const ApiBases& bases,
            std::shared_ptr<const ServiceCalls> calls = built_in_calls());

struct AccountList {
  mutable std::shared_mutex lock;
  std::vector<std::shared_ptr<const LiveAccount>> accounts;
};
struct HostLists {
  mutable std::shared_mutex lock;
  std::unordered_map<std::uint64_t, std::vector<std::string>> hosts; // by account id
};

// Both parts are shared, so tasks can hold them.
struct AccountTable {
  std::shared_ptr<AccountList> accounts;
  std::shared_ptr<HostLists> hosts;
};

AccountTable new_account_table();

// Replaces the accounts (the same account with the same client carries over)
// and drops the host lists of accounts that are gone.
void set_accounts(const AccountTable& table, std::vector<AccountSpec> specs,
                  const std::shared_ptr<const DebridClient>& client);

// The first account (in table order) whose host list covers the address's
// host (the host itself or a name below it; case, a trailing dot and a
// leading "www." aside). Only http and https addresses.
std::optional<std::pair<std::uint64_t, Service>> service_for_url(const AccountTable& table,
                                                                 const url::Url& address);

// The unlocker of that account, or none.
std::shared_ptr<download::AccountUnlocker> unlocker_for(const AccountTable& table, const url::Url& address);

// The engine's handle on one account: it keeps the account (and its client)
// alive for as long as the download holds it.
std::shared_ptr<download::AccountUnlocker> unlocker_of(std::shared_ptr<const LiveAccount> account);

// The first account of the table, with or without a host list.
std::optional<std::pair<std::uint64_t, Service>> first_account(const AccountTable& table);
// The live account with that id.
std::shared_ptr<const LiveAccount> find_account(const AccountTable& table, std::uint64_t id);

// What the windows and the address intake route by: the tables, each stored
// account's label (the user name kept from its sign-in) and the debrid switch.
struct RoutingView {
  AccountTable table;
  std::vector<std::pair<std::uint64_t, std::string>> labels; // account id, label
  bool debrid_on = false;
};

// The display name of the service that serves the address; none while
// debrid use is off or no account serves it.
std::optional<std::string_view> service_name_for(const RoutingView& view, const url::Url& address);
// "Real-Debrid (user)", the user name as a left-to-right isolate; the bare
// display name when the account has no label; none as service_name_for.
std::optional<std::string> service_label(const RoutingView& view, const url::Url& address);
// None when the download goes directly or debrid use is off; else unlocker_for.
std::shared_ptr<download::AccountUnlocker> unlocker_unless_direct(const RoutingView& view,
                                                                  const url::Url& address, bool direct);

// The first service whose host list could not be had, and why.
struct HostListFailure {
  Service service = Service::real_debrid;
  HostListFault why;
};

// "unsupported", or the fault's text.
std::string host_list_fault_text(const HostListFault& fault);

// Asks every account's service for its file hosts and fills the table's host
// lists; every account is asked even after a failure.
Task<std::expected<void, HostListFailure>> supported_hosts(AccountTable table, CancelToken token);

} // namespace tov::debrid
