// The "kind" member of a stored debrid sign-in: exactly "token" or "oauth".

#include "app/secrets/credential_kind.hpp"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tov::secrets {
namespace {

// Reads one kind from a whole JSON text. TRY hands the first error straight back, so a failed read
// never gets as far as finish().
json::Result<CredentialKind> read_kind(std::string_view text) {
  json::Tape tape = json::Tape::parse(text);
  json::Reader reader(tape);
  CredentialKind kind = TRY(read_credential_kind(reader));
  // The kind is returned only once finish() has succeeded too; an error there fails the whole
  // read.
  TRY(reader.finish());
  return kind;
}

struct KindCase {
  const char* name;
  std::string json;
  // Empty means that reading must fail with exactly `error`; when it is set, `error` is not looked
  // at.
  std::optional<CredentialKind> kind;
  std::string error; // the message when reading fails
  // GoogleTest finds this by argument-dependent lookup and shows the JSON text for a case, not the
  // struct's raw bytes.
  friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.json; }
};

class ReadKind : public testing::TestWithParam<KindCase> {};

TEST_P(ReadKind, TakesOnlyTheTwoLowerCaseNames) {
  const KindCase& c = GetParam();
  auto kind = read_kind(c.json);
  if (c.kind) {
    // ASSERT leaves the test here on failure, so the next line never dereferences a result that
    // holds an error.
    ASSERT_TRUE(kind) << kind.error().message();
    EXPECT_EQ(*kind, *c.kind);
  } else {
    ASSERT_FALSE(kind);
    EXPECT_EQ(kind.error().message(), c.error);
  }
}

// The messages are compared whole, position included. A refused string is reported at its closing
// quote: "OAuth" with its quotes is 7 characters, so column 7, and the empty string gives column
// 2. The object is reported at column 0. Case names become part of the test names, hence
// underscores and no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadKind,
    testing::Values(KindCase{"token", R"("token")", CredentialKind::token, ""},
                    KindCase{"oauth", R"("oauth")", CredentialKind::oauth, ""},
                    KindCase{"capitalised", R"("OAuth")", std::nullopt,
                             "unknown variant `OAuth`, expected `token` or `oauth` at line 1 column 7"},
                    KindCase{"upper_case", R"("TOKEN")", std::nullopt,
                             "unknown variant `TOKEN`, expected `token` or `oauth` at line 1 column 7"},
                    KindCase{"empty", R"("")", std::nullopt,
                             "unknown variant ``, expected `token` or `oauth` at line 1 column 2"},
                    KindCase{"padded", R"(" token")", std::nullopt,
                             "unknown variant ` token`, expected `token` or `oauth` at line 1 column 8"},
                    KindCase{"number", "1", std::nullopt,
                             "invalid type: integer `1`, expected variant identifier at line 1 column 1"},
                    KindCase{"null", "null", std::nullopt,
                             "invalid type: null, expected variant identifier at line 1 column 4"},
                    KindCase{"unit_object", R"({"token":null})", std::nullopt,
                             "invalid type: map, expected variant identifier at line 1 column 0"}),
    [](const auto& info) { return info.param.name; });

// Inside a sign-in record the kind decides which members follow.
struct SignIn {
  CredentialKind kind = CredentialKind::token;
  std::optional<std::string> token;
  friend bool operator==(const SignIn&, const SignIn&) = default;
};

} // namespace
} // namespace tov::secrets

// A specialization has to stand in a namespace enclosing the template, so both namespaces are
// closed above and reopened below. It must also come before the first read or write of a SignIn.
template <> struct tov::json::Describe<tov::secrets::SignIn> {
  static constexpr std::string_view name = "SignIn";
  static constexpr auto fields = std::tuple{
      json::field("kind", &tov::secrets::SignIn::kind),
      json::field("token", &tov::secrets::SignIn::token).write_if_present(),
  };
};

namespace tov::secrets {
namespace {

TEST(CredentialKindField, ReadsAndWritesTheSameWayInsideARecord) {
  // The members come in the other order than in Describe, and a null token is accepted.
  auto oauth = json::read<SignIn>(R"({"token": null, "kind": "oauth"})");
  ASSERT_TRUE(oauth) << oauth.error().message();
  EXPECT_EQ(oauth->kind, CredentialKind::oauth);
  EXPECT_FALSE(json::read<SignIn>(R"({"kind": "Oauth"})"));
  EXPECT_FALSE(json::read<SignIn>(R"({"kind": {"oauth": null}})"));
  EXPECT_EQ(json::write(SignIn{CredentialKind::token, "t"}, json::Style::compact).value(),
            R"({"kind":"token","token":"t"})");
  // An empty token is left out of the text, not written as null.
  EXPECT_EQ(json::write(SignIn{CredentialKind::oauth, std::nullopt}, json::Style::compact).value(),
            R"({"kind":"oauth"})");
}

} // namespace
} // namespace tov::secrets
