// The engine's English texts, exactly: connection errors, adapter errors,
// status answers and checksums.

#include <string>

#include <gtest/gtest.h>

#include "engine/core/engine_error.hpp"
#include "engine/core/net_error.hpp"
#include "engine/core/verify.hpp"

namespace tov::download {
namespace {

using boost::asio::ip::make_address;

struct CleanCase {
  const char* name;
  std::string text;
  std::string cleaned;
};

class IoErrorText : public testing::TestWithParam<CleanCase> {};

TEST_P(IoErrorText, DropsTheErrorNumberAndTrailingFullStops) {
  EXPECT_EQ(io_error_text(GetParam().text), GetParam().cleaned);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IoErrorText,
    testing::Values(CleanCase{"suffix_and_full_stop", "Connection refused. (os error 111)",
                              "Connection refused"},
                    CleanCase{"suffix_not_at_the_end", "  Access denied. (os error 5) while opening...  ",
                              "Access denied. (os error 5) while opening"},
                    CleanCase{"cut_at_the_last_suffix", "a (os error 1) b (os error 2)", "a (os error 1) b"},
                    CleanCase{"several_full_stops", "timed out...", "timed out"},
                    CleanCase{"only_full_stops", "  ... ", ""}, CleanCase{"empty", "", ""},
                    CleanCase{"unicode_white_space", "\u00a0\u3000reset by peer.\u2003", "reset by peer"},
                    CleanCase{"invalid_utf8_kept", "\xff bad \xfe", "\xff bad \xfe"},
                    CleanCase{"full_stop_then_space_stays", "gone .  ", "gone "}),
    [](const auto& info) { return info.param.name; });

TEST(NoCertificatesText, IsTheWholeSentence) {
  EXPECT_EQ(EngineError(EngineError::NoCertificates{}).message(),
            "this system has no trusted certificates to check the server with (install the ca-certificates "
            "package)");
}

struct TextCase {
  const char* name;
  EngineError error;
  std::string text;
};

class EngineErrorText : public testing::TestWithParam<TextCase> {};

TEST_P(EngineErrorText, IsTheExactSentence) {
  EXPECT_EQ(GetParam().error.message(), GetParam().text);
  EXPECT_EQ(error_text(GetParam().error), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineErrorText,
    testing::Values(
        TextCase{"net_without_cause", EngineError::Net{NetKind::connect, {}}, "cannot connect to the server"},
        TextCase{"net_with_cause", EngineError::Net{NetKind::timeout, net::NetCause::text("timed out")},
                 "the server did not answer in time (timed out)"},
        TextCase{"net_lost", EngineError::Net{NetKind::lost, {}},
                 "the connection was lost while receiving data"},
        TextCase{"net_tls", EngineError::Net{NetKind::tls, net::NetCause::text("bad record mac")},
                 "the secure connection failed (bad record mac)"},
        TextCase{"status", EngineError::Status{404}, "server answered 404 Not Found"},
        TextCase{"status_unknown", EngineError::Status{499}, "server answered 499 <unknown status code>"},
        TextCase{"throttled", EngineError::Throttled{429, std::nullopt},
                 "server busy (429 Too Many Requests)"},
        TextCase{"throttled_503", EngineError::Throttled{503, std::chrono::seconds(5)},
                 "server busy (503 Service Unavailable)"},
        TextCase{"adapter_down", EngineError::Adapter{{net::AdapterError::Down{"tun0"}}},
                 "the network adapter tun0 is not connected"},
        TextCase{"adapter_family_v6",
                 EngineError::Adapter{{net::AdapterError::Family{"eth0", make_address("2001:db8::1")}}},
                 "2001:db8::1 can't be reached through eth0: it has no address of that kind (IPv4 or IPv6)"},
        TextCase{
            "adapter_family_v4",
            EngineError::Adapter{
                {net::AdapterError::Family{"tun0 (fd00::2)", make_address("93.184.216.34")}}},
            "93.184.216.34 can't be reached through tun0 (fd00::2): it has no address of that kind (IPv4 or "
            "IPv6)"},
        TextCase{"adapter_unbound", EngineError::Adapter{{net::AdapterError::Unbound{"wg0"}}},
                 "a server on this computer sent the download elsewhere, which would not go through wg0"},
        TextCase{"adapter_not_supported",
                 EngineError::Adapter{{net::AdapterError::NotSupported{"wg0", "ftps://"}}},
                 "ftps://, can't go through a chosen network adapter (wg0) yet"}),
    [](const auto& info) { return info.param.name; });

TEST(AdapterErrorText, AZoneIndexIsNotPartOfTheAddressShown) {
  net::AdapterError error{net::AdapterError::Family{"eth0", make_address("fe80::1%1")}};
  EXPECT_EQ(net::adapter_error_text(error),
            "fe80::1 can't be reached through eth0: it has no address of that kind (IPv4 or IPv6)");
}

struct UrlCase {
  const char* given;
  const char* shown;
};

class UrlWithoutPassword : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlWithoutPassword, KeepsTheUserName) {
  auto address = url::Url::parse(GetParam().given);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->without_password().serialize(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlWithoutPassword,
                         testing::Values(UrlCase{"ftp://user:secret@host/dir/file",
                                                 "ftp://user@host/dir/file"},
                                         UrlCase{"ftps://:secret@host:2121/", "ftps://host:2121/"},
                                         UrlCase{"ftp://user@host/", "ftp://user@host/"},
                                         UrlCase{"ftp://host/a;type=i", "ftp://host/a;type=i"}));

struct HashCase {
  verify::HashAlgo algo;
  std::vector<std::uint8_t> value;
  const char* text;
};

class HashText : public testing::TestWithParam<HashCase> {};

TEST_P(HashText, LowerCaseNameWithoutDashAndLowerCaseHex) {
  EXPECT_EQ(verify::hash_text({GetParam().algo, GetParam().value}), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HashText,
    testing::Values(HashCase{verify::HashAlgo::crc32, {0xCB, 0xF4, 0x39, 0x26}, "crc32:cbf43926"},
                    HashCase{verify::HashAlgo::md5, {0xD4, 0x1D, 0x8C, 0xD9}, "md5:d41d8cd9"},
                    HashCase{verify::HashAlgo::sha1, {0x00, 0x0A, 0xFF}, "sha1:000aff"},
                    HashCase{verify::HashAlgo::sha256, {0xE3, 0xB0}, "sha256:e3b0"},
                    HashCase{verify::HashAlgo::sha512, {}, "sha512:"}));

TEST(HashText, DisplayNames) {
  EXPECT_EQ(verify::display_name(verify::HashAlgo::crc32), "CRC32");
  EXPECT_EQ(verify::display_name(verify::HashAlgo::md5), "MD5");
  EXPECT_EQ(verify::display_name(verify::HashAlgo::sha1), "SHA-1");
  EXPECT_EQ(verify::display_name(verify::HashAlgo::sha256), "SHA-256");
  EXPECT_EQ(verify::display_name(verify::HashAlgo::sha512), "SHA-512");
}

} // namespace
} // namespace tov::download
