/*
 * Removes stored sign-ins from the keychain and reports an exit code with the texts for output and
 * error. Entries are listed by service, narrowed to one folder's namespace if one is given, and
 * removed one by one until a removal fails.
 */
#include "app/secrets/forget.hpp"

#include <gtest/gtest.h>

#include "secrets_support.hpp"

namespace tov::secrets {
namespace {

TEST(ForgetSignIns, RemovesEveryFoldersEntriesAndNoOtherProgramsOnes) {
  test::FakeKeychain keychain;
  keychain.put("TOV-test-f", "0a1b2c3d/proxy", "a");
  keychain.put("TOV-test-f", "0a1b2c3d/debrid/7", "b");
  keychain.put("TOV-test-f", "ffffffff/proxy", "another folder");
  keychain.put("TOV-test-g", "0a1b2c3d/proxy", "another program");
  // The empty namespace takes in each folder of the service: two entries under 0a1b2c3d and one
  // under ffffffff make 3.
  ForgetOutcome outcome = forget_all_sign_ins(keychain, "TOV-test-f", "");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out, "3 sign-in(s) removed from the keychain\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(keychain.size(), 1u);
  EXPECT_TRUE(keychain.get("TOV-test-g", "0a1b2c3d/proxy"));
}

TEST(ForgetSignIns, WithANamespaceRemovesThatFoldersEntriesAlone) {
  test::FakeKeychain keychain;
  keychain.put("TOV-test-f", "0a1b2c3d/proxy", "a");
  keychain.put("TOV-test-f", "0a1b2c3d/debrid/7", "b");
  keychain.put("TOV-test-f", "ffffffff/proxy", "another folder");
  keychain.put("TOV-test-g", "0a1b2c3d/proxy", "another program");
  ForgetOutcome outcome = forget_all_sign_ins(keychain, "TOV-test-f", "0a1b2c3d");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out, "2 sign-in(s) removed from the keychain\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(keychain.size(), 2u);
  EXPECT_TRUE(keychain.get("TOV-test-f", "ffffffff/proxy"));
  EXPECT_TRUE(keychain.get("TOV-test-g", "0a1b2c3d/proxy"));

  // A second run finds nothing left and still reports its count.
  outcome = forget_all_sign_ins(keychain, "TOV-test-f", "0a1b2c3d");
  EXPECT_EQ(outcome.out, "0 sign-in(s) removed from the keychain\n");
}

// `on_list` picks the call that fails: the listing, or the first removal after a listing that
// worked.
struct FailureCase {
  const char* what;
  bool on_list;
  KeychainError error;
  ForgetOutcome outcome;
};

// A missing keychain counts as success with no output, not even a count of zero. Other errors give
// exit code 1 and their message on the error side.
TEST(ForgetSignIns, SaysNothingWithoutAKeychainAndFailsOtherwise) {
  const FailureCase cases[] = {
      {"no keychain to list", true, KeychainError(KeychainErrorKind::no_keychain, "no bus"), {0, "", ""}},
      {"no keychain to delete in", false, KeychainError(KeychainErrorKind::no_keychain), {0, "", ""}},
      {"locked", false, KeychainError(KeychainErrorKind::locked), {1, "", "Error: the keychain is locked\n"}},
      {"other",
       true,
       KeychainError(KeychainErrorKind::other, "D-Bus said no"),
       {1, "", "Error: D-Bus said no\n"}},
  };
  for (const auto& c : cases) {
    test::FakeKeychain keychain;
    keychain.put("TOV-test-f", "0a1b2c3d/proxy", "a");
    keychain.put("TOV-test-f", "0a1b2c3d/login/x", "b");
    (c.on_list ? keychain.list_error : keychain.remove_error) = c.error;
    ForgetOutcome outcome = forget_all_sign_ins(keychain, "TOV-test-f", "0a1b2c3d");
    EXPECT_EQ(outcome.exit_code, c.outcome.exit_code) << c.what;
    EXPECT_EQ(outcome.out, c.outcome.out) << c.what;
    EXPECT_EQ(outcome.err, c.outcome.err) << c.what;
    // Two entries match, so a count of 1 shows that the second was not tried.
    if (!c.on_list) {
      EXPECT_EQ(keychain.removes, 1) << c.what << ": the first failure stops the removals";
    }
  }
}

} // namespace
} // namespace tov::secrets
