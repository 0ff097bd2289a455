// The FTP client against real servers on 127.0.0.1: vsftpd (plain, explicit
// and implicit TLS, passive and active) and pyftpdlib (a sign-in, a PASV
// answer naming another address), and a silent server for time-outs.

#include <utility>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "engine/download/ftp_download.hpp"
#include "engine/fake_clock.hpp"
#include "engine/ftp/ftp_control.hpp"
#include "engine/ftp/ftp_features.hpp"
#include "engine/ftp/ftp_pool.hpp"
#include "engine/ftp/ftp_transfer.hpp"
#include "engine/ftp/ftp_url.hpp"
#include "engine/transfer_support.hpp"
#include "support/ftp_servers.hpp"
#include "support/silent_ftp_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace tov::ftp {
namespace {

using download::EngineError;
using download::NetKind;
using namespace std::chrono_literals;

constexpr std::uint64_t k_ftp_file_size = 300'000;
const auto k_file_time = std::chrono::sys_days(std::chrono::year(2021) / 3 / 4) + 5h + 6min + 7s;

struct Fetched {
  FileFacts facts;
  std::vector<std::uint8_t> bytes;
  bool pooled = false;
};

// Reads a whole transfer and ends it.
Task<std::expected<std::vector<std::uint8_t>, EngineError>> read_to_end(FtpTransfer& transfer, bool& pooled) {
  std::vector<std::uint8_t> bytes;
  while (true) {
    auto chunk = co_await transfer.next_chunk(CancelToken());
    if (!chunk)
      co_return std::unexpected(std::move(chunk).error());
    if (!*chunk)
      break;
    bytes.insert(bytes.end(), (*chunk)->begin(), (*chunk)->end());
  }
  pooled = co_await transfer.end_transfer(CancelToken());
  co_return bytes;
}

// Logs in, asks the features and reads the file from `offset`.
Task<std::expected<Fetched, EngineError>> fetch(std::shared_ptr<FtpTarget> target, std::uint64_t offset) {
  auto queried = co_await open_and_query(target, CancelToken());
  if (!queried)
    co_return std::unexpected(std::move(queried).error());
  auto stream =
      co_await start_transfer(*queried->session, target->path, offset, target->reply_timeout, CancelToken());
  if (!stream)
    co_return std::unexpected(std::move(stream).error());
  FtpTransfer transfer(std::move(queried->session), std::move(*stream), target, std::nullopt);
  Fetched fetched{queried->facts, {}, false};
  auto bytes = co_await read_to_end(transfer, fetched.pooled);
  if (!bytes)
    co_return std::unexpected(std::move(bytes).error());
  fetched.bytes = std::move(*bytes);
  co_return fetched;
}

// A transfer from offset 0 on a session taken from the pool.
Task<std::expected<std::vector<std::uint8_t>, EngineError>> fetch_pooled(std::shared_ptr<FtpTarget> target) {
  auto transfer = co_await open_segment(std::nullopt, target, 0, CancelToken());
  if (!transfer)
    co_return std::unexpected(std::move(transfer).error());
  bool pooled = false;
  co_return co_await read_to_end(**transfer, pooled);
}

class FtpClientTest : public testing::Test {
protected:
  void SetUp() override {
    auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
    ASSERT_TRUE(created);
    runtime = std::move(*created);
    std::filesystem::create_directories(dir / "ca");
    certificates = test::make_test_certificates(dir / "ca", "Tolvane FTP test CA");
    ASSERT_TRUE(certificates.ok);
  }

  void put_file(const std::filesystem::path& root) {
    auto bytes = test::content(0, k_ftp_file_size);
    std::ofstream(root / "file.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::last_write_time(root / "file.bin", std::chrono::file_clock::from_sys(k_file_time));
  }

  download::EngineSettings settings(bool trust_test_ca = true) {
    auto s = download::default_settings();
    if (trust_test_ca)
      s.extra_roots = {std::vector<std::uint8_t>(
          reinterpret_cast<const std::uint8_t*>(certificates.ca_der.data()),
          reinterpret_cast<const std::uint8_t*>(certificates.ca_der.data()) + certificates.ca_der.size())};
    s.connect_timeout = 10s;
    s.read_timeout = 10s;
    return s;
  }

  std::shared_ptr<FtpTarget> target(const std::string& url, const download::EngineSettings& s) {
    auto parsed = download::ftp_params_for(*url::Url::parse(url), {}, s);
    EXPECT_TRUE(parsed) << parsed.error().message();
    return parsed ? *parsed : nullptr;
  }

  template <class T> T run(Task<T> task) {
    auto result = runtime->block_on(std::move(task));
    EXPECT_TRUE(result);
    return std::move(*result);
  }

  test::TempDir dir;
  test::TestCertificates certificates;
  std::unique_ptr<Runtime> runtime;
};

struct ServerMode {
  std::string name;
  bool vsftpd = true;
  test::FtpTlsMode tls = test::FtpTlsMode::none;
  bool passive = true;
};

class FtpServerModes : public FtpClientTest, public testing::WithParamInterface<ServerMode> {};

TEST_P(FtpServerModes, LogsInAsksTheFileAndReadsFromAnOffset) {
  const auto& mode = GetParam();
  std::unique_ptr<test::Vsftpd> vsftpd;
  std::unique_ptr<test::PyFtpd> pyftpd;
  std::uint16_t port = 0;
  if (mode.vsftpd) {
    vsftpd = std::make_unique<test::Vsftpd>(
        dir / "server", test::VsftpdOptions{mode.tls, certificates.server_cert, certificates.server_key});
    put_file(vsftpd->root());
    ASSERT_TRUE(vsftpd->start()) << vsftpd->output();
    port = vsftpd->port();
  } else {
    pyftpd = std::make_unique<test::PyFtpd>(dir / "server");
    put_file(pyftpd->root());
    ASSERT_TRUE(pyftpd->start()) << pyftpd->output();
    port = pyftpd->port();
  }
  const char* scheme = mode.tls == test::FtpTlsMode::implicit_tls   ? "ftps"
                       : mode.tls == test::FtpTlsMode::explicit_tls ? "ftpes"
                                                                    : "ftp";
  auto s = settings();
  s.ftp_passive = mode.passive;
  auto ftp = target(fmt::format("{}://127.0.0.1:{}/file.bin", scheme, port), s);
  ASSERT_TRUE(ftp);

  auto fetched = run(fetch(ftp, 1000));
  ASSERT_TRUE(fetched) << fetched.error().message();
  EXPECT_EQ(fetched->facts.size, k_ftp_file_size);
  EXPECT_EQ(fetched->facts.modified, k_file_time);
  EXPECT_TRUE(fetched->facts.rest_stream);
  EXPECT_EQ(fetched->bytes, test::content(1000, k_ftp_file_size - 1000));
  EXPECT_EQ(ftp->epsv.load(), mode.passive) << "both servers list EPSV";
  ASSERT_TRUE(fetched->pooled) << "a finished transfer's session goes back to the pool";

  // The pooled session (TLS session reuse included) serves the next transfer.
  auto again = run(fetch_pooled(ftp));
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, test::content(0, k_ftp_file_size));
  if (pyftpd) {
    // One login for both transfers; the data connection, then REST, then RETR.
    auto commands = pyftpd->commands();
    EXPECT_EQ(commands.find("USER"), commands.rfind("USER")) << commands;
    const auto rest = commands.find("REST 1000\n");
    ASSERT_NE(rest, std::string::npos) << commands;
    EXPECT_LT(commands.find("EPSV"), rest) << commands;
    EXPECT_LT(rest, commands.find("RETR file.bin")) << commands;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpServerModes,
    testing::Values(ServerMode{"vsftpd_plain_passive"},
                    ServerMode{"vsftpd_plain_active", true, test::FtpTlsMode::none, false},
                    ServerMode{"vsftpd_explicit_tls", true, test::FtpTlsMode::explicit_tls},
                    ServerMode{"vsftpd_explicit_tls_active", true, test::FtpTlsMode::explicit_tls, false},
                    ServerMode{"vsftpd_implicit_tls", true, test::FtpTlsMode::implicit_tls},
                    ServerMode{"pyftpdlib_anonymous", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(FtpClientTest, APassiveAnswerNamingAnotherAddressIsNotFollowed) {
  test::PyFtpd server(dir / "server", {.epsv = false, .pasv_address = "10.9.8.7"});
  put_file(server.root());
  ASSERT_TRUE(server.start()) << server.output();
  auto ftp = target(fmt::format("ftp://127.0.0.1:{}/file.bin", server.port()), settings());
  auto fetched = run(fetch(ftp, 0));
  ASSERT_TRUE(fetched) << fetched.error().message();
  EXPECT_EQ(fetched->bytes, test::content(0, k_ftp_file_size));
  EXPECT_FALSE(ftp->epsv.load());
  EXPECT_NE(server.commands().find("PASV"), std::string::npos);
}

TEST_F(FtpClientTest, AServerWithoutRestRefusesAnOffsetButNotTheWholeFile) {
  test::PyFtpd server(dir / "server", {.rest = false});
  put_file(server.root());
  ASSERT_TRUE(server.start()) << server.output();
  auto ftp = target(fmt::format("ftp://127.0.0.1:{}/file.bin", server.port()), settings());
  auto at_offset = run(fetch(ftp, 1000));
  ASSERT_FALSE(at_offset);
  const auto* reply = at_offset.error().get_if<EngineError::FtpReply>();
  ASSERT_TRUE(reply) << at_offset.error().message();
  EXPECT_EQ(reply->code, 500u);
  auto whole = run(fetch(ftp, 0));
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_FALSE(whole->facts.rest_stream);
  EXPECT_EQ(whole->bytes, test::content(0, k_ftp_file_size));
  EXPECT_EQ(server.commands().find("RETR file.bin\n"), server.commands().rfind("RETR file.bin\n"))
      << "nothing is retrieved after the refused REST";
}

TEST_F(FtpClientTest, AMissingFileFailsWithTheServersReply) {
  test::Vsftpd server(dir / "server");
  ASSERT_TRUE(server.start()) << server.output();
  auto fetched =
      run(fetch(target(fmt::format("ftp://127.0.0.1:{}/missing.bin", server.port()), settings()), 0));
  ASSERT_FALSE(fetched);
  const auto* reply = fetched.error().get_if<EngineError::FtpReply>();
  ASSERT_TRUE(reply) << fetched.error().message();
  EXPECT_EQ(reply->code, 550u);
  EXPECT_FALSE(reply->text.empty());
  EXPECT_FALSE(download::is_transient(fetched.error()));
}

TEST_F(FtpClientTest, AWrongPasswordIsRefusedAndTheRightOneLogsIn) {
  test::PyFtpd server(dir / "server", {.user = "ann", .password = "s3cret"});
  put_file(server.root());
  ASSERT_TRUE(server.start()) << server.output();
  auto wrong =
      run(fetch(target(fmt::format("ftp://ann:wrong@127.0.0.1:{}/file.bin", server.port()), settings()), 0));
  ASSERT_FALSE(wrong);
  const auto* reply = wrong.error().get_if<EngineError::FtpReply>();
  ASSERT_TRUE(reply) << wrong.error().message();
  EXPECT_EQ(reply->code, 530u);
  auto right =
      run(fetch(target(fmt::format("ftp://ann:s3cret@127.0.0.1:{}/file.bin", server.port()), settings()), 0));
  ASSERT_TRUE(right) << right.error().message();
  EXPECT_EQ(right->bytes.size(), k_ftp_file_size);
}

TEST_F(FtpClientTest, AnUntrustedCertificateFailsTheTlsModes) {
  for (auto mode : {test::FtpTlsMode::explicit_tls, test::FtpTlsMode::implicit_tls}) {
    test::Vsftpd server(dir / (mode == test::FtpTlsMode::explicit_tls ? "explicit" : "implicit"),
                        {mode, certificates.server_cert, certificates.server_key});
    ASSERT_TRUE(server.start()) << server.output();
    const char* scheme = mode == test::FtpTlsMode::explicit_tls ? "ftpes" : "ftps";
    auto fetched = run(fetch(target(fmt::format("{}://127.0.0.1:{}/file.bin", scheme, server.port()),
                                    settings(/*trust_test_ca=*/false)),
                             0));
    ASSERT_FALSE(fetched);
    const auto* net = fetched.error().get_if<EngineError::Net>();
    ASSERT_TRUE(net) << fetched.error().message();
    EXPECT_EQ(net->kind, NetKind::tls) << net::net_cause_debug(net->cause);
    EXPECT_EQ(net->cause.origin, net::NetCause::Origin::tls_verify) << net::net_cause_debug(net->cause);
  }
}

TEST_F(FtpClientTest, CommandsWithLineBreaksOrNulNeverLeave) {
  test::PyFtpd server(dir / "server");
  put_file(server.root());
  ASSERT_TRUE(server.start()) << server.output();
  auto ftp = target(fmt::format("ftp://127.0.0.1:{}/file.bin", server.port()), settings());
  auto outcome = run([](std::shared_ptr<FtpTarget> ftp) -> Task<std::expected<bool, EngineError>> {
    auto session = co_await open_control_connection(ftp, CancelToken());
    if (!session)
      co_return std::unexpected(std::move(session).error());
    for (std::string command : {std::string("SIZE a\r\nDELE file.bin"), std::string("SIZE a\0DELE", 11)}) {
      auto refused = co_await (*session)->raw(command);
      EXPECT_FALSE(refused);
      if (!refused) {
        EXPECT_EQ(engine_error(refused.error(), NetKind::lost),
                  EngineError(EngineError::BadAddress{std::string(k_command_with_newline)}));
      }
    }
    auto retr = co_await (*session)->retr("a\nDELE file.bin");
    EXPECT_FALSE(retr);
    if (!retr) {
      EXPECT_EQ(retr.error().kind, ClientError::Kind::unsendable);
    }
    // Nothing was sent: the session goes on.
    auto noop = co_await (*session)->raw("NOOP");
    co_return noop && noop->code / 100 == 2;
  }(ftp));
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_TRUE(*outcome);
  EXPECT_EQ(server.commands().find("DELE"), std::string::npos) << server.commands();
  EXPECT_EQ(server.commands().find("SIZE a"), std::string::npos) << server.commands();
}

TEST_F(FtpClientTest, AnExchangeCutShortByATimeOutLeavesASessionThatIsNeverPooled) {
  test::SilentFtpServer server;
  auto s = settings();
  s.read_timeout = 300ms;
  auto ftp = target(fmt::format("ftp://127.0.0.1:{}/file.bin", server.port()), s);
  auto outcome = run([](std::shared_ptr<FtpTarget> ftp) -> Task<std::expected<bool, EngineError>> {
    auto session = co_await open_control_connection(ftp, CancelToken());
    if (!session)
      co_return std::unexpected(std::move(session).error());
    auto facts = co_await query_features(**session, ftp->reply_timeout, *ftp, CancelToken());
    if (facts)
      co_return false;
    EXPECT_EQ(facts.error(), EngineError(EngineError::Net{NetKind::timeout, {}}));
    const bool broken = (*session)->broken();
    return_connection(*ftp, std::move(*session));
    co_return broken;
  }(ftp));
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_TRUE(*outcome);
  EXPECT_TRUE(ftp->pool.empty());
}

// A transfer that stops early leaves a session that serves the next one:
// near the end of the file the rest is drained and the server finishes;
// far from it the data connection is cut at once and the server answers the
// cut (426). Either way the session goes back to the pool, and the next
// transfer on it brings the right bytes, so a download of many segments logs
// in once per connection, not once per segment.
TEST_F(FtpClientTest, AnEarlyStopLeavesASessionThatServesTheNextTransfer) {
  constexpr std::uint64_t k_large = 48 * 1'048'576;
  const auto bytes = test::content(0, k_large);
  test::Vsftpd vsftpd(dir / "vsftpd");
  test::PyFtpd pyftpd(dir / "pyftpd");
  for (const auto& root : {vsftpd.root(), pyftpd.root()})
    std::ofstream(root / "large.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(vsftpd.start()) << vsftpd.output();
  ASSERT_TRUE(pyftpd.start()) << pyftpd.output();

  struct Case {
    const char* name;
    std::uint16_t port;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"vsftpd, far from the end", vsftpd.port(), 0},
      {"vsftpd, within the drain of the end", vsftpd.port(), k_large - k_drain_most / 2},
      {"pyftpdlib, far from the end", pyftpd.port(), 0},
      {"pyftpdlib, within the drain of the end", pyftpd.port(), k_large - k_drain_most / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ftp = target(fmt::format("ftp://127.0.0.1:{}/large.bin", c.port), settings());
    ASSERT_TRUE(ftp);
    auto stopped = run([](std::shared_ptr<FtpTarget> ftp, std::uint64_t offset,
                          std::uint64_t size) -> Task<std::expected<bool, EngineError>> {
      auto session = co_await open_control_connection(ftp, CancelToken());
      if (!session)
        co_return std::unexpected(std::move(session).error());
      auto stream = co_await start_transfer(**session, ftp->path, offset, ftp->reply_timeout, CancelToken());
      if (!stream)
        co_return std::unexpected(std::move(stream).error());
      FtpTransfer transfer(std::move(*session), std::move(*stream), ftp, size - offset);
      auto first = co_await transfer.next_chunk(CancelToken());
      if (!first)
        co_return std::unexpected(std::move(first).error());
      EXPECT_TRUE(*first && !(*first)->empty());
      co_return co_await transfer.end_transfer(CancelToken());
    }(ftp, c.offset, k_large));
    ASSERT_TRUE(stopped) << stopped.error().message();
    EXPECT_TRUE(*stopped) << "the session was closed";
    ASSERT_EQ(ftp->pool.size(), 1u);

    // The pooled session's next transfer, from another offset.
    constexpr std::uint64_t k_next = 12'345'678;
    auto next = run([](std::shared_ptr<FtpTarget> ftp) -> Task<std::expected<download::Bytes, EngineError>> {
      auto session = take_connection(*ftp);
      if (!session)
        co_return std::unexpected(EngineError(EngineError::Net{NetKind::lost, {}}));
      auto stream = co_await start_transfer(*session, ftp->path, k_next, ftp->reply_timeout, CancelToken());
      if (!stream)
        co_return std::unexpected(std::move(stream).error());
      FtpTransfer transfer(std::move(session), std::move(*stream), ftp, std::nullopt);
      auto chunk = co_await transfer.next_chunk(CancelToken());
      if (!chunk)
        co_return std::unexpected(std::move(chunk).error());
      download::Bytes got = chunk->value_or(download::Bytes{});
      co_await transfer.finish(CancelToken());
      co_return got;
    }(ftp));
    ASSERT_TRUE(next) << next.error().message();
    ASSERT_FALSE(next->empty());
    EXPECT_TRUE(std::equal(next->begin(), next->end(), bytes.begin() + k_next)) << "wrong bytes";
  }
}

// What fails before any connection: an empty hosts override and the
// adapter rules.
TEST_F(FtpClientTest, AddressAndAdapterFailuresComeBeforeAnyConnection) {
  auto open = [&](std::shared_ptr<FtpTarget> ftp) {
    return run([](std::shared_ptr<FtpTarget> ftp) -> Task<std::expected<void, EngineError>> {
      auto session = co_await open_control_connection(ftp, CancelToken());
      if (!session)
        co_return std::unexpected(std::move(session).error());
      co_return std::expected<void, EngineError>{};
    }(std::move(ftp)));
  };
  auto s = settings();
  s.hosts = {dns::HostOverride{"FILES.example", {}}};
  auto no_address = open(target("ftp://files.example/x", s));
  ASSERT_FALSE(no_address);
  EXPECT_EQ(no_address.error(),
            EngineError(
                EngineError::Net{NetKind::connect, net::NetCause::text("the server's name has no address")}));

  auto missing = settings();
  missing.adapter.state = net::AdapterBinding::Missing{"tun7"};
  auto down = open(target("ftp://127.0.0.1:9/x", missing));
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().message(), "the network adapter tun7 is not connected");

  auto bound = settings();
  auto adapter = std::make_shared<net::BoundAdapter>();
  adapter->label = adapter->name = "vpn0";
  adapter->ipv4 = boost::asio::ip::make_address_v4("127.0.0.1");
  bound.adapter.state = net::AdapterBinding::Connected{adapter};
  auto implicit = open(target("ftps://127.0.0.1:9/x", bound));
  ASSERT_FALSE(implicit);
  EXPECT_EQ(implicit.error().message(), "ftps://, can't go through a chosen network adapter (vpn0) yet");
}

} // namespace
} // namespace tov::ftp
