// Whole downloads from a local nginx through real proxies on 127.0.0.1:
// tinyproxy (HTTP with a Basic sign-in), the same behind stunnel (an HTTPS
// proxy, TLS to the proxy), microsocks (SOCKS5 with a user name and
// password), dante (SOCKS4 and SOCKS5) and a SOCKS4a server of the tests'
// own. Each proxy's own log tells that it carried the requests, and whether
// it was handed the host's name or an address.
//
// The only name used is "localhost": the proxies find it in the hosts file,
// so none of them asks a DNS server anything.

#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "context_support.hpp"
#include "engine/download/download.hpp"
#include "http_fixture.hpp"
#include "support/nginx.hpp"
#include "support/proxy_servers.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "transfer_support.hpp"

namespace tov::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using http::test::address;
using http::test::sha256_hex;

// One plain and one TLS server over the same files; "localhost" may stand
// for ::1 in a proxy's hosts file, so nginx answers there too when it can.
constexpr const char* k_sites = R"(
  server {
    listen 127.0.0.1:{port};
    {listen6}
    root {root};
  }
  server {
    listen 127.0.0.1:{tls_port} ssl;
    ssl_certificate {cert};
    ssl_certificate_key {key};
    root {root};
  }
)";

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// What a log gained since `before`.
std::string added(const std::string& now, const std::string& before) {
  return now.size() >= before.size() ? now.substr(before.size()) : now;
}

using Finished = tov::test::FinishedJob;

using tov::test::log_of;

const tov::test::ProxyLogin k_tiny_login{"ann", "s3cr.t-9"};
// microsocks takes any bytes; these would break a proxy address written out.
const tov::test::ProxyLogin k_socks_login{"bo b", "p@ss:w/rd"};

class ProxyPeers : public testing::Test {
protected:
  void SetUp() override {
    if (auto missing = tov::test::missing_proxy_programs(); !missing.empty())
      GTEST_SKIP() << "not installed (scripts/setup installs them): "
                   << fmt::format("{}", fmt::join(missing, ", "));
    auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
    ASSERT_TRUE(created) << created.error().message();
    runtime = std::move(*created);

    fs::create_directories(folder / "pki");
    certificates = tov::test::make_test_certificates(folder / "pki", "Tolvane Proxy Test CA");
    ASSERT_TRUE(certificates.ok);
    tls_port = tov::test::free_port();
    std::string sites = k_sites;
    replace_all(sites, "{tls_port}", std::to_string(tls_port));
    replace_all(sites, "{cert}", certificates.server_cert.string());
    replace_all(sites, "{key}", certificates.server_key.string());
    nginx = std::make_unique<tov::test::Nginx>(folder / "nginx", sites);
    payload = tov::test::random_bytes(3 << 20, 11);
    tov::test::write_file(nginx->root() / "file.bin", payload);
    ASSERT_TRUE(nginx->start()) << nginx->error_log();

    tiny = std::make_unique<tov::test::Tinyproxy>(folder / "tinyproxy", k_tiny_login);
    ASSERT_TRUE(tiny->start()) << tiny->output();
    // The HTTPS proxy: stunnel in front of a tinyproxy of its own.
    tls_backend = std::make_unique<tov::test::Tinyproxy>(folder / "tls-backend", k_tiny_login);
    ASSERT_TRUE(tls_backend->start()) << tls_backend->output();
    tls_front = std::make_unique<tov::test::TlsFront>(folder / "stunnel", tls_backend->port(),
                                                      certificates.server_cert, certificates.server_key);
    ASSERT_TRUE(tls_front->start()) << tls_front->log();
    socks = std::make_unique<tov::test::Microsocks>(folder / "microsocks", k_socks_login);
    ASSERT_TRUE(socks->start()) << socks->output();
    dante = std::make_unique<tov::test::Dante>(folder / "dante");
    ASSERT_TRUE(dante->start()) << dante->log();
    socks4a = std::make_unique<tov::test::Socks4a>(folder / "socks4a");
    ASSERT_TRUE(socks4a->start()) << socks4a->log();
  }
  void TearDown() override {
    if (runtime)
      runtime->stop();
  }

  std::string plain(const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(nginx->port()) + "/file.bin";
  }
  std::string secure(const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(tls_port) + "/file.bin";
  }

  EngineSettings through(const std::string& proxy_url, std::optional<tov::test::ProxyLogin> login) const {
    auto s = default_settings();
    std::optional<proxy::Credentials> credentials;
    if (login)
      credentials = proxy::Credentials{login->user, login->password};
    s.proxy = proxy::Manual{proxy_url, std::move(credentials), true, true};
    // The test CA signs nginx's and stunnel's certificates.
    const auto* der = reinterpret_cast<const std::uint8_t*>(certificates.ca_der.data());
    s.extra_roots.emplace_back(der, der + certificates.ca_der.size());
    s.connections = 4;
    s.min_split = 256 * 1024;
    s.retries = 1;
    s.retry_base = 10ms;
    s.save_check_interval = 50ms;
    return s;
  }

  Finished download(const std::string& link, EngineSettings settings, const fs::path& file) {
    auto context = tov::test::make_context(*runtime);
    auto task = [&context](url::Url at, fs::path file, EngineSettings settings) -> Task<Finished> {
      JobHandle handle = start_to_file(context, std::move(at), std::move(file), std::move(settings));
      auto shared = handle.shared;
      JobOutcome outcome = co_await wait_job(std::move(handle));
      co_return Finished{std::move(outcome), *job_snapshot(*shared)};
    };
    auto finished = runtime->block_on(task(address(link), file, std::move(settings)));
    EXPECT_TRUE(finished) << finished.error().message();
    return std::move(*finished);
  }

  std::string tiny_url() const { return "http://127.0.0.1:" + std::to_string(tiny->port()); }
  std::string tls_url() const { return "https://127.0.0.1:" + std::to_string(tls_front->port()); }
  std::string socks_url(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(socks->port());
  }
  std::string dante_url(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(dante->port());
  }
  std::string socks4a_url() const { return "socks4a://127.0.0.1:" + std::to_string(socks4a->port()); }

  tov::test::TempDir folder;
  std::unique_ptr<Runtime> runtime;
  tov::test::TestCertificates certificates;
  std::uint16_t tls_port = 0;
  std::unique_ptr<tov::test::Nginx> nginx;
  std::string payload;
  std::unique_ptr<tov::test::Tinyproxy> tiny;
  std::unique_ptr<tov::test::Tinyproxy> tls_backend;
  std::unique_ptr<tov::test::TlsFront> tls_front;
  std::unique_ptr<tov::test::Microsocks> socks;
  std::unique_ptr<tov::test::Dante> dante;
  std::unique_ptr<tov::test::Socks4a> socks4a;
};

TEST_F(ProxyPeers, EachProxyKindCarriesAWholeDownload) {
  const std::string port = std::to_string(nginx->port());
  const std::string tls = std::to_string(tls_port);
  struct Case {
    const char* name;
    std::string proxy;
    std::optional<tov::test::ProxyLogin> login;
    std::string link;
    std::function<std::string()> log; // the proxy's log
    std::string logged;               // what the proxy must have logged for it
  };
  auto tiny_log = [&] { return tiny->log(); };
  auto backend_log = [&] { return tls_backend->log(); };
  auto socks_log = [&] { return socks->output(); };
  auto dante_log = [&] { return dante->log(); };
  auto socks4a_log = [&] { return socks4a->log(); };
  const Case cases[] = {
      {"http proxy with a Basic sign-in, http target", tiny_url(), k_tiny_login, plain(), tiny_log,
       "GET " + plain() + " HTTP/1.1"},
      {"http proxy with a Basic sign-in, https target through CONNECT", tiny_url(), k_tiny_login, secure(),
       tiny_log, "CONNECT 127.0.0.1:" + tls + " HTTP/1.1"},
      {"https proxy with a Basic sign-in, http target", tls_url(), k_tiny_login, plain(), backend_log,
       "GET " + plain() + " HTTP/1.1"},
      {"https proxy with a Basic sign-in, https target (TLS inside TLS)", tls_url(), k_tiny_login, secure(),
       backend_log, "CONNECT 127.0.0.1:" + tls + " HTTP/1.1"},
      {"socks5 with a user name and password", socks_url("socks5"), k_socks_login, plain(), socks_log,
       "connected to 127.0.0.1:" + port},
      {"socks5h with a user name and password, https target", socks_url("socks5h"), k_socks_login,
       secure("localhost"), socks_log, "connected to localhost:" + tls},
      {"socks4", dante_url("socks4"), std::nullopt, plain(), dante_log, "127.0.0.1." + port},
      {"socks5 without a login", dante_url("socks5"), std::nullopt, secure(), dante_log, "127.0.0.1." + tls},
      {"socks4a", socks4a_url(), std::nullopt, plain(), socks4a_log, "socks4a connect 127.0.0.1:" + port},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = c.log();
    const fs::path file = folder / "downloads" / fmt::format("{}.bin", ++n);
    auto done = download(c.link, through(c.proxy, c.login), file);
    ASSERT_TRUE(done.outcome) << done.outcome.error().message() << "\n" << log_of(done.snap);
    EXPECT_EQ(done.outcome->size, payload.size());
    EXPECT_EQ(sha256_hex(tov::test::read_file(file)), sha256_hex(payload));
    EXPECT_EQ(done.snap.status, k_complete);
    EXPECT_GT(done.snap.connections.size(), 1u) << log_of(done.snap);
    EXPECT_NE(added(c.log(), before).find(c.logged), std::string::npos) << c.log();
  }
}

// Our resolver is told that "localhost" has no address: a download through
// a proxy that takes names works only because the name itself reaches the
// proxy, which finds it in its hosts file; through a proxy that takes
// addresses, it fails here before the proxy hears of it.
TEST_F(ProxyPeers, TheNameGoesToTheProxyOnlyWhereItsKindCarriesNames) {
  const std::string port = std::to_string(nginx->port());
  struct Case {
    const char* name;
    std::string proxy;
    std::optional<tov::test::ProxyLogin> login;
    std::function<std::string()> log;
    bool downloads;
    std::string logged; // in the proxy's log when it downloads
  };
  auto tiny_log = [&] { return tiny->log(); };
  auto socks_log = [&] { return socks->output(); };
  auto dante_log = [&] { return dante->log(); };
  auto socks4a_log = [&] { return socks4a->log(); };
  const Case cases[] = {
      {"socks5h", socks_url("socks5h"), k_socks_login, socks_log, true, "connected to localhost:" + port},
      {"http", tiny_url(), k_tiny_login, tiny_log, true, "GET " + plain("localhost") + " HTTP/1.1"},
      {"socks5", socks_url("socks5"), k_socks_login, socks_log, false, ""},
      {"socks4", dante_url("socks4"), std::nullopt, dante_log, false, ""},
      {"socks4a", socks4a_url(), std::nullopt, socks4a_log, true, "socks4a connect localhost:" + port},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = through(c.proxy, c.login);
    settings.hosts.push_back({"localhost", {}});
    const std::string before = c.log();
    const fs::path file = folder / "named" / fmt::format("{}.bin", ++n);
    auto done = download(plain("localhost"), settings, file);
    ASSERT_EQ(done.outcome.has_value(), c.downloads)
        << (done.outcome ? std::string("downloaded") : done.outcome.error().message()) << "\n"
        << log_of(done.snap);
    const std::string logged = added(c.log(), before);
    if (c.downloads) {
      EXPECT_EQ(sha256_hex(tov::test::read_file(file)), sha256_hex(payload));
      EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    } else {
      EXPECT_EQ(done.outcome.error().message(), "cannot connect to the server (localhost has no address)");
      EXPECT_EQ(logged.find("connected to"), std::string::npos) << logged;
      EXPECT_EQ(logged.find("pass("), std::string::npos) << logged;
      EXPECT_FALSE(fs::exists(file));
    }
  }
}

// A proxy that refuses the login (or the client's certificate check of an
// HTTPS proxy) ends the download with a clear error and no file. An HTTP
// proxy's refusal of a plain request is its answer's status; a refused
// tunnel or SOCKS login is a failed connection, like the proxy not being
// there at all.
TEST_F(ProxyPeers, ARefusedLoginEndsTheDownloadWithTheProxysReason) {
  const tov::test::ProxyLogin wrong_tiny{k_tiny_login.user, "wrong"};
  const tov::test::ProxyLogin wrong_socks{k_socks_login.user, "wrong"};
  struct Case {
    const char* name;
    std::string proxy;
    std::optional<tov::test::ProxyLogin> login;
    std::string link;
    std::optional<std::uint16_t> status; // the download ends on this status
    std::string text;                    // or on a failed connection whose text starts so
    bool trust_test_ca = true;
  };
  const Case cases[] = {
      {"http proxy, no login", tiny_url(), std::nullopt, plain(), 407,
       "server answered 407 Proxy Authentication Required"},
      // tinyproxy answers a wrong login with 401, not 407.
      {"http proxy, wrong password", tiny_url(), wrong_tiny, plain(), 401,
       "server answered 401 Unauthorized"},
      {"http proxy, no login, tunnel", tiny_url(), std::nullopt, secure(), std::nullopt,
       "cannot connect to the server (CONNECT tunnel failed, response 407)"},
      {"http proxy, wrong password, tunnel", tiny_url(), wrong_tiny, secure(), std::nullopt,
       "cannot connect to the server (CONNECT tunnel failed, response 401)"},
      {"https proxy, wrong password, tunnel", tls_url(), wrong_tiny, secure(), std::nullopt,
       "cannot connect to the server (CONNECT tunnel failed, response 401)"},
      {"https proxy whose certificate is not trusted", tls_url(), k_tiny_login, plain(), std::nullopt,
       "cannot connect to the server (SSL certificate problem: unable to get local issuer certificate)",
       false},
      {"socks5, wrong password", socks_url("socks5"), wrong_socks, plain(), std::nullopt,
       "cannot connect to the server (User was rejected by the SOCKS5 server"},
      {"socks5h, no login", socks_url("socks5h"), std::nullopt, plain(), std::nullopt,
       "cannot connect to the server (No authentication method was acceptable)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = through(c.proxy, c.login);
    if (!c.trust_test_ca)
      settings.extra_roots.clear();
    const fs::path folder_of_file = folder / "refused" / std::to_string(++n);
    auto done = download(c.link, settings, folder_of_file / "file.bin");
    ASSERT_FALSE(done.outcome) << "downloaded";
    const EngineError& error = done.outcome.error();
    if (c.status) {
      EXPECT_EQ(error, EngineError(EngineError::Status{*c.status}));
      EXPECT_FALSE(is_transient(error));
    } else {
      const auto* http = error.get_if<EngineError::Http>();
      ASSERT_TRUE(http) << error.message();
      EXPECT_TRUE(http->failure->connect_failed) << error.message();
    }
    EXPECT_TRUE(error.message().starts_with(c.text)) << error.message();
    EXPECT_EQ(done.snap.failure, error.message());
    EXPECT_EQ(done.snap.status, k_failed);
    EXPECT_FALSE(fs::exists(folder_of_file / "file.bin"));
    EXPECT_FALSE(fs::exists(folder_of_file / "file.bin.tov.part"));
  }
}

} // namespace
} // namespace tov::download
