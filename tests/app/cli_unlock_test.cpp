// The command-line mode's debrid step, from list files written by the test:
// which settings it reads (object and array forms, the backups), which
// accounts it uses, and what it answers.

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "app/store/cli_unlock.hpp"
#include "app/store/list_settings.hpp"
#include "engine/download/engine_context.hpp"
#include "store_support.hpp"
#include "support/env_guard.hpp"
#include "support/nginx.hpp"

namespace tov::debrid {
namespace {

using store::test::write_text;

// Services that answer host lists from a table and unlock nothing.
class FakeCalls final : public ServiceCalls {
public:
  // What each service answers: its hosts, or the fault to report. A service without an entry
  // answers HostUnsupported.
  std::map<Service, std::expected<std::vector<std::string>, HostListFault>> lists;

  // Returns a copy made under the lock, as host_list may append from a runtime thread.
  std::vector<Service> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  Task<std::expected<std::vector<std::string>, HostListFault>> host_list(const LiveAccount& account,
                                                                         CancelToken) const override {
    {
      // Noted before the table is looked up, so services that fail or have no entry are counted as
      // asked too. The block releases the lock before the coroutine goes on.
      std::lock_guard lock(mutex_);
      asked_.push_back(account.spec.service);
    }
    // Read without the lock: tests change the table only between calls to unlock(), each of which
    // blocks until its lookup is over.
    auto it = lists.find(account.spec.service);
    if (it == lists.end())
      co_return std::unexpected(HostListFault(HostUnsupported{}));
    co_return it->second;
  }
  Task<download::UnlockResult> unlock(const LiveAccount&, url::Url, download::UnlockLog,
                                      CancelToken) const override {
    // An empty optional inside a success: no link, but no fault either.
    co_return std::optional<download::UnlockedLink>{};
  }

private:
  // Mutable because the overridden calls are const and still have to record who was asked.
  mutable std::mutex mutex_;
  mutable std::vector<Service> asked_;
};

// One account entry as the list file holds it. The secret is a string that itself contains JSON,
// hence the escaped quotes: token "t3" is stored as {"kind":"token","token":"t3"} inside the
// string. Arguments go in unescaped, so they must not contain quotes or backslashes.
std::string account(std::uint64_t id, std::string_view service, bool enabled, std::string_view token) {
  return fmt::format(R"({{"id": {}, "service": "{}", "enabled": {}, "user": "u{}",
      "secret": "{{\"kind\":\"token\",\"token\":\"{}\"}}"}})",
                     id, service, enabled ? "true" : "false", id, token);
}

std::string settings_json(bool debrid_on, const std::vector<std::string>& accounts) {
  std::string list;
  for (const auto& entry : accounts)
    list += (list.empty() ? "" : ", ") + entry;
  return fmt::format(R"({{"debrid_on": {}, "debrid_accounts": [{}]}})", debrid_on ? "true" : "false", list);
}

// The settings are pasted in as they are, so they must be one complete JSON value.
std::string object_list(const std::string& settings) {
  return R"({"version": 2, "next_id": 4, "items": [], "columns": null, "settings": )" + settings +
         R"(, "queues": []})";
}

// Each test writes a list file, runs the lookup to its end on a small runtime and compares the
// answer as a string. By default AllDebrid is the one service with a host list, and the default
// address is on a host that list covers.
class CliUnlockTest : public store::test::StoreTest {
protected:
  void SetUp() override {
    std::filesystem::create_directories(list_path().parent_path());
    auto created = Runtime::create({.task_threads = 1, .blocking_threads = 1});
    ASSERT_TRUE(created) << created.error().message();
    runtime = std::move(*created);
    auto context = download::EngineContext::create(*runtime);
    ASSERT_TRUE(context) << context.error().message();
    engine = std::move(*context);
    calls->lists[Service::all_debrid] = std::vector<std::string>{"www.Files.Example."};
  }
  void TearDown() override {
    // The engine context was created on the runtime, so it's released while the runtime still
    // runs; the base class cleans up last.
    engine.reset();
    runtime->stop();
    StoreTest::TearDown();
  }

  store::CliUnlock unlock(std::optional<std::filesystem::path> list, std::shared_ptr<const ServiceCalls> with,
                          const std::string& address = "https://cdn.files.example/f.zip") {
    auto settings = download::default_settings();
    // Set explicitly, so that the built-in calls go straight to the loopback port in the last
    // test.
    settings.proxy = proxy::Direct{};
    settings.context = engine;
    // Blocks until the whole lookup is done, so calls->asked() is complete once this returns.
    auto result = runtime->block_on(store::unlocker_for_list(std::move(list), *url::Url::parse(address),
                                                             std::move(settings), std::move(with)));
    EXPECT_TRUE(result);
    // After a failure the test goes on with a default answer instead of reading a missing value.
    return result ? std::move(*result) : store::CliUnlock{};
  }
  store::CliUnlock unlock() { return unlock(list_path(), calls); }

  // Folds the three outcomes into one string to compare: the service's name for an unlocker,
  // "error: " and the message for a failed lookup, "none" for a direct download.
  static std::string service_of(const store::CliUnlock& result) {
    if (const auto* unlocker = std::get_if<std::shared_ptr<download::AccountUnlocker>>(&result))
      return (*unlocker)->service_name();
    if (const auto* error = std::get_if<download::AccountLookupError>(&result))
      return "error: " + error->message();
    return "none";
  }

  // Shared with the lookup, which sees it as const, while the test keeps changing the table
  // through this pointer.
  std::shared_ptr<FakeCalls> calls = std::make_shared<FakeCalls>();
  std::unique_ptr<Runtime> runtime;
  download::EngineContextRef engine;
};

TEST_F(CliUnlockTest, TheSettingsComeFromTheElementThatHoldsThem) {
  std::string settings = settings_json(true, {account(3, "AllDebrid", true, "t3")});
  const std::pair<const char*, std::string> files[] = {
      {"object form", object_list(settings)},
      {"object form with a byte-order mark", "\xEF\xBB\xBF" + object_list(settings)},
      // The array form keeps the settings fifth, after next_id, items and the
      // two layouts: not its first element.
      {"array form", "[4, [], null, null, " + settings + ", [], 2]"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    write_text(list_path(), text);
    EXPECT_EQ(service_of(unlock()), "AllDebrid");
  }
}

TEST_F(CliUnlockTest, ListSettingsRefuseWhatTheListReaderRefuses) {
  // A list that ends before its settings, or an object without the key, is accepted; only settings
  // that are present have to be right.
  EXPECT_TRUE(store::settings_of_list("[4, []]")); // the defaults
  EXPECT_TRUE(store::settings_of_list(R"({"next_id": 1})"));
  // In turn: a repeated key, an eighth array element, null in place of settings, text after the
  // end, a top level that is neither object nor array, and an object left open.
  for (const char* broken : {R"({"settings": {}, "settings": {}})", "[1, [], null, null, {}, [], 2, 3]",
                             R"({"settings": null})", R"({"settings": {}} x)", "7", "{"})
    EXPECT_FALSE(store::settings_of_list(broken)) << broken;
  // The array may stop right after the fifth element; the queues and version that follow it in the
  // full form aren't required.
  auto array_settings = store::settings_of_list(R"([1, [], null, null, {"debrid_on": false}])");
  ASSERT_TRUE(array_settings);
  EXPECT_FALSE(array_settings->debrid_on);
}

TEST_F(CliUnlockTest, ADamagedListFallsBackToTheFirstBackupThatReads) {
  write_text(list_path(), "{ damaged");
  write_text(store::backup_path(list_path(), 0),
             object_list(settings_json(true, {account(1, "AllDebrid", true, "a")})));
  EXPECT_EQ(service_of(unlock()), "AllDebrid");

  // Neither an unclosed array nor an empty file reads, so the search has to pass two backups
  // before it reaches the third.
  write_text(store::backup_path(list_path(), 0), "[");
  write_text(store::backup_path(list_path(), 1), "");
  write_text(store::backup_path(list_path(), 2),
             object_list(settings_json(true, {account(1, "AllDebrid", true, "a")})));
  EXPECT_EQ(service_of(unlock()), "AllDebrid");

  std::filesystem::remove(store::backup_path(list_path(), 2));
  // With nothing left that reads, the answer is a direct download, not an error.
  EXPECT_EQ(service_of(unlock()), "none");
}

TEST_F(CliUnlockTest, NoUsableAccountMeansADirectDownload) {
  const std::pair<const char*, std::string> files[] = {
      {"switch off", object_list(settings_json(false, {account(3, "AllDebrid", true, "t3")}))},
      {"no accounts", object_list(settings_json(true, {}))},
      {"only a disabled account", object_list(settings_json(true, {account(3, "AllDebrid", false, "t3")}))},
      {"no settings at all", R"({"next_id": 1, "items": []})"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    write_text(list_path(), text);
    EXPECT_EQ(service_of(unlock()), "none");
  }
  // The record is never cleared, so this one check covers all the files of the loop: the decision
  // was made from the settings alone.
  EXPECT_TRUE(calls->asked().empty()) << "a service was asked";
  EXPECT_EQ(service_of(unlock(std::nullopt, calls)), "none"); // no data folder
}

TEST_F(CliUnlockTest, AccountsAreAskedInOrderAndTheFirstThatServesWins) {
  // Its secret isn't the JSON that account() writes. The entry comes first in the list to show
  // that it is passed over without stopping the search.
  const std::string unreadable =
      R"({"id": 5, "service": "Premiumize", "enabled": true, "secret": "not a sign-in"})";
  calls->lists[Service::real_debrid] = std::unexpected(
      HostListFault(download::ServiceFault{download::ServiceFault::Kind::service_down, std::nullopt, {}}));
  write_text(list_path(), object_list(settings_json(true, {unreadable, account(1, "RealDebrid", true, "r"),
                                                           account(2, "AllDebrid", true, "a")})));
  // Real-Debrid's list failed, but AllDebrid serves the host: no error.
  EXPECT_EQ(service_of(unlock()), "AllDebrid");
  // Premiumize is missing here because its sign-in could not be read, and a service is asked only
  // with a usable account.
  EXPECT_EQ(calls->asked(), (std::vector<Service>{Service::real_debrid, Service::all_debrid}));

  // No account serves it: the first failure is the warning.
  EXPECT_EQ(service_of(unlock(list_path(), calls, "https://elsewhere.example/f")),
            "error: Real-Debrid didn't say which file hosts it takes (it isn't responding)");
  // A host that merely ends like a listed one is not served.
  calls->lists[Service::real_debrid] = std::vector<std::string>{};
  // "notfiles.example" ends with the text "files.example" but has no dot before it, so it's
  // another host. Real-Debrid now answers with an empty list, which is no failure, so there is
  // nothing to warn about.
  EXPECT_EQ(service_of(unlock(list_path(), calls, "https://notfiles.example/f")), "none");
}

TEST_F(CliUnlockTest, TheBuiltInServiceCallsReportAServiceThatDoesNotAnswer) {
  // The services' table is pointed at a loopback port nobody listens on, so
  // the real calls are made and nothing leaves the machine.
  // A table already pointed elsewhere for the whole program stays so.
  std::optional<tov::test::EnvGuard> nobody;
  // The guard is declared outside this branch so that it lasts to the end of the test, past the
  // lookup below.
  if (!std::getenv("TOV_DEBRID_FAKE_BASE"))
    nobody.emplace("TOV_DEBRID_FAKE_BASE",
                   "https://127.0.0.1:" + std::to_string(tov::test::free_port()) + "/");
  write_text(list_path(), object_list(settings_json(true, {account(2, "AllDebrid", true, "a")})));
  // A refused connection must read the same as the service_down fault that the fake table gave for
  // Real-Debrid.
  EXPECT_EQ(service_of(unlock(list_path(), built_in_calls())),
            "error: AllDebrid didn't say which file hosts it takes (it isn't responding)");
}

} // namespace
} // namespace tov::debrid
