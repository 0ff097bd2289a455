/*
 * Turns a sign-in into one compact JSON record and reads it back, with the `kind` key choosing
 * between a token and an OAuth sign-in. An account stores that record as its secret, and
 * `credential_from_value` joins what it reads there with the account's id and service.
 */
#include "app/secrets/credential.hpp"

#include <gtest/gtest.h>

namespace tov::secrets {
namespace {

TEST(DebridCredential, IsWrittenCompactlyWithItsKindFirst) {
  EXPECT_EQ(credential_text(Token{"t\"1"}), R"({"kind":"token","token":"t\"1"})");
  EXPECT_EQ(credential_text(Oauth{"id", "sec", "ref"}),
            R"({"kind":"oauth","client_id":"id","client_secret":"sec","refresh_token":"ref"})");
  for (const Credential& c : {Credential(Token{"abc"}), Credential(Oauth{"a", "b", "c"})})
    EXPECT_EQ(read_credential(credential_text(c)), c);
}

TEST(DebridCredential, ReadsOnlyCompleteRecords) {
  // Key order, blanks and unknown keys do not matter. The kind must match to the letter, and a
  // missing or repeated key, a needed value that is no string, or text after the object refuses
  // the whole record instead of giving a partial one.
  const std::pair<const char*, std::optional<Credential>> cases[] = {
      {R"({"kind":"token","token":"abc"})", Token{"abc"}},
      {" \t\r\n{ \"token\" : \"abc\" , \"kind\" : \"token\" }\n ", Token{"abc"}},
      {R"({"kind":"oauth","client_id":"i","client_secret":"s","refresh_token":"r","expires":5})",
       Oauth{"i", "s", "r"}},
      {R"({"kind":"token","token":"abc","client_id":7})", Token{"abc"}}, // the other kind's key is ignored
      {R"({"kind":"oauth","client_id":"i","client_secret":"s"})", std::nullopt},
      {R"({"kind":"Token","token":"abc"})", std::nullopt},
      {R"({"kind":"other","token":"abc"})", std::nullopt},
      {R"({"token":"abc"})", std::nullopt},
      {R"({"kind":"token","token":5})", std::nullopt},
      {R"({"kind":"token","token":"a","token":"b"})", std::nullopt},
      {R"({"kind":"token","token":"abc"} x)", std::nullopt},
      {R"(["token","abc"])", std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(read_credential(text), expected) << text;
}

TEST(DebridCredential, AnAccountGivesItsSignIn) {
  DebridAccount account{42, DebridService::all_debrid, true, "ann", "", R"({"kind":"token","token":"t"})"};
  EXPECT_EQ(credential_from_value(account), (DebridSignIn{Token{"t"}, 42, DebridService::all_debrid}));
  // An empty secret is no record, so the account yields no sign-in although its id and service are
  // still set.
  account.secret.clear(); // signed out, or a secret that did not read
  EXPECT_EQ(credential_from_value(account), std::nullopt);
}

} // namespace
} // namespace tov::secrets
