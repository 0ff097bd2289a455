// The chosen network adapter's rules for downloads that never need the
// adapter's own connections: a server on this computer, or a proxy on it.
// Real downloads against a local nginx and tinyproxy, on 127.0.0.1 alone.
//
// A chosen adapter that is absent stops every download, those too; a
// download from a server on this computer goes unbound, so a redirect from
// there is followed only to this computer again.

#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "context_support.hpp"
#include "engine/download/download.hpp"
#include "engine/net/net.hpp"
#include "engine/net/net_binding.hpp"
#include "engine/net/net_client.hpp"
#include "http_fixture.hpp"
#include "support/nginx.hpp"
#include "support/proxy_servers.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"

namespace tov::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using http::test::address;
using http::test::sha256_hex;

// Every request nginx takes is logged; two addresses redirect, one away from
// this computer (to an address no test machine serves), one to it again.
constexpr const char* k_redirecting_site = R"(
  log_format asked '$uri';
  server {
    listen 127.0.0.1:{port};
    root {root};
    access_log {root}/../logs/asked.log asked;
    location = /away { return 302 http://198.51.100.9:{port}/file.bin; }
    location = /near { return 302 http://localhost:{port}/file.bin; }
  }
)";

constexpr const char* k_absent_adapter = "tovnone9";
constexpr const char* k_unreachable_vpn = "tovvpn0";

// An adapter "connected" at an address this machine does not have: a
// connection that were tied to it would fail, so a download that works went
// unbound.
net::AdapterBinding unreachable_vpn() {
  auto adapter = std::make_shared<net::BoundAdapter>();
  adapter->label = adapter->name = k_unreachable_vpn;
  adapter->index = 77;
  adapter->ipv4 = boost::asio::ip::make_address_v4("198.51.100.7");
  return net::AdapterBinding{net::AdapterBinding::Connected{adapter}};
}

net::AdapterBinding absent_adapter() {
  return net::AdapterBinding{net::AdapterBinding::Missing{k_absent_adapter}};
}

class LocalAdapterRules : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(site.start()) << site.error_log();
    payload = tov::test::random_bytes(300'000, 5);
    tov::test::write_file(site.root() / "file.bin", payload);
    ASSERT_TRUE(proxy.start()) << proxy.output();
    rig.start_engine();
  }
  void TearDown() override { rig.stop_engine(); }

  tov::test::FinishedJob download(const std::string& at, net::AdapterBinding binding,
                                  proxy::ProxyChoice through, const fs::path& file) {
    auto settings = default_settings();
    settings.adapter = std::move(binding);
    settings.proxy = std::move(through);
    // "localhost" is 127.0.0.1 here, whatever the hosts file says.
    settings.hosts = {{"localhost", {boost::asio::ip::make_address("127.0.0.1")}}};
    settings.retries = 1;
    settings.retry_base = 10ms;
    auto task = [](EngineContextRef context, url::Url at, fs::path file,
                   EngineSettings settings) -> Task<tov::test::FinishedJob> {
      JobHandle handle = start_to_file(context, std::move(at), std::move(file), std::move(settings));
      auto shared = handle.shared;
      JobOutcome outcome = co_await wait_job(std::move(handle));
      co_return tov::test::FinishedJob{std::move(outcome), *job_snapshot(*shared)};
    };
    auto done = rig.runtime->block_on(task(rig.context, address(at), file, std::move(settings)));
    EXPECT_TRUE(done) << done.error().message();
    return std::move(*done);
  }

  std::string local(const std::string& host, const std::string& path) const {
    return fmt::format("http://{}:{}{}", host, site.port(), path);
  }

  // The paths nginx was asked for, in order.
  std::vector<std::string> asked() const {
    std::istringstream log(tov::test::read_file(folder.path() / "nginx/logs/asked.log"));
    std::vector<std::string> out;
    for (std::string line; std::getline(log, line);)
      out.push_back(line);
    return out;
  }

  tov::test::TempDir folder;
  tov::test::Nginx site{folder.path() / "nginx", k_redirecting_site};
  tov::test::Tinyproxy proxy{folder.path() / "tinyproxy"};
  tov::test::EngineRig rig;
  std::string payload;
};

TEST_F(LocalAdapterRules, AnAbsentAdapterStopsDownloadsFromThisComputerAndThroughALocalProxy) {
  const std::string at_proxy = fmt::format("127.0.0.1:{}", proxy.port());
  const auto script = std::make_shared<const std::string>(
      fmt::format("function FindProxyForURL(url, host) {{ return 'PROXY {}'; }}", at_proxy));
  struct Case {
    const char* name;
    std::string address;
    proxy::ProxyChoice through;
  };
  const Case cases[] = {
      {"straight to 127.0.0.1", local("127.0.0.1", "/file.bin"), proxy::Direct{}},
      {"straight to localhost", local("localhost", "/file.bin"), proxy::Direct{}},
      {"the system's settings, which name no proxy", local("127.0.0.1", "/file.bin"), proxy::System{}},
      {"through a proxy on this computer for both schemes", local("localhost", "/file.bin"),
       proxy::Manual{"http://" + at_proxy, std::nullopt, true, true}},
      {"through a proxy on this computer for http alone", local("localhost", "/file.bin"),
       proxy::Manual{"http://" + at_proxy, std::nullopt, true, false}},
      {"through the proxy an auto-config script names", local("localhost", "/file.bin"), proxy::Pac{script}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder.path() / "refused" / fmt::format("{}.bin", ++n);
    auto done = download(c.address, absent_adapter(), c.through, file);
    ASSERT_FALSE(done.outcome) << "the download went around the chosen adapter";
    const net::AdapterError expected{net::AdapterError::Down{k_absent_adapter}};
    EXPECT_EQ(done.outcome.error(), EngineError(EngineError::Adapter{expected}))
        << done.outcome.error().message();
    EXPECT_EQ(done.outcome.error().message(), "the network adapter tovnone9 is not connected");
    EXPECT_FALSE(is_transient(done.outcome.error()));
    EXPECT_FALSE(fs::exists(file));
    // (The proxy logs every request it takes as "Request (file descriptor N): ...".)
    EXPECT_EQ(proxy.log().find("Request ("), std::string::npos) << "the proxy was asked";
  }
  EXPECT_TRUE(asked().empty()) << "nginx was asked for " << asked().front();
}

TEST_F(LocalAdapterRules, ARedirectFromThisComputerIsFollowedOnlyToThisComputer) {
  // Away: refused before any connection leaves, and said so in the
  // adapter's words.
  auto away =
      download(local("127.0.0.1", "/away"), unreachable_vpn(), proxy::Direct{}, folder.path() / "away.bin");
  ASSERT_FALSE(away.outcome) << "the redirect away from this computer was followed";
  const net::AdapterError unbound{net::AdapterError::Unbound{k_unreachable_vpn}};
  EXPECT_EQ(away.outcome.error(), EngineError(EngineError::Adapter{unbound}))
      << away.outcome.error().message();
  EXPECT_EQ(away.outcome.error().message(),
            "a server on this computer sent the download elsewhere, which would not go through tovvpn0");
  EXPECT_FALSE(is_transient(away.outcome.error()));
  EXPECT_FALSE(fs::exists(folder.path() / "away.bin"));

  // Near: another name of this computer, followed to the file.
  const fs::path near = folder.path() / "near.bin";
  auto followed = download(local("127.0.0.1", "/near"), unreachable_vpn(), proxy::Direct{}, near);
  ASSERT_TRUE(followed.outcome) << followed.outcome.error().message();
  EXPECT_EQ(sha256_hex(tov::test::read_file(near)), sha256_hex(payload));
  const auto paths = asked();
  ASSERT_GE(paths.size(), 3u);
  EXPECT_EQ(paths[0], "/away");
  EXPECT_EQ(paths[1], "/near");
  EXPECT_EQ(paths[2], "/file.bin");
}

// A connection the adapter cannot take, refused as its socket opens: the
// request's error carries the adapter's refusal, and the engine reports it as
// the adapter's error, not as a failure to connect.
TEST_F(LocalAdapterRules, ASocketTheAdapterRefusesFailsWithTheAdaptersError) {
  http::ClientSettings settings;
  settings.socket_hook = net::socket_hook(unreachable_vpn());
  auto client = http::Client::create(std::move(settings), rig.context->multi());
  ASSERT_TRUE(client) << client.error().message();
  auto fetched =
      rig.runtime->block_on(http::test::fetch(*client, http::Request(address("http://[2001:db8::1]:9/"))));
  ASSERT_TRUE(fetched);
  ASSERT_TRUE(fetched->error);
  const net::AdapterError family{
      net::AdapterError::Family{k_unreachable_vpn, boost::asio::ip::make_address("2001:db8::1")}};
  EXPECT_EQ(fetched->error->adapter(), family) << fetched->error->message();
  EXPECT_EQ(classify_http_error(*fetched->error), EngineError(EngineError::Adapter{family}));
}

TEST(LocalAdapterRoute, OnlyAClientTalkingStraightToThisComputerKeepsItsRedirectsHere) {
  // A proxy on this computer for both schemes carries every request, so the
  // client is not tied to the adapter and its redirects may go anywhere; a
  // proxy for one scheme alone leaves the other's requests bound, and a
  // target on this computer reached through an auto-config answer is bound.
  const auto loopback_proxy = [](bool http, bool https) {
    return proxy::ProxyChoice(proxy::Manual{"http://127.0.0.1:3128", std::nullopt, http, https});
  };
  struct Case {
    const char* name;
    proxy::ProxyChoice choice;
    const char* target;
    bool bound;         // the client's sockets are tied to the adapter
    bool away_followed; // a redirect to 198.51.100.9 passes the check
  };
  const Case cases[] = {
      {"straight to this computer", proxy::Direct{}, "http://127.0.0.1/a", false, false},
      {"straight to localhost", proxy::Direct{}, "http://localhost/a", false, false},
      {"straight to a server elsewhere", proxy::Direct{}, "http://198.51.100.20/a", true, true},
      {"a local proxy for both schemes", loopback_proxy(true, true), "http://127.0.0.1/a", false, true},
      {"a local proxy for http alone", loopback_proxy(true, false), "http://127.0.0.1/a", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto route = net::route_for(c.choice, dns::DnsChoice{}, unreachable_vpn(), address(c.target));
    ASSERT_TRUE(route) << route.error().message();
    EXPECT_EQ(bool(route->bind_socket), c.bound);
    ASSERT_TRUE(route->check_hop);
    auto away = route->check_hop(address("http://198.51.100.9/b"));
    EXPECT_EQ(!away, c.away_followed);
    if (away && !c.away_followed) {
      EXPECT_EQ(*away, net::AdapterError{net::AdapterError::Unbound{k_unreachable_vpn}});
    }
    EXPECT_FALSE(route->check_hop(address("http://[::1]/b"))) << "a redirect to this computer was refused";
    // The adapter's family holds for every hop.
    auto v6 = route->check_hop(address("http://[2001:db8::1]/b"));
    ASSERT_TRUE(v6);
    EXPECT_TRUE(std::holds_alternative<net::AdapterError::Family>(v6->value));
  }
}

} // namespace
} // namespace tov::download
