/*
 * Checks when a certificate and key pair on disk is made, kept or refused, and how a day number
 * becomes a date. The fixture's tests call load_or_make_certificate on a folder inside a temporary
 * directory, then look at the files it leaves: cert.der, key.der and cert.json. Between calls they
 * damage or delete one of these and see whether the next call succeeds or the fingerprint changes.
 * The folder carries state from call to call, so the steps within a test depend on their order.
 */
#include "remote/certificate.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "run_command.hpp"
#include "support/temp_dir.hpp"

namespace tov::remote {
namespace {

class CertificateTest : public ::testing::Test {
protected:
  test::TempDir dir;
  // Built from dir, so it must be declared after it. Neither level below dir exists yet: the first
  // load has to create both.
  std::filesystem::path folder = dir / "data" / "remote";
  std::vector<std::string> names{"localhost", "mypc", "192.168.1.5", "fd00::7"};
};

TEST_F(CertificateTest, NewCertificateAsOpensslReadsIt) {
  auto made = load_or_make_certificate(folder, names);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(test::mode_of(folder), 0700U);
  EXPECT_EQ(test::mode_of(folder / "key.der"), 0600U);
  EXPECT_EQ(test::read_file(folder / "cert.json"), fmt::format("{{\"until\":{}}}", day_number() + 800));
  EXPECT_EQ(made->fingerprint, fingerprint_text(test::read_file(folder / "cert.der")));
  // A SHA-256 digest has 32 bytes: 64 hex digits and 31 separators give 95 characters.
  EXPECT_EQ(made->fingerprint.size(), 95U);

  auto text = test::run_command(
      fmt::format("openssl x509 -inform DER -in '{}' -noout -text -fingerprint -sha256 -dates 2>&1",
                  (folder / "cert.der").string()));
  EXPECT_NE(text.find("sha256 Fingerprint=" + made->fingerprint), std::string::npos) << text;
  // openssl prints IPv6 groups in full and in capitals, so fd00::7 has to be looked for in its
  // long form.
  EXPECT_NE(text.find("DNS:localhost, DNS:mypc, IP Address:192.168.1.5, IP Address:FD00:0:0:0:0:0:0:7"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("TLS Web Server Authentication"), std::string::npos);
  EXPECT_EQ(text.find("TLS Web Client Authentication"), std::string::npos);
  EXPECT_NE(text.find("Subject: CN = Tolvane"), std::string::npos);
  EXPECT_NE(text.find("Issuer: CN = Tolvane"), std::string::npos);
  EXPECT_NE(text.find("ASN1 OID: prime256v1"), std::string::npos);
  EXPECT_NE(text.find("ecdsa-with-SHA256"), std::string::npos);
  auto yesterday = civil_date(day_number() - 1);
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Validity starts at midnight GMT of the previous day. openssl pads a one-digit day with a
  // space, and {:2} does the same: day 5 gives "Jan  5 00:00:00".
  EXPECT_NE(text.find(fmt::format("notBefore={} {:2} 00:00:00 {} GMT", months[yesterday.month - 1],
                                  yesterday.day, yesterday.year)),
            std::string::npos)
      << text;
}

TEST_F(CertificateTest, ReuseDependsOnTheDaysLeft) {
  auto first = load_or_make_certificate(folder, names);
  ASSERT_TRUE(first);
  struct Case {
    std::string made;
    bool reused;
  };
  auto today = day_number();
  // The limit lies between 30 and 31 days left: 31 keeps the pair, 30 replaces it. The number
  // counts even inside a bare array, while a negative, fractional or absent one means a new pair.
  const Case cases[] = {
      {fmt::format("{{\"until\":{}}}", today + 31), true},
      {fmt::format(" {{ \"other\": [1],\n \"until\" : {} }}\n", today + 31), true},
      {fmt::format("[{}]", today + 31), true},
      {fmt::format("{{\"until\":{}}}", today + 30), false},
      {"{\"until\":-5}", false},
      {"{\"until\":1.5}", false},
      {"[]", false},
      {"garbage", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.made);
    // Leaves a valid pair whatever the previous case did, so the fingerprint below is compared
    // with one known to be on disk.
    auto before = load_or_make_certificate(folder, names);
    ASSERT_TRUE(before);
    test::write_file(folder / "cert.json", c.made);
    // The names differ from those of the first call on purpose: a reused pair keeps its
    // fingerprint although other names are asked for.
    auto after = load_or_make_certificate(folder, {"localhost", "10.9.9.9"});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->fingerprint == before->fingerprint, c.reused);
  }
}

TEST_F(CertificateTest, BadInputFailsAndLeavesFiles) {
  auto bad_name = load_or_make_certificate(folder, {"localhost", "caf\xc3\xa9"});
  EXPECT_FALSE(bad_name);
  EXPECT_FALSE(std::filesystem::exists(folder / "cert.der"));

  ASSERT_TRUE(load_or_make_certificate(folder, names));
  // cert.json still promises enough days here, so the damaged key is read and reported as an error
  // instead of being replaced.
  test::write_file(folder / "key.der", "garbage");
  EXPECT_FALSE(load_or_make_certificate(folder, names));
  EXPECT_EQ(test::read_file(folder / "key.der"), "garbage");
  // Without cert.json nothing is left to reuse, and the same garbage key no longer stands in the
  // way.
  std::filesystem::remove(folder / "cert.json");
  EXPECT_TRUE(load_or_make_certificate(folder, names));

  std::filesystem::remove(folder / "cert.der");
  EXPECT_TRUE(load_or_make_certificate(folder, names)); // a missing file makes a new pair
}

// A folder that cannot be made is named in the error the user is shown.
TEST_F(CertificateTest, AFolderThatCannotBeMadeIsNamed) {
  test::write_file(dir / "plain", "a file where a folder should be");
  const std::filesystem::path under_a_file = dir / "plain" / "remote";
  auto made = load_or_make_certificate(under_a_file, names);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().message().find(under_a_file.string()), std::string::npos) << made.error().message();
  EXPECT_NE(made.error().message().find("Not a directory"), std::string::npos) << made.error().message();
}

// Day 0 is the Unix epoch. Day 10,957 is 1 January 2000, and 59 days later comes 29 February,
// which exists because 2000 divides by 400.
TEST(CivilDate, Table) {
  EXPECT_EQ(civil_date(0), (CivilDate{1970, 1, 1}));
  EXPECT_EQ(civil_date(20'000), (CivilDate{2024, 10, 4}));
  EXPECT_EQ(civil_date(11'016), (CivilDate{2000, 2, 29}));
}

} // namespace
} // namespace tov::remote
