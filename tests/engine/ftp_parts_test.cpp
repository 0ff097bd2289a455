// The FTP client's pure parts: replies, addresses and credentials, error
// conversion, passive answers, features, time stamps and the session pool.

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "engine/download/ftp_download.hpp"
#include "engine/fake_clock.hpp"
#include "engine/ftp/ftp_features.hpp"
#include "engine/ftp/ftp_pool.hpp"
#include "engine/ftp/ftp_reply.hpp"
#include "engine/ftp/ftp_session.hpp"
#include "engine/ftp/ftp_url.hpp"

namespace tov::ftp {
namespace {

using download::EngineError;
using download::NetKind;

// The parse result is dereferenced without a check, so the text must be an address that
// url::Url::parse accepts. Cases about refused addresses therefore use ones that parse and fail
// later, in ftp_params_for.
url::Url parts_address(std::string_view text) {
  return *url::Url::parse(text);
}

// ---- replies ------------------------------------------------------------------

TEST(FtpReplyReader, CutsSingleAndMultiLineRepliesAcrossPieces) {
  ReplyReader reader;
  std::optional<ClientError> error;
  // The piece stops in the middle of the feature line, so the reader has to hand out the finished
  // 220 reply and hold on to the rest.
  reader.feed("220 ready\r\n211-Features:\r\n EP");
  auto first = reader.next(error);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->code, 220u);
  EXPECT_EQ(first->text, "220 ready\r\n");
  // No reply together with no error means that more bytes are needed; a malformed reply would set
  // the error instead.
  EXPECT_FALSE(reader.next(error)) << "the multi-line reply is incomplete";
  EXPECT_FALSE(error);
  // A line that starts with the code and a hyphen does not end it.
  reader.feed("SV\r\n211-still\r\n211 End\r\n");
  auto second = reader.next(error);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->code, 211u);
  // The halves " EP" and "SV" join into one line, and the text keeps every line break, the last
  // one included.
  EXPECT_EQ(second->text, "211-Features:\r\n EPSV\r\n211-still\r\n211 End\r\n");
  EXPECT_TRUE(reader.empty());
}

TEST(FtpReplyReader, RefusesWhatCannotBeAReply) {
  // The inputs are a line without a code, a code of two digits, and an overlong run of digits. The
  // last has no line break, so the reader must refuse it by length instead of waiting for the line
  // to end.
  for (std::string bytes :
       {std::string("hello\r\n"), std::string("22 short\r\n"), std::string(k_reply_line_limit + 10, '2')}) {
    ReplyReader reader;
    std::optional<ClientError> error;
    reader.feed(bytes);
    EXPECT_FALSE(reader.next(error));
    // Cut to 20 bytes so that a failure does not print the overlong line.
    ASSERT_TRUE(error) << bytes.substr(0, 20);
    EXPECT_EQ(error->message, k_invalid_syntax);
  }
}

TEST(FtpReplyError, KeepsTheFirstLineWithoutOneCode) {
  // Just one code is taken off: the server's own repetition of 550 stays in the text.
  EXPECT_EQ(reply_error({550, "550 550 No such file\r\n"}),
            EngineError(EngineError::FtpReply{550, "550 No such file"}));
  // The hyphen after the code counts as a separator, and the later lines are dropped.
  EXPECT_EQ(reply_error({530, "530-Login incorrect.\r\n530-more\r\n530 end\r\n"}),
            EngineError(EngineError::FtpReply{530, "Login incorrect."}));
  // Spaces before the code are skipped. The byte FF is not valid UTF-8 and becomes the replacement
  // character U+FFFD, which is EF BF BD.
  EXPECT_EQ(reply_error({502, "  502 \xFF bad\r\n"}),
            EngineError(EngineError::FtpReply{502, "\xEF\xBF\xBD bad"}));
}

TEST(FtpEngineError, ConvertsEachKindOfClientFailure) {
  // A timeout overrides the kind passed in, here connect, and its text is dropped.
  EXPECT_EQ(engine_error({ClientError::Kind::timed_out, "whatever", {}}, NetKind::connect),
            EngineError(EngineError::Net{NetKind::timeout, {}}));
  // An io failure keeps the caller's kind and loses the "(os error 111)" tail.
  EXPECT_EQ(engine_error({ClientError::Kind::io, "Connection refused (os error 111)", {}}, NetKind::connect),
            EngineError(EngineError::Net{NetKind::connect, net::NetCause::text("Connection refused")}));
  // A secure failure becomes tls although the caller passed lost, and the closing full stop is
  // removed.
  EXPECT_EQ(engine_error({ClientError::Kind::secure, "certificate verify failed.", {}}, NetKind::lost),
            EngineError(EngineError::Net{NetKind::tls, net::NetCause::text("certificate verify failed")}));
  EXPECT_EQ(engine_error({ClientError::Kind::other, std::string(k_invalid_syntax), {}}, NetKind::lost),
            EngineError(
                EngineError::Net{NetKind::lost, net::NetCause::text("Response contains an invalid syntax")}));
  // A command that cannot be sent is blamed on the address, so the network kind passed in plays no
  // part.
  EXPECT_EQ(
      engine_error({ClientError::Kind::unsendable, std::string(k_command_with_newline), {}}, NetKind::lost),
      EngineError(EngineError::BadAddress{"FTP command must not contain CR or LF"}));
  EXPECT_EQ(engine_error({ClientError::Kind::reply, {}, {421, "421 bye\r\n"}}, NetKind::lost),
            EngineError(EngineError::FtpReply{421, "bye"}));
}

// ---- addresses ------------------------------------------------------------------

struct UrlCase {
  // Also becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  std::string name;
  std::string url;
  download::HeaderMap headers;
  // The expected results after percent-decoding: the host without IPv6 brackets, the path without
  // the one slash that separates it from the host.
  std::string host, user, password, path;
  std::uint16_t port;
  FtpTls tls;
};

class FtpUrlTable : public testing::TestWithParam<UrlCase> {};

TEST_P(FtpUrlTable, FixesServerSignInPathAndMode) {
  const auto& c = GetParam();
  auto target = download::ftp_params_for(parts_address(c.url), c.headers, download::default_settings());
  // Must stop the test on failure, because the checks below dereference the target.
  ASSERT_TRUE(target) << target.error().message();
  EXPECT_EQ((*target)->host, c.host);
  EXPECT_EQ((*target)->user, c.user);
  EXPECT_EQ((*target)->password, c.password);
  EXPECT_EQ((*target)->path, c.path);
  EXPECT_EQ((*target)->port, c.port);
  EXPECT_EQ((*target)->tls_mode, c.tls);
  // The TLS configuration exists exactly when the mode is not Plain.
  EXPECT_EQ(bool((*target)->tls_config), c.tls != FtpTls::Plain);
}

// The password contains colons itself, so the header row passes only if the split is at the first
// one: user "hd", password "pw:with:colons".
const std::string k_basic = "Basic " + base64::encode("hd:pw:with:colons");

// The scheme alone fixes the TLS mode: ftps with a written port 21 is still Implicit, and 990 is
// only its default port. User "ftp" turns into the anonymous sign-in, while "Anonymous" is kept as
// written with an empty password. An Authorization header counts only when the address has no
// password, and then replaces the user too, so "ann" becomes "hd". One leading slash goes from the
// path, so "//srv/file.iso" stays absolute as "/srv/file.iso".
INSTANTIATE_TEST_SUITE_P(
    Cases, FtpUrlTable,
    testing::Values(
        UrlCase{"anonymous_default",
                "ftp://example.com/pub/file.iso",
                {},
                "example.com",
                "anonymous",
                "tov@",
                "pub/file.iso",
                21,
                FtpTls::Plain},
        UrlCase{"ftpes_port_21", "ftpes://h/x", {}, "h", "anonymous", "tov@", "x", 21, FtpTls::Explicit},
        UrlCase{"ftps_port_990", "ftps://h/x", {}, "h", "anonymous", "tov@", "x", 990, FtpTls::Implicit},
        UrlCase{
            "ftps_written_port", "ftps://h:21/x", {}, "h", "anonymous", "tov@", "x", 21, FtpTls::Implicit},
        UrlCase{
            "user_ftp_is_anonymous", "ftp://ftp@h/x", {}, "h", "anonymous", "tov@", "x", 21, FtpTls::Plain},
        UrlCase{"capital_anonymous_stays",
                "ftp://Anonymous@h/x",
                {},
                "h",
                "Anonymous",
                "",
                "x",
                21,
                FtpTls::Plain},
        UrlCase{"decoded_sign_in", "ftp://a%40b:p%3Aw@h/x", {}, "h", "a@b", "p:w", "x", 21, FtpTls::Plain},
        UrlCase{"header_when_no_password",
                "ftp://ann@h/x",
                {{"authorization", k_basic}},
                "h",
                "hd",
                "pw:with:colons",
                "x",
                21,
                FtpTls::Plain},
        UrlCase{"address_password_wins",
                "ftp://ann:pw@h/x",
                {{"Authorization", k_basic}},
                "h",
                "ann",
                "pw",
                "x",
                21,
                FtpTls::Plain},
        UrlCase{"type_suffix_and_space",
                "ftp://h/dir/a%20b.bin;type=i",
                {},
                "h",
                "anonymous",
                "tov@",
                "dir/a b.bin",
                21,
                FtpTls::Plain},
        UrlCase{"double_slash_is_absolute",
                "ftp://h//srv/file.iso",
                {},
                "h",
                "anonymous",
                "tov@",
                "/srv/file.iso",
                21,
                FtpTls::Plain},
        UrlCase{"ipv6_without_brackets",
                "ftp://[::1]:2121/",
                {},
                "::1",
                "anonymous",
                "tov@",
                "",
                2121,
                FtpTls::Plain}),
    [](const auto& info) { return info.param.name; });

TEST(FtpUrl, AnAddressWithoutServerFailsForGood) {
  auto target = download::ftp_params_for(parts_address("ftps:///x"), {}, download::default_settings());
  ASSERT_FALSE(target);
  EXPECT_EQ(target.error(), EngineError(EngineError::BadAddress{"it names no server"}));
  // Not transient, so trying again is not expected to help.
  EXPECT_FALSE(download::is_transient(target.error()));
}

TEST(FtpUrl, ControlCharactersInWhatCommandsCarryAreRefused) {
  struct Case {
    const char* url;
    download::HeaderMap headers;
    // The exact BadAddress text, which names the part that was refused: path, user name or
    // password.
    const char* why;
  };
  // The check has to follow decoding, since the addresses hold only escapes such as %0A. A CR LF
  // ends an FTP command, so a decoded one in a path would split the command in two. The last row
  // shows that credentials from the header get the same check as those in the address.
  const Case cases[] = {
      {"ftp://h/a%00b.bin", {}, "its path holds a control character"},
      {"ftp://h/a%0D%0ADELE%20b.bin", {}, "its path holds a control character"},
      {"ftp://h/a%0Ab.bin", {}, "its path holds a control character"},
      {"ftp://h/a%09b.bin", {}, "its path holds a control character"},
      {"ftp://h/a%1Bb.bin", {}, "its path holds a control character"},
      {"ftp://h/a%7Fb.bin", {}, "its path holds a control character"},
      {"ftp://a%0Ab:pw@h/x", {}, "its user name holds a control character"},
      {"ftp://a:p%00w@h/x", {}, "its password holds a control character"},
      {"ftp://h/x",
       {{"Authorization", "Basic " + base64::encode("ann:pw\r\nDELE x")}},
       "its password holds a control character"},
  };
  for (const auto& c : cases) {
    auto target = download::ftp_params_for(parts_address(c.url), c.headers, download::default_settings());
    ASSERT_FALSE(target) << c.url;
    EXPECT_EQ(target.error(), EngineError(EngineError::BadAddress{c.why})) << c.url;
    EXPECT_TRUE(download::is_permanent(target.error())) << c.url;
  }
}

TEST(FtpUrl, AnUnreadableRootFailsOnlyTheTlsModes) {
  auto settings = download::default_settings();
  // These bytes cannot be read as a root certificate.
  settings.extra_roots = {{0x01, 0x02, 0x03}};
  auto tls = download::ftp_params_for(parts_address("ftpes://h/x"), {}, settings);
  ASSERT_FALSE(tls);
  const auto* net = tls.error().get_if<EngineError::Net>();
  ASSERT_TRUE(net);
  EXPECT_EQ(net->kind, NetKind::tls);
  // The same settings work for plain ftp, which needs no roots.
  EXPECT_TRUE(download::ftp_params_for(parts_address("ftp://h/x"), {}, settings));
}

TEST(FtpUrl, SchemesAndPoolLimit) {
  EXPECT_TRUE(is_ftp_scheme(parts_address("ftpes://h/")));
  // The scheme must match as a whole: sftp ends in "ftp" but is a different protocol.
  EXPECT_FALSE(is_ftp_scheme(parts_address("sftp://h/")));
  auto settings = download::default_settings();
  // The pool limit follows the number of connections, held between 1 and 128: 0 gives 1, 8 stays
  // 8, and 500 gives 128.
  for (auto [connections, kept] : {std::pair{0u, 1u}, {1u, 1u}, {8u, 8u}, {500u, 128u}}) {
    settings.connections = connections;
    EXPECT_EQ((*download::ftp_params_for(parts_address("ftp://h/"), {}, settings))->pool.limit(), kept)
        << connections;
  }
}

TEST(FtpBasicCredentials, TakesOnlyWellFormedBasicHeaders) {
  auto encoded = [](std::string_view text) { return base64::encode(text); };
  // The scheme word is accepted as "Basic" or "basic"; the list below shows "BASIC" refused.
  EXPECT_EQ(basic_credentials(download::HeaderMap{{"Authorization", "basic " + encoded("u:p")}}),
            (std::pair<std::string, std::string>("u", "p")));
  // Refused in turn: no colon, text that is not base64, capitals, another scheme, a password that
  // is not UTF-8, and a scheme word with nothing after it.
  for (std::string value :
       {"Basic " + encoded("no colon"), std::string("Basic not*base64"), "BASIC " + encoded("u:p"),
        "Bearer " + encoded("u:p"), "Basic " + encoded("u:\xFF"), std::string("Basic")})
    EXPECT_FALSE(basic_credentials(download::HeaderMap{{"Authorization", value}})) << value;
}

// ---- passive answers, features, times ---------------------------------------------

TEST(FtpPassive, ReadsThePortAndNeverNeedsTheAddress) {
  // The last two numbers are the high and low byte of the port, here 51217. The first four are the
  // address, which is not returned.
  EXPECT_EQ(passive_port("227 Entering Passive Mode (192,168,1,10,200,17)."), 200 * 256 + 17);
  // The parentheses are optional: 4 * 256 + 1 = 1025.
  EXPECT_EQ(passive_port("227 =10,0,0,5,4,1"), 1025);
  // Each number has to fit a byte, so 256 is refused.
  EXPECT_FALSE(passive_port("227 Entering Passive Mode (1,2,3,4,256,1)"));
  EXPECT_FALSE(passive_port("227 Entering Passive Mode (1,2,3)"));
  EXPECT_EQ(extended_passive_port("229 Entering Extended Passive Mode (|||6446|)"), 6446);
  // 70000 is above 65535, the highest port.
  EXPECT_FALSE(extended_passive_port("229 Entering Extended Passive Mode (|||70000|)"));
  EXPECT_FALSE(extended_passive_port("229 (|1|6446|)"));
  // Twenty nines do not fit 64 bits, so the overflow must be noticed and not wrap into a plausible
  // number.
  EXPECT_FALSE(passive_port("227 Entering Passive Mode (1,2,3,4,99999999999999999999,1)"));
  EXPECT_FALSE(extended_passive_port("229 (|||99999999999999999999|)"));
  // Digits only: a sign is refused even though the number after it is a valid port.
  EXPECT_FALSE(extended_passive_port("229 (|||+6446|)"));
}

TEST(FtpFeatures, RestStreamAndEpsvInAnyCase) {
  auto features = parse_features("211-Features:\r\n epsv\r\n rest stream\r\n SIZE\r\n211 End\r\n");
  EXPECT_TRUE(has_rest_stream(features));
  EXPECT_EQ(features.count("epsv"), 1u);
  // REST alone or with another word is not enough; STREAM must follow it.
  EXPECT_FALSE(has_rest_stream(parse_features("211-F:\r\n REST\r\n211 End\r\n")));
  EXPECT_FALSE(has_rest_stream(parse_features("211-F:\r\n REST BLOCK\r\n211 End\r\n")));
}

TEST(FtpFeatures, ModificationTimes) {
  using namespace std::chrono;
  EXPECT_EQ(parse_mdtm("20240229123456"), sys_days(2024y / 2 / 29) + 12h + 34min + 56s);
  // The fraction is dropped, not rounded: .789 still gives second 56.
  EXPECT_EQ(parse_mdtm("20240229123456.789"), sys_days(2024y / 2 / 29) + 12h + 34min + 56s);
  EXPECT_TRUE(parse_mdtm("19691231235959")) << "valid, only too early to be kept";
  // 2023 is not a leap year, so 29 February does not exist.
  EXPECT_FALSE(parse_mdtm("20230229000000"));
  EXPECT_FALSE(parse_mdtm("2024022912345"));
  // The minute is 60, one past the highest.
  EXPECT_FALSE(parse_mdtm("20240229126056"));
  // A fraction is read as digits however long it is; anything else in the stamp is refused.
  EXPECT_EQ(parse_mdtm("20240229123456.1234567890123456789012"),
            sys_days(2024y / 2 / 29) + 12h + 34min + 56s);
  // Several of these have the right length, so counting characters is not enough: a sign or a
  // space may not stand in for a digit, and a point needs digits and nothing else after it.
  for (const char* bad : {"+0240229123456", "2024022912345 ", "20240229123456.", "20240229123456.5x",
                          "2024-2291234567", "20240229123456 .5"})
    EXPECT_FALSE(parse_mdtm(bad)) << bad;
  // Valid dates the system clock cannot hold still read.
  EXPECT_EQ(parse_mdtm("00010101000000"), sys_days(1y / 1 / 1));
  // This works because the result counts whole seconds; a 64-bit count of nanoseconds from 1970
  // ends in 2262.
  EXPECT_EQ(parse_mdtm("99991231235959"), sys_days(9999y / 12 / 31) + 23h + 59min + 59s);
}

TEST(FtpFeatures, OnlyTimesFrom1970ThatTheClockHoldsAreKept) {
  using namespace std::chrono;
  struct Case {
    sys_seconds stamp;
    bool kept;
  };
  // Both ends are probed: the first second of 1970 is kept and the one before it is not. At the
  // top, a 64-bit nanosecond clock runs out during April 2262, so 1 January 2262 fits and 2263
  // does not.
  const Case cases[] = {
      {sys_days(1970y / 1 / 1), true},
      {sys_days(2262y / 1 / 1), true},
      {sys_days(1969y / 12 / 31) + 23h + 59min + 59s, false},
      {sys_days(1y / 1 / 1), false},
      {sys_days(2263y / 1 / 1), false},
      {sys_days(9999y / 12 / 31), false},
  };
  for (const auto& c : cases) {
    auto kept = kept_modified(c.stamp);
    EXPECT_EQ(kept.has_value(), c.kept) << c.stamp.time_since_epoch().count();
    if (kept) {
      EXPECT_EQ(*kept, c.stamp);
    }
  }
}

// ---- the pool -------------------------------------------------------------------

class FtpPoolTest : public testing::Test {
protected:
  FtpPoolTest() {
    target.clock = &clock;
    target.pool.set_limit(2);
  }
  // Declared before target, which points to it, so that it is destroyed after target.
  test::FakeClock clock;
  FtpTarget target;
};

TEST_F(FtpPoolTest, HandsOutTheLatestAndKeepsAtMostTheLimit) {
  auto first = std::make_unique<Session>();
  auto second = std::make_unique<Session>();
  // Remembered before the move so the session can be recognised later; it is only compared, never
  // dereferenced.
  Session* later = second.get();
  return_connection(target, std::move(first));
  return_connection(target, std::move(second));
  return_connection(target, std::make_unique<Session>()); // a full pool closes it
  EXPECT_EQ(target.pool.size(), 2u);
  // The last one kept comes out first. This also shows that the full pool turned away the newcomer
  // and did not push out an older session.
  EXPECT_EQ(take_connection(target).get(), later);
  EXPECT_NE(take_connection(target), nullptr);
  EXPECT_EQ(take_connection(target), nullptr);
  EXPECT_TRUE(target.pool.empty());
}

TEST_F(FtpPoolTest, ClosesSessionsIdleThirtySeconds) {
  return_connection(target, std::make_unique<Session>());
  clock.advance(std::chrono::milliseconds(29'900));
  // The session taken here is destroyed at once, so the pool is empty when the second half starts.
  EXPECT_NE(take_connection(target), nullptr) << "29.9 s is still fresh";
  return_connection(target, std::make_unique<Session>());
  // Idle time counts from the return just above, and exactly 30 s is already too long.
  clock.advance(std::chrono::seconds(30));
  EXPECT_EQ(take_connection(target), nullptr);
  EXPECT_TRUE(target.pool.empty()) << "the stale session is closed, not kept";
}

TEST_F(FtpPoolTest, NeverKeepsABrokenSession) {
  auto session = std::make_unique<Session>();
  // Must come before the return: return_connection checks the session on its way in, so a broken
  // one never enters the pool.
  session->abort();
  return_connection(target, std::move(session));
  EXPECT_TRUE(target.pool.empty());
}

} // namespace
} // namespace tov::ftp
