// A download job's HTTP client made from its settings, against a real nginx:
// the settings' host overrides and added roots reach the client and its
// resolver, and the client keeps the idle connections its connection count
// allows, per host.

#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "context_support.hpp"
#include "dns_peers.hpp"
#include "engine/download/job_client.hpp"
#include "http_fixture.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"

namespace tov::download {
namespace {

using http::test::address;
using http::test::Fetched;

// Every request is logged with the number of the connection it came on.
constexpr const char* k_connection_site = R"(
  log_format connections '$connection $uri';
  server {
    listen 127.0.0.1:{port};
    root {root};
    access_log {root}/../logs/connections.log connections;
    # Small writes, each paced: every answer here takes about a second, so
    # requests sent together are all in progress at once.
    location /slow/ { sendfile off; output_buffers 1 4k; limit_rate 32k; }
  }
)";

class JobClientTest : public http::test::HttpFixture {
protected:
  void SetUp() override {
    HttpFixture::SetUp();
    site = std::make_unique<tov::test::Nginx>(folder.path() / "nginx", k_connection_site);
    tov::test::write_file(site->root() / "file.bin", "the file");
    std::filesystem::create_directories(site->root() / "slow");
    tov::test::write_file(site->root() / "slow/part.bin", std::string(32 * 1024, 'x'));
    ASSERT_TRUE(site->start()) << site->error_log();
  }

  static EngineSettings direct() {
    auto settings = default_settings();
    settings.proxy = proxy::Direct{};
    return settings;
  }

  // The job's client, made on a task of the runtime as jobs make it.
  std::expected<http::Client, EngineError> make(const EngineSettings& settings, const std::string& at) {
    if (!context)
      context = tov::test::make_context(*runtime);
    EngineSettings with = settings;
    with.context = context;
    auto made = runtime->block_on([](EngineSettings settings,
                                     url::Url at) -> Task<std::expected<http::Client, EngineError>> {
      co_return job_client(settings, at, std::make_shared<server::RedirectSet>(), server::new_server_cell());
    }(std::move(with), address(at)));
    EXPECT_TRUE(made);
    if (!made)
      return std::unexpected(EngineError::io(Error("the runtime dropped the task")));
    return std::move(*made);
  }

  Fetched fetch(const EngineSettings& settings, const std::string& at) {
    auto client = make(settings, at);
    if (!client) {
      Fetched failed;
      failed.error = http::HttpError(http::HttpErrorKind::builder, {client.error().message()});
      return failed;
    }
    return get(*client, at);
  }

  // `count` requests at once on one client; each is read to its end.
  void fetch_together(const http::Client& client, const std::string& at, int count) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
      threads.emplace_back([&] {
        auto fetched = runtime->block_on(http::test::fetch(client, http::Request(address(at))));
        ASSERT_TRUE(fetched);
        EXPECT_FALSE(fetched->error) << fetched->error->message();
        EXPECT_EQ(fetched->status, 200);
      });
    for (auto& thread : threads)
      thread.join();
  }

  // The connection numbers nginx logged for `uri`, once it has logged at
  // least `lines` of them: nginx writes a request's line after its last byte
  // went out, so the client can be done before the line is there.
  std::vector<std::string> connections_for(const std::string& uri, std::size_t lines) const {
    std::vector<std::string> out;
    tov::test::wait_until([&] { return (out = connections_for(uri)).size() >= lines; },
                          std::chrono::seconds(10));
    return out;
  }

  // The connection numbers nginx logged for `uri`, in order.
  std::vector<std::string> connections_for(const std::string& uri) const {
    std::istringstream log(tov::test::read_file(folder.path() / "nginx/logs/connections.log"));
    std::vector<std::string> out;
    std::string connection, logged;
    while (log >> connection >> logged)
      if (logged == uri)
        out.push_back(connection);
    return out;
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(site->port()); }

  void TearDown() override {
    context.reset();
    HttpFixture::TearDown();
  }

  tov::test::TempDir folder;
  EngineContextRef context;
  std::unique_ptr<tov::test::Nginx> site;
};

TEST_F(JobClientTest, HostOverridesAnswerAMadeUpNameWithoutAskingDns) {
  auto settings = direct();
  // DNS nobody answers: only the override can give the name an address.
  settings.dns.kind =
      dns::DnsChoice::Plain{{dns::SocketAddress(tov::test::ip("127.0.0.1"), tov::test::free_port())}};
  settings.dns.label = "dead DNS";
  std::string at = "http://files.example:" + std::to_string(site->port()) + "/file.bin";

  auto without = fetch(settings, at);
  EXPECT_TRUE(without.error);

  settings.hosts.push_back({"files.example", {tov::test::ip("127.0.0.1")}});
  auto with = fetch(settings, at);
  ASSERT_FALSE(with.error) << with.error->message();
  EXPECT_EQ(with.status, 200);
  EXPECT_EQ(with.body, "the file");
}

TEST_F(JobClientTest, AddedRootsReachTheResolversDnsOverTls) {
  if (::access(tov::test::k_unbound, X_OK) != 0)
    GTEST_SKIP() << "unbound is not installed (scripts/setup installs it)";
  std::filesystem::create_directories(folder.path() / "dns");
  auto pki = tov::test::make_pki(folder.path() / "dns");
  auto dns_server = tov::test::DnsServer::start(folder, pki, {"files.test. 300 IN A 127.0.0.1"});
  ASSERT_TRUE(dns_server && dns_server->running());
  auto settings = direct();
  settings.dns.kind =
      dns::DnsChoice::Tls{"dns.test", {dns::SocketAddress(tov::test::ip("127.0.0.1"), dns_server->tls_port)}};
  settings.dns.label = "test DNS (TLS)";
  std::string at = "http://files.test:" + std::to_string(site->port()) + "/file.bin";

  // The DNS server's certificate is signed by a root only the settings add.
  auto untrusted = fetch(settings, at);
  ASSERT_TRUE(untrusted.error);

  settings.extra_roots.push_back(pki.ca_der);
  auto trusted = fetch(settings, at);
  ASSERT_FALSE(trusted.error) << trusted.error->message();
  EXPECT_EQ(trusted.body, "the file");
}

TEST_F(JobClientTest, IdleConnectionsKeptPerHostFollowTheConnectionCount) {
  struct Case {
    std::uint32_t connections;
    int together;     // requests at once, each round
    std::size_t kept; // connections of the first round the second one reuses
  };
  const Case cases[] = {{0, 3, 1}, {2, 5, 2}, {8, 8, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.connections << " connections");
    auto settings = direct();
    settings.connections = c.connections;
    auto client = make(settings, base() + "/slow/part.bin");
    ASSERT_TRUE(client);
    std::string uri = "/slow/part.bin";
    auto before = connections_for(uri).size();
    fetch_together(*client, base() + uri, c.together);
    auto first_round = connections_for(uri, before + c.together);
    ASSERT_EQ(first_round.size(), before + c.together);
    std::set<std::string> opened(first_round.begin() + static_cast<std::ptrdiff_t>(before),
                                 first_round.end());
    EXPECT_EQ(opened.size(), static_cast<std::size_t>(c.together)) << "the first round shared connections";

    fetch_together(*client, base() + uri, c.together);
    auto second_round = connections_for(uri, before + 2 * c.together);
    ASSERT_EQ(second_round.size(), before + 2 * c.together);
    std::size_t reused = 0;
    for (auto it = second_round.begin() + static_cast<std::ptrdiff_t>(before + c.together);
         it != second_round.end(); ++it)
      reused += opened.contains(*it);
    EXPECT_EQ(reused, c.kept);
  }
}

} // namespace
} // namespace tov::download
