/*
 * Checks the text forms a sign-in is stored in: the keychain reference, the sealed dpapi: text,
 * the escaped plain: text and bare clear text. Tables of strings go through the parsing and
 * reading functions, and the results are compared. The sealing cases share a fixture that holds a
 * key home, because sealing and opening have to meet the same user key. The last case covers the
 * pass-through switch, which scope objects turn on and which is read per thread.
 */
#include "app/secrets/forms.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "secrets_support.hpp"

namespace tov::secrets {
namespace {

// A value counts only when it begins with exactly "TOV-test-"; otherwise the name falls back to
// "Tolvane". A slash is refused too, since it separates service from account in a reference.
TEST(KeychainService, TakesOnlyTestNamesFromTheEnvironment) {
  const std::pair<std::optional<std::string_view>, std::string_view> cases[] = {
      {std::nullopt, "Tolvane"},   {"TOV-test-abc", "TOV-test-abc"}, {"TOV-test-", "TOV-test-"},
      {"TOV-test-a/b", "Tolvane"}, {"TOV-test", "Tolvane"},          {"tov-test-abc", "Tolvane"},
      {"Other", "Tolvane"},        {"TOV-test-\xff", "Tolvane"},
  };
  for (const auto& [env, expected] : cases)
    EXPECT_EQ(keychain_service_from(env), expected) << env.value_or("(unset)");
}

TEST(StoredForms, ParsesOnlyWellFormedReferences) {
  struct Case {
    std::string_view text;
    std::optional<KeychainKey> key;
  };
  // The service ends at the first slash and the rest is the account, which needs a slash of its
  // own: "Tolvane/4fd0bfc1/debrid/7" splits into "Tolvane" and "4fd0bfc1/debrid/7".
  const Case cases[] = {
      {"keychain:", std::nullopt},
      {"keychain:Tolvane", std::nullopt},
      {"keychain:/4fd0bfc1/proxy", std::nullopt},
      {"keychain:Tolvane/proxy", std::nullopt}, // no namespace
      {"Keychain:Tolvane/4fd0bfc1/proxy", std::nullopt},
      {"keychain:Tolvane/4fd0bfc1/proxy", KeychainKey{"Tolvane", "4fd0bfc1/proxy"}},
      {"keychain:Tolvane/4fd0bfc1/debrid/7", KeychainKey{"Tolvane", "4fd0bfc1/debrid/7"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_reference(c.text), c.key) << c.text;
  EXPECT_EQ(reference_text({"Tolvane", "4fd0bfc1/debrid/7"}), "keychain:Tolvane/4fd0bfc1/debrid/7");
  EXPECT_EQ(account_name("4fd0bfc1/debrid/7"), "debrid/7");
  EXPECT_EQ(account_name("proxy"), "proxy");
  EXPECT_EQ(account_namespace("4fd0bfc1/debrid/7"), "4fd0bfc1");
}

TEST(StoredForms, ReadsTheClearFormsOfEarlierFiles) {
  // The plain: prefix comes off only when the rest would itself look like a stored form, so
  // "plain:keychain:..." loses it and "plain:hunter2" stays whole.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"hunter2", "hunter2"},
      {"plain:keychain:Tolvane/x/y", "keychain:Tolvane/x/y"},
      {"plain:plain:hunter2", "plain:hunter2"},
      {"plain:hunter2", "plain:hunter2"}, // not an escaped form
      {"plain:", "plain:"},
      {"PLAIN:plain:x", "PLAIN:plain:x"},
      {"dpapix", "dpapix"},
  };
  for (const auto& [stored, secret] : cases) {
    auto read = read_unreferenced(stored);
    ASSERT_TRUE(read) << stored;
    EXPECT_EQ(*read, secret) << stored;
  }
}

class SealedForms : public testing::Test {
protected:
  test::KeyHome home_;
};

TEST_F(SealedForms, RoundTripAnySecretAndNeverShowIt) {
  const std::string secrets[] = {
      "h",
      "hunter2",
      "dpapi:looks-sealed",
      "keychain:Tolvane/4fd0bfc1/proxy",
      "plain:x",
      "пароль \xF0\x9F\x94\x91",
      std::string(2561, 'k'),
  };
  for (const auto& secret : secrets) {
    std::string stored = protect_secret(secret);
    ASSERT_TRUE(stored.starts_with("dpapi:")) << stored;
    EXPECT_EQ((stored.size() - 6) % 4, 0u);
    // A one-letter secret can turn up in base64 by chance, so only longer ones are searched for.
    if (secret.size() >= 4) {
      EXPECT_EQ(stored.find(secret), std::string::npos);
    }
    EXPECT_EQ(read_unreferenced(stored).value_or("(unreadable)"), secret);
    EXPECT_NE(protect_secret(secret), stored) << "sealing twice gives two texts";
  }
  EXPECT_EQ(protect_secret(""), "");
}

TEST_F(SealedForms, ReportsWhatNoLongerOpens) {
  std::string good = protect_secret("hunter2");
  auto bytes = *base64::decode(std::string_view(good).substr(6));
  auto other = platform::UserCipher::load(home_.key_file().parent_path() / "other.key",
                                          platform::KeyUse::create_if_missing);
  ASSERT_TRUE(other);
  std::string not_utf8 = *other->seal("\xff\xfe");
  // These fail at different stages: no data, a space in the base64, stray low bits before the
  // padding, a cut by one whole base64 group, another key, and one flipped bit.
  const std::string cases[] = {
      "dpapi:",
      "dpapi:Zm9v YmFy",
      "dpapi:Zh==",
      good.substr(0, good.size() - 4),
      "dpapi:" + base64::encode(*other->seal("hunter2")),
      // The last byte changed (a fixed replacement would equal it one run in 256).
      "dpapi:" + base64::encode(bytes.substr(0, bytes.size() - 1) + char(bytes.back() ^ 0x01)),
  };
  for (const auto& stored : cases)
    EXPECT_FALSE(read_unreferenced(stored)) << stored;
  // Opened with the right key, bytes that are not UTF-8 are still no secret.
  ::rename((home_.key_file().parent_path() / "other.key").c_str(), home_.key_file().c_str());
  // Without this the key loaded earlier could still be used instead of the file just renamed into
  // place.
  platform::forget_user_key();
  auto odd = read_unreferenced("dpapi:" + base64::encode(not_utf8));
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().reason, "not UTF-8");
}

TEST(PassThroughSwitch, IsPerThreadAndNests) {
  EXPECT_FALSE(pass_through());
  {
    PassThrough outer;
    {
      PassThrough inner;
      EXPECT_TRUE(pass_through());
    }
    EXPECT_TRUE(pass_through()) << "an inner scope must not switch the outer one off";
    // Starts as true, so a false can only have come from the other thread.
    bool elsewhere = true;
    std::thread([&] { elsewhere = pass_through(); }).join();
    EXPECT_FALSE(elsewhere);
  }
  EXPECT_FALSE(pass_through());
}

} // namespace
} // namespace tov::secrets
