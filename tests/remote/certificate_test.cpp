#include "remote/certificate.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace tov::remote {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The real openssl program's reading, so that our writer is judged by
// another parser than our own.
std::string openssl_text(const std::filesystem::path& der) {
  auto command = fmt::format(
      "openssl x509 -inform DER -in '{}' -noout -text -fingerprint -sha256 -dates 2>&1", der.string());
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

class CertificateTest : public ::testing::Test {
protected:
  test::TempDir dir;
  std::filesystem::path folder = dir / "data" / "remote";
  std::vector<std::string> names{"localhost", "mypc", "192.168.1.5", "fd00::7"};
};

TEST_F(CertificateTest, NewCertificateAsOpensslReadsIt) {
  auto made = load_or_make_certificate(folder, names);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(mode_of(folder), 0700U);
  EXPECT_EQ(mode_of(folder / "key.der"), 0600U);
  EXPECT_EQ(read_text(folder / "cert.json"), fmt::format("{{\"until\":{}}}", day_number() + 800));
  EXPECT_EQ(made->fingerprint, fingerprint_text(read_text(folder / "cert.der")));
  EXPECT_EQ(made->fingerprint.size(), 95U);

  auto text = openssl_text(folder / "cert.der");
  EXPECT_NE(text.find("sha256 Fingerprint=" + made->fingerprint), std::string::npos) << text;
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
    auto before = load_or_make_certificate(folder, names);
    ASSERT_TRUE(before);
    write_text(folder / "cert.json", c.made);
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
  write_text(folder / "key.der", "garbage");
  EXPECT_FALSE(load_or_make_certificate(folder, names));
  EXPECT_EQ(read_text(folder / "key.der"), "garbage");
  std::filesystem::remove(folder / "cert.json");
  EXPECT_TRUE(load_or_make_certificate(folder, names));

  std::filesystem::remove(folder / "cert.der");
  EXPECT_TRUE(load_or_make_certificate(folder, names)); // a missing file makes a new pair
}

TEST(CivilDate, Table) {
  EXPECT_EQ(civil_date(0), (CivilDate{1970, 1, 1}));
  EXPECT_EQ(civil_date(20'000), (CivilDate{2024, 10, 4}));
  EXPECT_EQ(civil_date(11'016), (CivilDate{2000, 2, 29}));
}

} // namespace
} // namespace tov::remote
