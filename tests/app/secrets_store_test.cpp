/*
 * These tests drive a `SignInStore` over a keychain in memory and check where each secret ends up.
 * `for_saving` hands back a copy of the settings in which a secret is either sealed ("dpapi:") or
 * a reference ("keychain:"), and queues what the keychain still lacks. `run_pass` then probes,
 * writes and removes, so a value turns into a reference only in a save made after the pass that
 * confirmed it. `after_list_written` queues the removal of entries that the last save no longer
 * uses, and `reveal` goes the other way, from stored form to secret. The log is shared by the
 * whole process, so tests count lines from a remembered start.
 */
#include "app/secrets/sign_in_store.hpp"

#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "secrets_support.hpp"

namespace tov::secrets {
namespace {

using settings::Settings;

// Holds one secret at most: accounts and logins stay at their defaults, so a save of these
// settings refers to no entry but the proxy's.
Settings proxy_only(std::string host, std::string port, std::string pass) {
  Settings s = settings::defaults();
  s.proxy_host = std::move(host);
  s.proxy_port = std::move(port);
  s.proxy_pass = std::move(pass);
  return s;
}

using namespace std::chrono_literals;
using test::count_containing;

// Differs from the product's own service name, "Tolvane", so a reference that carries the
// product's name counts as foreign in these tests.
constexpr std::string_view k_store_service = "TOV-test-unit";
constexpr std::string_view k_ns = "0a1b2c3d";

// The secrets these tests use; none may ever show in a log line.
const std::string k_proxy_secret = "hunter2-proxy";
// JSON with quotes and a letter outside ASCII, so the round trip also covers characters that
// careless quoting or encoding would change.
const std::string k_debrid_secret = R"({"kind":"token","token":"tok-Σ-debrid"})";
const std::string k_login_secret = "pw-login-files";

// Three secrets under three names: proxy, debrid/7 and one login. The counts of 3 in the tests
// below come from here.
Settings store_sample() {
  Settings s = settings::defaults();
  s.proxy_host = "proxy.example";
  s.proxy_port = "8080";
  s.proxy_pass = k_proxy_secret;
  s.debrid_accounts.push_back({7, DebridService::all_debrid, true, "ann", "", k_debrid_secret});
  s.site_logins.push_back({"files", "ann", k_login_secret});
  return s;
}

// The key of an entry within the service, for example "0a1b2c3d/proxy".
std::string account(std::string_view name) {
  return fmt::format("{}/{}", k_ns, name);
}
// The form the settings file holds, for example "keychain:TOV-test-unit/0a1b2c3d/proxy". It is
// built by hand here, so a change of the stored format fails the tests.
std::string reference(std::string_view name) {
  return fmt::format("keychain:{}/{}/{}", k_store_service, k_ns, name);
}

// Each test gets a fresh key folder and keychain, while the log carries on from the tests before
// it.
class SignInStoreTest : public testing::Test {
protected:
  // The store takes the keychain that `keychain_` holds at this moment, so a test that swaps the
  // fake must do so before calling this. Without a thread, queued work waits for `run_pass`, which
  // lets a test look at the state in between. A second call in one test acts as a restart: new
  // store, same entries.
  std::unique_ptr<SignInStore> make(Enabled enabled = Enabled::yes, Threaded threaded = Threaded::no) {
    return std::make_unique<SignInStore>(std::string(k_store_service), std::string(k_ns), keychain_, enabled,
                                         threaded);
  }
  std::vector<std::string> logs() const { return test::lines_since(log_start_); }

  // Looks through every line since the process began, not just this test's, so one leak also fails
  // the tests that follow. For the debrid secret it searches for the inner token, which catches a
  // line that quotes only part of the JSON. As "later" is a test secret, no log message may
  // contain that word.
  void TearDown() override {
    for (const auto& line : test::log_lines().lines())
      for (const auto& secret :
           {k_proxy_secret, k_login_secret, std::string("tok-Σ-debrid"), std::string("later")})
        EXPECT_EQ(line.find(secret), std::string::npos) << "a secret in the log: " << line;
  }

  // Declared first, so the key folder is in place before the other members exist and goes away
  // after them.
  test::KeyHome home_;
  std::shared_ptr<test::FakeKeychain> keychain_ = std::make_shared<test::FakeKeychain>();
  // Reading the size also installs the recording sink on first use, before the test body can make
  // a store that logs.
  std::size_t log_start_ = test::log_lines().lines().size();
};

// The fixed values matter: names and namespaces are how existing entries are found again, so a
// change in how they are derived would orphan what is already stored.
TEST(SignInNames, FollowTheirRules) {
  EXPECT_EQ(data_folder_namespace(std::nullopt), "4fd0bfc1");
  EXPECT_EQ(data_folder_namespace(std::filesystem::path()), "4fd0bfc1");
  EXPECT_NE(data_folder_namespace("/home/Ann/data"), data_folder_namespace("/home/ann/data"))
      << "folders that differ in case are different folders here";
  // The byte FF is not valid UTF-8 and counts as U+FFFD, whose UTF-8 form is EF BF BD, so both
  // paths give one namespace.
  EXPECT_EQ(data_folder_namespace("/d/\xff"), data_folder_namespace("/d/\xEF\xBF\xBD"));
  EXPECT_EQ(data_folder_namespace("/d").size(), 8u);
  // A plain absolute path keeps the namespace its entries were written under.
  EXPECT_EQ(data_folder_namespace("/home/ann/data"), "9e329a7b");
  for (const char* spelling :
       {"/home/ann/data/", "/home/ann/./data", "/home/ann/x/../data", "//home/ann/data"})
    EXPECT_EQ(data_folder_namespace(spelling), "9e329a7b") << spelling;
  // A relative path is taken from the current folder, so "data" and its absolute spelling must
  // lead to the same entries.
  const std::filesystem::path here = std::filesystem::current_path();
  EXPECT_EQ(data_folder_namespace("data"), data_folder_namespace(here / "data"));
  EXPECT_EQ(data_folder_namespace("./data/"), data_folder_namespace(here / "data"));
  EXPECT_EQ(login_name("files", "ann"), "login/df9a3ea914a4b225");
  EXPECT_EQ(debrid_name(7), "debrid/7");
  // `unique_name` also records what it returns, so the results depend on the order of calls: the
  // first use stays plain, repeats get -2 and -3, and "proxy" is untouched by them.
  std::set<std::string> used;
  EXPECT_EQ(unique_name(used, "login/x"), "login/x");
  EXPECT_EQ(unique_name(used, "login/x"), "login/x-2");
  EXPECT_EQ(unique_name(used, "login/x"), "login/x-3");
  EXPECT_EQ(unique_name(used, "proxy"), "proxy");
}

TEST_F(SignInStoreTest, SecretsMoveIntoTheKeychainAndTheFileThenRefersToThem) {
  auto store = make();
  Settings settings = store_sample();
  // Both logins derive the name login/df9a3ea914a4b225, so the later one in the list gets "-2".
  // Without the suffix the second write would replace the first password.
  settings.site_logins.push_back({"files", "ann", "second-login"}); // same site and user
  const Settings before = settings;

  // Nothing is confirmed yet, so the copy carries sealed values. Should the program stop before
  // the pass, the settings would still hold every secret.
  Settings first = store->for_saving(settings);
  EXPECT_EQ(keychain_->total_calls(), 0) << "a save never waits for the keychain";
  EXPECT_TRUE(store->busy());
  for (const auto* stored :
       {&first.proxy_pass, &first.debrid_accounts[0].secret, &first.site_logins[0].password})
    EXPECT_TRUE(stored->starts_with("dpapi:")) << *stored;
  EXPECT_EQ(store->status(), StoreStatus::checking);

  store->run_pass();
  EXPECT_EQ(store->status(), StoreStatus::in_keychain);
  // Proxy, debrid/7 and two logins. Only writes that read back correctly are counted.
  EXPECT_EQ(store->writes_done(), 4u);
  EXPECT_FALSE(store->busy());
  auto proxy = keychain_->get(std::string(k_store_service), account("proxy"));
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->secret, k_proxy_secret);
  EXPECT_EQ(proxy->label, "Tolvane: proxy server proxy.example:8080");
  EXPECT_EQ(keychain_->get(std::string(k_store_service), account("debrid/7"))->label,
            "Tolvane: AllDebrid (ann)");
  EXPECT_EQ(keychain_->get(std::string(k_store_service), account("login/df9a3ea914a4b225"))->label,
            "Tolvane: files (ann)");
  EXPECT_EQ(keychain_->get(std::string(k_store_service), account("login/df9a3ea914a4b225-2"))->secret,
            "second-login");
  EXPECT_EQ(count_containing(logs(), "sign-ins: kept in the system's keychain"), 1u);
  EXPECT_EQ(count_containing(logs(), "sign-ins: debrid/7 kept in the keychain"), 1u);

  // Same values as before, now confirmed, so each becomes a reference and none is queued again.
  Settings second = store->for_saving(settings);
  EXPECT_EQ(second.proxy_pass, reference("proxy"));
  EXPECT_EQ(second.debrid_accounts[0].secret, reference("debrid/7"));
  EXPECT_EQ(second.site_logins[0].password, reference("login/df9a3ea914a4b225"));
  EXPECT_EQ(second.site_logins[1].password, reference("login/df9a3ea914a4b225-2"));
  EXPECT_FALSE(store->busy()) << "nothing left to write";
  EXPECT_EQ(settings, before) << "the live settings stay as they were";

  // After a restart the references read back and save as references again.
  auto restarted = make();
  EXPECT_EQ(restarted->reveal(second.proxy_pass, "proxy"), k_proxy_secret);
  EXPECT_EQ(restarted->reveal(second.site_logins[1].password), "second-login");
  // This store has written nothing itself. `reveal` taught it that the proxy entry holds this very
  // value, so it can refer to it at once, with no pass in between.
  Settings again = restarted->for_saving(proxy_only("proxy.example", "8080", k_proxy_secret));
  EXPECT_EQ(again.proxy_pass, reference("proxy"));
}

// Pending writes are held by name: the second save replaces the value waiting for "proxy" instead
// of adding another write.
TEST_F(SignInStoreTest, ASecretSavedTwiceBeforeTheWorkerRunsIsWrittenOnceWithTheLaterValue) {
  auto store = make();
  Settings settings = settings::defaults();
  settings.proxy_pass = "earlier";
  store->for_saving(settings);
  settings.proxy_pass = "later";
  store->for_saving(settings);
  store->run_pass();
  EXPECT_EQ(keychain_->writes, 1);
  EXPECT_EQ(keychain_->get(std::string(k_store_service), account("proxy"))->secret, "later");
}

TEST_F(SignInStoreTest, AWriteThatReadsBackOtherwiseStaysInTheSettings) {
  // The write itself succeeds and only the read that checks it differs, so this covers a keychain
  // that reports success but doesn't hold the secret.
  keychain_->read_back = [](const std::string&) { return std::string("something else"); };
  auto store = make();
  Settings settings = settings::defaults();
  settings.proxy_pass = k_proxy_secret;
  store->for_saving(settings);
  store->run_pass();
  EXPECT_EQ(store->writes_done(), 0u);
  EXPECT_EQ(count_containing(logs(),
                             "sign-ins: proxy couldn't be written to the keychain (it reads back otherwise); "
                             "kept in the settings"),
            1u);
  // The store remembers which value failed. Retrying it on each save would repeat the failure,
  // while a different value gets a fresh attempt, as the last lines show.
  Settings same = store->for_saving(settings);
  EXPECT_TRUE(same.proxy_pass.starts_with("dpapi:"));
  EXPECT_FALSE(store->busy()) << "the same value is not queued again";
  settings.proxy_pass = "a new value";
  store->for_saving(settings);
  EXPECT_TRUE(store->busy());
}

struct ProbeCase {
  // Empty means that the probe succeeds.
  std::optional<KeychainError> error;
  StoreStatus status;
  const char* logged;
};

TEST_F(SignInStoreTest, TheProbeDecidesWhereSignInsLive) {
  const ProbeCase cases[] = {
      {std::nullopt, StoreStatus::in_keychain, "sign-ins: kept in the system's keychain"},
      {KeychainError(KeychainErrorKind::locked), StoreStatus::locked,
       "sign-ins: the keychain is locked; kept in the settings"},
      {KeychainError(KeychainErrorKind::no_keychain, "no bus"), StoreStatus::no_keychain,
       "sign-ins: no keychain (no bus); kept in the settings"},
      {KeychainError(KeychainErrorKind::other, "odd"), StoreStatus::no_keychain,
       "sign-ins: no keychain (odd); kept in the settings"},
  };
  // A new fake per case starts its counters at zero, and `start` keeps the log lines of earlier
  // cases out of the count.
  for (const auto& c : cases) {
    keychain_ = std::make_shared<test::FakeKeychain>();
    keychain_->probe_error = c.error;
    auto store = make();
    std::size_t start = test::log_lines().lines().size();
    EXPECT_EQ(store->status(), StoreStatus::checking);
    Settings saved = store->for_saving(store_sample());
    store->run_pass();
    EXPECT_EQ(store->status(), c.status);
    EXPECT_EQ(count_containing(test::lines_since(start), c.logged), 1u) << c.logged;
    bool usable = c.status == StoreStatus::in_keychain;
    // The three writes were queued before the probe had answered. A failed probe must drop them
    // without trying a single one.
    EXPECT_EQ(keychain_->writes, usable ? 3 : 0);
    // Unusable: the secrets stay sealed in the settings and nothing is queued again.
    saved = store->for_saving(store_sample());
    EXPECT_EQ(saved.proxy_pass.starts_with("keychain:"), usable);
    EXPECT_EQ(saved.proxy_pass.starts_with("dpapi:"), !usable);
    EXPECT_FALSE(store->busy());
    EXPECT_EQ(keychain_->probes, 1);
  }
}

TEST_F(SignInStoreTest, APortableCopyNeverTouchesTheKeychainButStillReadsReferences) {
  keychain_->put(std::string(k_store_service), account("proxy"), k_proxy_secret);
  auto store = make(Enabled::no);
  EXPECT_EQ(store->reveal(reference("proxy")), k_proxy_secret);
  // Taken after `reveal`, whose one read is allowed. From here on the count must not move.
  int calls = keychain_->total_calls();
  Settings saved = store->for_saving(store_sample());
  store->after_list_written();
  store->run_pass();
  EXPECT_EQ(store->status(), StoreStatus::portable);
  EXPECT_TRUE(saved.proxy_pass.starts_with("dpapi:"));
  EXPECT_FALSE(store->busy());
  EXPECT_EQ(keychain_->total_calls(), calls);
}

TEST_F(SignInStoreTest, ALockedWriteStopsFurtherWrites) {
  // The probe still succeeds, so the lock shows only at the first write and the status has to
  // change in the middle of a pass.
  keychain_->write_error = KeychainError(KeychainErrorKind::locked);
  auto store = make();
  store->for_saving(store_sample());
  store->run_pass();
  EXPECT_EQ(store->status(), StoreStatus::locked);
  EXPECT_EQ(count_containing(logs(), "couldn't be written to the keychain (the keychain is locked)"), 3u)
      << "the rest of the pass is still tried";
  // A new value would normally be queued again. Here it is not, because the status is now locked.
  Settings changed = store_sample();
  changed.proxy_pass = "a new value";
  store->for_saving(changed);
  EXPECT_FALSE(store->busy());
}

struct ForeignCase {
  std::string reference;
  const char* what;
};

// Each reference parses, so it is refused for whom it names and not for its form. The comparison
// is exact, letter case included.
TEST_F(SignInStoreTest, ReferencesOfOtherProgramsOrFoldersReadAsAbsent) {
  std::string upper_ns = "0A1B2C3D";
  const ForeignCase cases[] = {
      {fmt::format("keychain:Tolvane/{}/proxy", k_ns), "the product's service from a test run"},
      {fmt::format("keychain:Other-app/{}/proxy", k_ns), "another program's service"},
      {fmt::format("keychain:{}/ffffffff/proxy", k_store_service), "another data folder"},
      {fmt::format("keychain:{}/{}/proxy", k_store_service, upper_ns), "the namespace in other letter case"},
      {fmt::format("keychain:{}/{}/", k_store_service, k_ns), "no name after the namespace"},
  };
  for (const auto& c : cases) {
    keychain_ = std::make_shared<test::FakeKeychain>();
    auto key = parse_reference(c.reference);
    ASSERT_TRUE(key) << c.reference;
    // Planted exactly where the reference points, so an empty result can't be put down to a
    // missing entry.
    keychain_->put(key->service, key->account, "not ours to read");
    auto store = make();
    std::size_t start = test::log_lines().lines().size();
    EXPECT_EQ(store->reveal(c.reference, "proxy"), "") << c.what;
    EXPECT_EQ(keychain_->reads, 0) << c.what << ": the keychain must not even be asked";
    EXPECT_TRUE(store->kept_reference("proxy")) << c.what;
    EXPECT_EQ(
        count_containing(test::lines_since(start),
                         "sign-ins: proxy can't be read from the keychain (it names another program or data "
                         "folder); its reference is kept"),
        1u)
        << c.what;
    // Nothing is lost: the next save writes the reference as it was.
    Settings saved = store->for_saving(settings::defaults());
    EXPECT_EQ(saved.proxy_pass, c.reference) << c.what;
  }
}

// The warning names the failure in the keychain's own words, whatever the
// backend adds to it.
TEST_F(SignInStoreTest, AReferenceThatDoesNotReadIsToldInTheKeychainsWords) {
  struct Case {
    KeychainError error;
    std::string_view told;
  };
  // For `no_keychain` and `locked` the warning uses fixed words and drops the detail. For `other`
  // the detail is all there is, so an empty one leaves "()".
  const Case cases[] = {
      {KeychainError(KeychainErrorKind::no_keychain, "The given address is empty"), "(no keychain)"},
      {KeychainError(KeychainErrorKind::no_keychain), "(no keychain)"},
      {KeychainError(KeychainErrorKind::locked, "Collection is locked"), "(the keychain is locked)"},
      {KeychainError(KeychainErrorKind::other, "D-Bus hiccup"), "(D-Bus hiccup)"},
      {KeychainError(KeychainErrorKind::other, ""), "()"},
  };
  for (const Case& c : cases) {
    keychain_ = std::make_shared<test::FakeKeychain>();
    keychain_->put(std::string(k_store_service), account("proxy"), k_proxy_secret);
    keychain_->read_error = c.error;
    auto store = make();
    std::size_t start = test::log_lines().lines().size();
    EXPECT_EQ(store->reveal(reference("proxy"), "proxy"), "");
    EXPECT_EQ(
        count_containing(test::lines_since(start),
                         fmt::format("sign-ins: proxy can't be read from the keychain {}; its reference "
                                     "is kept",
                                     c.told)),
        1u)
        << c.told;
  }
}

TEST_F(SignInStoreTest, AReferenceThatDoesNotReadIsKeptUntilItReadsAgain) {
  keychain_->put(std::string(k_store_service), account("proxy"), k_proxy_secret);
  // No settings refer to this entry, so the pass below has something to remove and its sparing of
  // the proxy entry means something.
  keychain_->put(std::string(k_store_service), account("login/gone"), "old");
  keychain_->read_error = KeychainError(KeychainErrorKind::other, "D-Bus hiccup");
  auto store = make();
  EXPECT_EQ(store->reveal(reference("proxy"), "proxy"), "");
  EXPECT_EQ(count_containing(logs(),
                             "sign-ins: proxy can't be read from the keychain (D-Bus hiccup); its reference "
                             "is kept"),
            1u);
  EXPECT_TRUE(store->kept_reference("proxy"));
  keychain_->read_error.reset();

  // The proxy password is empty here because it couldn't be read, not because it was cleared. The
  // kept reference fills the gap, otherwise this save would lose the way to the secret.
  Settings saved = store->for_saving(settings::defaults());
  EXPECT_EQ(saved.proxy_pass, reference("proxy"));
  store->after_list_written();
  store->run_pass();
  EXPECT_TRUE(keychain_->get(std::string(k_store_service), account("proxy")))
      << "a kept reference keeps its entry";
  EXPECT_FALSE(keychain_->get(std::string(k_store_service), account("login/gone")));

  // A successful read ends the keeping. From then on an empty password in the settings means
  // empty.
  EXPECT_EQ(store->reveal(reference("proxy"), "proxy"), k_proxy_secret);
  EXPECT_FALSE(store->kept_reference("proxy"));
}

// The failed read already settles the status, so the pass neither probes nor writes.
TEST_F(SignInStoreTest, NoKeychainAtLoadMeansNoProbeLater) {
  keychain_->read_error = KeychainError(KeychainErrorKind::no_keychain);
  auto store = make();
  EXPECT_EQ(store->reveal(reference("proxy")), "");
  EXPECT_EQ(store->reveal(reference("debrid/1")), "");
  EXPECT_EQ(keychain_->reads, 1) << "once no keychain answered, it is not asked again";
  store->for_saving(store_sample());
  store->run_pass();
  EXPECT_EQ(keychain_->probes, 0);
  EXPECT_EQ(store->status(), StoreStatus::no_keychain);
}

// With no account part there is nothing to look up later, so unlike a foreign reference this one
// isn't kept and the next save writes an empty value.
TEST_F(SignInStoreTest, AReferenceThatDoesNotParseReadsEmptyAndIsDropped) {
  auto store = make();
  EXPECT_EQ(store->reveal("keychain:Tolvane", "proxy"), "");
  EXPECT_EQ(count_containing(logs(), "sign-ins: a keychain reference that doesn't read"), 1u);
  EXPECT_FALSE(store->kept_reference("proxy"));
  EXPECT_EQ(store->for_saving(settings::defaults()).proxy_pass, "");
}

TEST_F(SignInStoreTest, AnUndecryptableSecretKeepsItsStoredForm) {
  // A second key in a sibling of the folder that holds the user's key. What it seals has the right
  // form but doesn't open with the user's key.
  auto other =
      platform::UserCipher::load(home_.key_file().parent_path().parent_path() / "other" / "secret.key",
                                 platform::KeyUse::create_if_missing);
  ASSERT_TRUE(other);
  std::string stored = "dpapi:" + base64::encode(*other->seal(k_proxy_secret));
  auto store = make();
  EXPECT_EQ(store->reveal(stored, "proxy"), "");
  EXPECT_EQ(store->reveal(stored, "proxy"), "");
  EXPECT_EQ(count_containing(logs(), "sign-ins: proxy can't be decrypted ("), 1u) << "said once";
  EXPECT_TRUE(store->kept_reference("proxy"));

  Settings saved = store->for_saving(settings::defaults());
  EXPECT_EQ(saved.proxy_pass, stored) << "the next save must not write over it";
  // Saving again shows that the old form stays kept and isn't used up by the first save.
  saved = store->for_saving(settings::defaults());
  EXPECT_EQ(saved.proxy_pass, stored);

  // The user types a new password: that replaces the old form for good.
  Settings typed = settings::defaults();
  typed.proxy_pass = "a new value";
  EXPECT_TRUE(store->for_saving(typed).proxy_pass.starts_with("dpapi:"));
  EXPECT_FALSE(store->kept_reference("proxy"));
  EXPECT_EQ(store->for_saving(settings::defaults()).proxy_pass, "");

  // And a user who clears a secret that does not read gets an empty one.
  EXPECT_EQ(store->reveal(stored, "proxy"), "");
  store->forget_kept("proxy");
  EXPECT_EQ(store->for_saving(settings::defaults()).proxy_pass, "");
}

TEST_F(SignInStoreTest, PruningRemovesOnlyThisFoldersUnreferencedEntries) {
  const std::string other_service = "TOV-test-other";
  // One entry for each side of the rule: ours and unused, another folder's under our service, and
  // our account name under another service.
  keychain_->put(std::string(k_store_service), account("login/old"), "old");
  keychain_->put(std::string(k_store_service), "ffffffff/proxy", "another folder's");
  keychain_->put(other_service, account("proxy"), "another program's");
  auto store = make();
  Settings settings = settings::defaults();
  settings.proxy_pass = k_proxy_secret;
  store->for_saving(settings);
  store->run_pass();
  // The save before the pass held the proxy sealed, not as a reference, yet its entry must
  // survive. Pruning therefore has to go by the names in use, not by the form they were saved in.
  store->after_list_written();
  EXPECT_TRUE(store->busy());
  store->run_pass();
  EXPECT_FALSE(keychain_->get(std::string(k_store_service), account("login/old")));
  EXPECT_TRUE(keychain_->get(std::string(k_store_service), account("proxy")));
  EXPECT_TRUE(keychain_->get(std::string(k_store_service), "ffffffff/proxy"));
  EXPECT_TRUE(keychain_->get(other_service, account("proxy")));
  EXPECT_EQ(count_containing(logs(), "sign-ins: login/old removed from the keychain"), 1u);

  // The same references again: no new removal pass.
  store->for_saving(settings);
  store->after_list_written();
  EXPECT_FALSE(store->busy());

  // Clearing the password writes it empty and removes its entry.
  settings.proxy_pass.clear();
  EXPECT_EQ(store->for_saving(settings).proxy_pass, "");
  store->after_list_written();
  store->run_pass();
  EXPECT_FALSE(keychain_->get(std::string(k_store_service), account("proxy")));
  // What remains is the other folder's entry and the other program's.
  EXPECT_EQ(keychain_->size(), 2u);
}

TEST_F(SignInStoreTest, AFailedListingOrRemovalIsLoggedAndSurvived) {
  keychain_->put(std::string(k_store_service), account("login/a"), "a");
  keychain_->put(std::string(k_store_service), account("login/b"), "b");
  auto store = make();
  store->run_pass(); // probe
  keychain_->list_error = KeychainError(KeychainErrorKind::other, "list failed");
  store->after_list_written();
  store->run_pass();
  EXPECT_EQ(count_containing(logs(), "sign-ins: the keychain's entries can't be listed (list failed)"), 1u);
  // Removal starts from the listing, so that must work again before a failing removal can be
  // reached.
  keychain_->list_error.reset();
  keychain_->remove_error = KeychainError(KeychainErrorKind::other, "no");
  store->for_saving(proxy_only("", "", "x"));
  store->after_list_written();
  store->run_pass();
  // login/a and login/b. The proxy entry is in use, so no removal is tried for it.
  EXPECT_EQ(count_containing(logs(), "couldn't be removed from the keychain (no)"), 2u)
      << "each entry is tried";
}

TEST_F(SignInStoreTest, ASecretThatCannotBeSealedIsLeftOutNotWrittenInTheClear) {
  // A key file others could read is refused, so nothing can be sealed.
  std::filesystem::create_directories(home_.key_file().parent_path());
  tov::test::write_file(home_.key_file(), std::string(32, 'k'));
  ::chmod(home_.key_file().c_str(), 0644);
  // Makes the next use load the key from the file just written instead of one held in memory.
  platform::forget_user_key();

  auto store = make();
  // An unsealable secret comes back empty, but its value is still queued for the keychain, which
  // the end of this test relies on.
  Settings saved = store->for_saving(store_sample());
  EXPECT_EQ(saved.proxy_pass, "");
  EXPECT_EQ(saved.site_logins[0].password, "");
  EXPECT_EQ(count_containing(logs(), "sign-ins: proxy couldn't be encrypted ("), 1u);
  EXPECT_EQ(count_containing(logs(), "it is left out of the settings"), 3u);
  store->for_saving(store_sample());
  EXPECT_EQ(count_containing(logs(), "it is left out of the settings"), 3u) << "said once per sign-in";
  EXPECT_EQ(protect_secret(k_proxy_secret), "");
  EXPECT_EQ(serialize_secret(k_proxy_secret), "");

  // The keychain still takes them, and then the settings refer to it.
  store->run_pass();
  EXPECT_EQ(store->for_saving(store_sample()).proxy_pass, reference("proxy"));
}

// No call to `run_pass` here: the store's own thread does the work, and waiting for idle stands in
// for it.
TEST_F(SignInStoreTest, TheWorkerThreadMovesSecretsAndConfirmsThem) {
  auto store = make(Enabled::yes, Threaded::yes);
  EXPECT_EQ(store->status(), StoreStatus::checking);
  store->for_saving(store_sample());
  ASSERT_TRUE(store->wait_until_idle(60s));
  EXPECT_EQ(store->writes_done(), 3u);
  EXPECT_EQ(store->status(), StoreStatus::in_keychain);
  Settings saved = store->for_saving(store_sample());
  EXPECT_EQ(saved.proxy_pass, reference("proxy"));
  // All three entries are in use, so this removal pass must leave every one in place.
  store->after_list_written();
  ASSERT_TRUE(store->wait_until_idle(60s));
  EXPECT_EQ(keychain_->size(), 3u);
}

// Four threads make 160 saves while the worker runs. A lost wake-up would leave work queued with
// nobody to do it, and the wait would time out.
TEST_F(SignInStoreTest, SavesFromManyThreadsLoseNoWakeUp) {
  auto store = make(Enabled::yes, Threaded::yes);
  std::vector<std::thread> savers;
  for (int t = 0; t < 4; ++t)
    savers.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        Settings s = settings::defaults();
        // Each save lists only its own thread's account, so a removal pass may delete entries of
        // the other threads. That is why nothing is checked until the savers are done.
        s.debrid_accounts.push_back({static_cast<std::uint64_t>(t), DebridService::premiumize, true, "u", "",
                                     fmt::format("secret-{}-{}", t, i)});
        store->for_saving(s);
        if (i % 10 == 0)
          store->after_list_written();
      }
    });
  // Joined before the wait, since an idle store means little while savers can still add work.
  for (auto& saver : savers)
    saver.join();
  ASSERT_TRUE(store->wait_until_idle(60s));
  // Which save came last is up to the scheduler, so one more settles it: if debrid/3 was pruned,
  // it is written again. The value matches the last one from thread 3, at i = 39.
  Settings last = settings::defaults();
  last.debrid_accounts.push_back({3, DebridService::premiumize, true, "u", "", "secret-3-39"});
  store->for_saving(last);
  ASSERT_TRUE(store->wait_until_idle(60s));
  EXPECT_EQ(store->for_saving(last).debrid_accounts[0].secret, reference("debrid/3"));
  EXPECT_EQ(keychain_->get(std::string(k_store_service), account("debrid/3"))->secret, "secret-3-39");
}

} // namespace
} // namespace tov::secrets
