/*
 * Checks how passwords and tokens inside the settings pass through JSON. In the file a secret
 * stands as sealed text ("dpapi:") or as a reference to a keychain entry ("keychain:"), and
 * reading turns either back into clear text. While a `PassThrough` object lives, stored forms go
 * through both ways unopened. Saving therefore takes two steps: `settings_for_saving` swaps in the
 * stored forms, then the writer runs under the switch.
 */
#include "app/secrets/fields.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "app/secrets/sign_in_store.hpp"
#include "base/base64.hpp"
#include "base/json_value.hpp"
#include "secrets_support.hpp"

namespace tov::secrets {
namespace {

using settings::Settings;

// The letter outside ASCII makes the round trips cover UTF-8 text as well.
constexpr std::string_view k_token = "tok-Σ-debrid";

// The two logins share site and user and differ only in the password, so their keychain names need
// something more to tell them apart. The account's secret is itself JSON, so its quotes must
// survive being escaped inside the file.
Settings sample() {
  Settings s = settings::defaults();
  s.proxy_host = "proxy.example";
  s.proxy_port = "3128";
  s.proxy_pass = "hunter2-proxy";
  s.debrid_accounts.push_back({7, DebridService::premiumize, false, "ann", "ok",
                               fmt::format(R"({{"kind":"token","token":"{}"}})", k_token)});
  s.site_logins.push_back({"files", "ann", "pw-login-files"});
  s.site_logins.push_back({"files", "ann", "pw-login-again"});
  return s;
}

// Looks for the bare token rather than the whole record, so a token that leaked in any other
// wrapping is found too.
void expect_no_secret(const std::string& text) {
  for (std::string_view secret : {std::string_view("hunter2-proxy"), k_token,
                                  std::string_view("pw-login-files"), std::string_view("pw-login-again")})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
}

// What the list writer does: stored forms first, then the text with the
// pass-through switch on.
std::string write_for_file(const Settings& settings) {
  Settings saved = settings_for_saving(settings);
  // Lasts until the function returns, so the reads that follow in a test open the stored forms
  // again.
  PassThrough pass;
  return json::write(saved).value();
}

// Members are destroyed in reverse order, so `use_` goes before the store it refers to. With
// `Threaded::no` the tests can look at the result of `run_pass` on the very next line.
class SecretFieldsTest : public testing::Test {
protected:
  test::KeyHome home_;
  std::shared_ptr<test::FakeKeychain> keychain_ = std::make_shared<test::FakeKeychain>();
  SignInStore store_{"TOV-test-unit", "0a1b2c3d", keychain_, Enabled::yes, Threaded::no};
  UseStore use_{store_};
};

TEST_F(SecretFieldsTest, TheListFileHoldsNoSecretAndReadsBack) {
  Settings settings = sample();
  std::string sealed_text = write_for_file(settings);
  expect_no_secret(sealed_text);
  EXPECT_NE(sealed_text.find(R"("proxy_pass": "dpapi:)"), std::string::npos) << sealed_text;
  EXPECT_EQ(json::read<Settings>(sealed_text).value(), settings);

  // Until this pass the secrets are sealed in the file itself; after it the file only refers to
  // keychain entries, named by service, folder and field.
  store_.run_pass();
  std::string referring_text = write_for_file(settings);
  expect_no_secret(referring_text);
  EXPECT_NE(referring_text.find(R"("proxy_pass": "keychain:TOV-test-unit/0a1b2c3d/proxy")"),
            std::string::npos);
  // The second login with the same site and user gets "-2" at the end of its name, which keeps it
  // from overwriting the first one's password.
  EXPECT_NE(referring_text.find(R"("keychain:TOV-test-unit/0a1b2c3d/login/df9a3ea914a4b225-2")"),
            std::string::npos);
  EXPECT_EQ(json::read<Settings>(referring_text).value(), settings);
  // Reading from a parsed value must open the secrets just as reading from text does.
  auto value = nlohmann::ordered_json::parse(referring_text);
  EXPECT_EQ(json::read_value<Settings>(value).value(), settings);
}

TEST_F(SecretFieldsTest, WithoutThePassThroughSwitchTheWriterSealsItself) {
  Settings settings = sample();
  std::string text = json::write(settings).value();
  expect_no_secret(text);
  EXPECT_EQ(json::read<Settings>(text).value(), settings);
  EXPECT_EQ(secret_to_value("hunter2-proxy").get<std::string>().substr(0, 6), "dpapi:");
  // No pass has run, so sealing and opening get by without the keychain.
  EXPECT_EQ(keychain_->total_calls(), 0);
}

TEST_F(SecretFieldsTest, WithThePassThroughSwitchStoredFormsPassUnchanged) {
  const std::string text =
      R"({"proxy_pass": "dpapi:Zm9v", "site_logins": [["s", "u", "keychain:Tolvane/x/y"]],
    "debrid_accounts": [{"id": 3, "secret": "plain:plain:z"}]})";
  PassThrough pass;
  Settings read = json::read<Settings>(text).value();
  EXPECT_EQ(read.proxy_pass, "dpapi:Zm9v");
  EXPECT_EQ(read.site_logins[0].password, "keychain:Tolvane/x/y");
  EXPECT_EQ(read.debrid_accounts[0].secret, "plain:plain:z");
  EXPECT_EQ(keychain_->total_calls(), 0);
  // The compact style puts no blank after the colon, hence the different search text below.
  std::string written = json::write(read, json::Style::compact).value();
  EXPECT_NE(written.find(R"("proxy_pass":"dpapi:Zm9v")"), std::string::npos) << written;
}

TEST_F(SecretFieldsTest, ClearTextsOfEarlierFilesAreReadButNeverWritten) {
  // Text without a known prefix is the secret itself. One leading "plain:" is taken off, so
  // "plain:plain:pw-login-files" stands for a password that begins with "plain:".
  const std::string old_file = R"({"proxy_pass": "hunter2-proxy",
    "site_logins": [["files", "ann", "plain:plain:pw-login-files"]],
    "debrid_accounts": [{"secret": "{\"kind\":\"token\",\"token\":\"tok-Σ-debrid\"}", "id": 7}]})";
  Settings read = json::read<Settings>(old_file).value();
  EXPECT_EQ(read.proxy_pass, "hunter2-proxy");
  EXPECT_EQ(read.site_logins[0].password, "plain:pw-login-files");
  EXPECT_EQ(read.debrid_accounts[0].id, 7u);
  // The record has no `enabled` key, and an account read without one is on.
  EXPECT_TRUE(read.debrid_accounts[0].enabled);
  std::string rewritten = write_for_file(read);
  expect_no_secret(rewritten);
  EXPECT_EQ(rewritten.find("plain:"), std::string::npos);
}

TEST_F(SecretFieldsTest, SecretsThatDoNotReadComeOutOfALoadAndSaveUnchanged) {
  // A second key in a neighbouring folder: what it seals has the usual prefix but cannot be opened
  // with this home's key.
  auto other = platform::UserCipher::load(home_.key_file().parent_path().parent_path() / "elsewhere" / "k",
                                          platform::KeyUse::create_if_missing);
  ASSERT_TRUE(other);
  auto foreign = [&](std::string_view secret) { return "dpapi:" + base64::encode(*other->seal(secret)); };
  const std::string proxy = foreign("p");
  const std::string login = foreign("l");
  const std::string debrid = foreign("d");
  const std::string missing = "keychain:TOV-test-unit/0a1b2c3d/debrid/9";
  const std::string alien = "keychain:Other-app/0a1b2c3d/login/x";
  // The entry exists, yet it belongs to another service, so its reference must not be followed.
  keychain_->put("Other-app", "0a1b2c3d/login/x", "not ours");
  // The account's secret stands before its id: the name comes from the id all the same.
  const std::string file = fmt::format(
      R"({{"proxy_pass": "{}", "site_logins": [["s", "u", "{}"], ["t", "v", "{}"]],
      "debrid_accounts": [{{"secret": "{}", "id": 7}}, {{"id": 9, "secret": "{}"}}]}})",
      proxy, login, alien, debrid, missing);
  Settings read = json::read<Settings>(file).value();
  EXPECT_EQ(read.proxy_pass, "");
  EXPECT_EQ(read.site_logins[0].password, "");
  EXPECT_EQ(read.site_logins[1].password, "");
  EXPECT_EQ(read.debrid_accounts[0].secret, "");
  EXPECT_EQ(read.debrid_accounts[1].secret, "");
  // The secret reads as empty, but the store keeps the original text under the field's name. That
  // is how saving can put it back instead of writing an empty secret over it.
  EXPECT_TRUE(store_.kept_reference("debrid/7"));
  EXPECT_TRUE(store_.kept_reference("debrid/9"));

  Settings saved = settings_for_saving(read);
  EXPECT_EQ(saved.proxy_pass, proxy);
  EXPECT_EQ(saved.site_logins[0].password, login);
  EXPECT_EQ(saved.site_logins[1].password, alien);
  EXPECT_EQ(saved.debrid_accounts[0].secret, debrid);
  EXPECT_EQ(saved.debrid_accounts[1].secret, missing);
  EXPECT_EQ(keychain_->get("Other-app", "0a1b2c3d/login/x")->secret, "not ours");
}

TEST_F(SecretFieldsTest, SiteLoginsMustBeTriplesOfStrings) {
  // One bad entry fails the reading of the whole settings rather than being skipped, and the
  // message tells what stood there.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"site_logins": [["s", "u"]]})", "invalid length 2, expected a tuple of size 3"},
      {R"({"site_logins": [["s", "u", "p", "q"]]})", "trailing characters"},
      {R"({"site_logins": [["s", "u", 5]]})", "invalid type: integer `5`, expected a string"},
      {R"({"site_logins": [{"site": "s"}]})", "invalid type: map, expected a tuple of size 3"},
      {R"({"site_logins": "s"})", "invalid type: string \"s\", expected a sequence"},
      {R"({"proxy_pass": null})", "invalid type: null, expected a string"},
      {R"({"debrid_accounts": [{"secret": 1}]})", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& [text, message] : cases) {
    auto read = json::read<Settings>(text);
    ASSERT_FALSE(read) << text;
    EXPECT_NE(read.error().message().find(message), std::string::npos) << read.error().message();
  }
}

} // namespace
} // namespace tov::secrets
