// Downloads bound to a network adapter, on adapters the test makes itself:
// two veth pairs between a private "computer" namespace and a private
// "server" namespace where nginx runs. The server's address is reached
// through "tovlan0" unless a connection is tied to "tovvpn0" (the route
// through it has a higher metric, as a VPN's often does), so where the bytes
// went shows whether the binding held. No traffic leaves the two namespaces.
//
// Namespaces need CAP_SYS_ADMIN; without it the tests are skipped.
// A SOCKS proxy in the server's namespace shows that the connection to a
// proxy is bound like any other.

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "context_support.hpp"
#include "engine/download/download.hpp"
#include "engine/net/net.hpp"
#include "engine/net/net_client.hpp"
#include "http_fixture.hpp"
#include "support/net_namespace.hpp"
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
using tov::test::NetNamespace;

constexpr const char* k_lan_address = "10.201.0.1";
constexpr const char* k_vpn_address = "10.202.0.1";
constexpr const char* k_server_address = "10.203.0.1";

// nginx answers on every address of its namespace and logs who asked.
constexpr const char* k_site = R"(
  log_format peers '$remote_addr $request_uri';
  server {
    listen {port};
    root {root};
    access_log {root}/../logs/peers.log peers;
  }
)";

using Finished = tov::test::FinishedJob;

class BoundAdapter : public testing::Test {
protected:
  void SetUp() override {
    auto made_computer = NetNamespace::create();
    if (!made_computer)
      GTEST_SKIP() << "network namespaces cannot be made here (they need CAP_SYS_ADMIN): "
                   << made_computer.error();
    auto made_server = NetNamespace::create();
    if (!made_server)
      GTEST_SKIP() << "network namespaces cannot be made here: " << made_server.error();
    computer.emplace(std::move(*made_computer));
    server.emplace(std::move(*made_server));

    const std::string ip = NetNamespace::ip();
    auto paired = computer->commands({
        {ip, "link", "add", "tovlan0", "type", "veth", "peer", "name", "tovlan1", "netns", server->path()},
        {ip, "link", "add", "tovvpn0", "type", "veth", "peer", "name", "tovvpn1", "netns", server->path()},
    });
    if (!paired)
      GTEST_SKIP() << "veth pairs cannot be made here: " << paired.error();
    auto wired = computer->commands({
        {ip, "addr", "add", std::string(k_lan_address) + "/30", "dev", "tovlan0"},
        {ip, "addr", "add", std::string(k_vpn_address) + "/30", "dev", "tovvpn0"},
        {ip, "link", "set", "tovlan0", "up"},
        {ip, "link", "set", "tovvpn0", "up"},
    });
    ASSERT_TRUE(wired) << wired.error();
    auto served = server->commands({
        {ip, "addr", "add", std::string(k_server_address) + "/32", "dev", "lo"},
        {ip, "addr", "add", "10.201.0.2/30", "dev", "tovlan1"},
        {ip, "addr", "add", "10.202.0.2/30", "dev", "tovvpn1"},
        {ip, "link", "set", "tovlan1", "up"},
        {ip, "link", "set", "tovvpn1", "up"},
    });
    ASSERT_TRUE(served) << served.error();
    // Both adapters reach the server; the LAN's route wins unless a socket is
    // tied to the VPN's device, and a socket given only the VPN's address
    // is sent its way by a rule on its source.
    auto routed = computer->commands({
        {ip, "route", "add", std::string(k_server_address) + "/32", "via", "10.201.0.2", "dev", "tovlan0",
         "metric", "10"},
        {ip, "route", "add", std::string(k_server_address) + "/32", "via", "10.202.0.2", "dev", "tovvpn0",
         "metric", "20"},
        {ip, "route", "add", std::string(k_server_address) + "/32", "via", "10.202.0.2", "dev", "tovvpn0",
         "table", "202"},
        {ip, "rule", "add", "from", k_vpn_address, "lookup", "202"},
    });
    ASSERT_TRUE(routed) << routed.error();

    nginx = std::make_unique<tov::test::Nginx>(folder / "nginx", k_site);
    payload = tov::test::random_bytes(2 << 20, 21);
    tov::test::write_file(nginx->root() / "file.bin", payload);
    bool started = false;
    ASSERT_TRUE(server->run([&] { started = nginx->start(); }));
    ASSERT_TRUE(started) << nginx->error_log();
  }

  // A download run inside the computer's namespace: its runtime's threads,
  // and so every socket of the job, live there. `binding` is asked there too,
  // so that it sees the namespace's adapters.
  // The interfaces' counters around a download.
  struct Counted {
    std::map<std::string, NetNamespace::Counters> before;
    std::map<std::string, NetNamespace::Counters> after;
    std::uint64_t received(const std::string& adapter) {
      return after[adapter].received - before[adapter].received;
    }
  };

  std::optional<Finished> download(const std::function<net::AdapterBinding()>& binding, const fs::path& file,
                                   Counted* counted = nullptr, proxy::ProxyChoice through = proxy::Direct{},
                                   std::string at = {}) {
    if (at.empty())
      at = link();
    std::optional<Finished> finished;
    bool entered = computer->run([&] {
      auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
      ASSERT_TRUE(created) << created.error().message();
      auto settings = default_settings();
      settings.proxy = through;
      settings.adapter = binding();
      settings.connections = 4;
      settings.min_split = 256 * 1024;
      settings.retries = 1;
      settings.retry_base = 10ms;
      if (counted)
        counted->before = NetNamespace::counters_here();
      auto context = tov::test::make_context(**created);
      auto task = [&context](url::Url at, fs::path file, EngineSettings settings) -> Task<Finished> {
        JobHandle handle = start_to_file(context, std::move(at), std::move(file), std::move(settings));
        auto shared = handle.shared;
        JobOutcome outcome = co_await wait_job(std::move(handle));
        co_return Finished{std::move(outcome), *job_snapshot(*shared)};
      };
      auto done = (*created)->block_on(task(address(at), file, std::move(settings)));
      if (counted)
        counted->after = NetNamespace::counters_here();
      context.reset();
      (*created)->stop();
      ASSERT_TRUE(done) << done.error().message();
      finished.emplace(std::move(*done));
    });
    EXPECT_TRUE(entered);
    return finished;
  }

  static std::function<net::AdapterBinding()> chosen(std::string choice) {
    return [choice] { return net::adapter_binding_for(choice); };
  }

  std::string link() const { return fmt::format("http://{}:{}/file.bin", k_server_address, nginx->port()); }

  // The addresses nginx saw the requests come from, in order.
  std::vector<std::string> peers() const {
    std::vector<std::string> out;
    std::istringstream log(tov::test::read_file(folder / "nginx/logs/peers.log"));
    std::string peer, uri;
    while (log >> peer >> uri)
      out.push_back(peer);
    return out;
  }

  tov::test::TempDir folder;
  std::optional<NetNamespace> computer;
  std::optional<NetNamespace> server;
  std::unique_ptr<tov::test::Nginx> nginx;
  std::string payload;
};

TEST_F(BoundAdapter, TheAdaptersAreListedWithTheirAddresses) {
  std::vector<net::Adapter> adapters;
  ASSERT_TRUE(computer->run([&] { adapters = net::network_adapters(); }));
  std::vector<std::string> names;
  for (const auto& adapter : adapters)
    names.push_back(adapter.name);
  EXPECT_EQ(names, (std::vector<std::string>{"tovlan0", "tovvpn0"})); // the loopback is left out
  for (const auto& adapter : adapters) {
    SCOPED_TRACE(adapter.name);
    ASSERT_EQ(adapter.ipv4.size(), 1u);
    EXPECT_EQ(adapter.ipv4[0].to_string(), adapter.name == "tovlan0" ? k_lan_address : k_vpn_address);
    EXPECT_NE(adapter.index, 0u);
  }
}

TEST_F(BoundAdapter, ABoundDownloadGoesThroughTheChosenAdapter) {
  struct Case {
    const char* choice;
    const char* seen_from; // the address nginx sees
    const char* carrier;   // the adapter the file's bytes arrive on
  };
  const Case cases[] = {
      {"", k_lan_address, "tovlan0"},            // no adapter: the routes decide
      {"tovvpn0", k_vpn_address, "tovvpn0"},     // by name
      {"  TOVVPN0 ", k_vpn_address, "tovvpn0"},  // spaces and letter case do not matter
      {k_vpn_address, k_vpn_address, "tovvpn0"}, // by address
      {"tovlan0", k_lan_address, "tovlan0"},     // the adapter the routes prefer anyway
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("choice '") + c.choice + "'");
    const std::size_t seen_before = peers().size();
    Counted counted;
    const fs::path file = folder / "downloads" / fmt::format("{}.bin", ++n);
    auto done = download(chosen(c.choice), file, &counted);
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->outcome) << done->outcome.error().message();
    EXPECT_EQ(sha256_hex(tov::test::read_file(file)), sha256_hex(payload));

    auto seen = peers();
    ASSERT_GT(seen.size(), seen_before);
    for (std::size_t i = seen_before; i < seen.size(); ++i)
      EXPECT_EQ(seen[i], c.seen_from) << "request " << i;
    const std::string other = std::string(c.carrier) == "tovlan0" ? "tovvpn0" : "tovlan0";
    EXPECT_GE(counted.received(c.carrier), payload.size());
    EXPECT_LT(counted.received(other), payload.size() / 100);
  }
}

// A SOCKS proxy on the server's computer, reached through the adapter like
// any server: the connection to the proxy is tied to the adapter, though
// the target is a loopback address (of the proxy's computer).
TEST_F(BoundAdapter, TheConnectionToAProxyGoesThroughTheChosenAdapter) {
  tov::test::Microsocks socks(folder / "microsocks", std::nullopt, true);
  bool started = false;
  ASSERT_TRUE(server->run([&] { started = socks.start(); }));
  ASSERT_TRUE(started) << socks.output();
  const std::string port = std::to_string(nginx->port());
  const std::string at = "http://127.0.0.1:" + port + "/file.bin";
  const proxy::ProxyChoice through =
      proxy::Manual{fmt::format("socks5h://{}:{}", k_server_address, socks.port()), std::nullopt, true, true};
  struct Case {
    const char* choice;
    const char* client;  // the address the proxy sees
    const char* carrier; // the adapter the file's bytes arrive on
  };
  const Case cases[] = {
      {"", k_lan_address, "tovlan0"},
      {"tovvpn0", k_vpn_address, "tovvpn0"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("choice '") + c.choice + "'");
    const std::string before = socks.output();
    Counted counted;
    const fs::path file = folder / "proxied" / fmt::format("{}.bin", ++n);
    auto done = download(chosen(c.choice), file, &counted, through, at);
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->outcome) << done->outcome.error().message();
    EXPECT_EQ(sha256_hex(tov::test::read_file(file)), sha256_hex(payload));
    const std::string logged = socks.output().substr(before.size());
    EXPECT_NE(logged.find(std::string(c.client) + ": connected to 127.0.0.1:" + port), std::string::npos)
        << logged;
    EXPECT_GE(counted.received(c.carrier), payload.size());
  }
}

TEST_F(BoundAdapter, AnAdapterThatIsDownRefusesTheDownload) {
  // Chosen while it was up, then taken down: the binding does not fall back
  // to the adapter the routes would pick.
  net::AdapterBinding chosen_while_up;
  ASSERT_TRUE(computer->run([&] { chosen_while_up = net::adapter_binding_for("tovvpn0"); }));
  ASSERT_TRUE(std::holds_alternative<net::AdapterBinding::Connected>(chosen_while_up.state));
  auto down = computer->commands({{NetNamespace::ip(), "link", "set", "tovvpn0", "down"}});
  ASSERT_TRUE(down) << down.error();

  // Chosen now, it is not connected: every download fails at once.
  struct Case {
    const char* choice;
    const char* named;
  };
  const Case cases[] = {
      {"tovvpn0", "tovvpn0"},
      {" tovvpn0 ", "tovvpn0"},
      // No such adapter at all.
      {"tovnone9", "tovnone9"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    const fs::path file = folder / "refused" / fmt::format("{}.bin", ++n);
    auto done = download(chosen(c.choice), file);
    ASSERT_TRUE(done);
    ASSERT_FALSE(done->outcome);
    const net::AdapterError expected{net::AdapterError::Down{c.named}};
    EXPECT_EQ(done->outcome.error(), EngineError(EngineError::Adapter{expected}));
    EXPECT_EQ(done->outcome.error().message(),
              fmt::format("the network adapter {} is not connected", c.named));
    EXPECT_EQ(done->snap.failure, done->outcome.error().message());
    EXPECT_FALSE(is_transient(done->outcome.error()));
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_TRUE(peers().empty());

  auto stale = download([&] { return chosen_while_up; }, folder / "stale.bin");
  ASSERT_TRUE(stale);
  ASSERT_FALSE(stale->outcome);
  const auto* failed = stale->outcome.error().get_if<EngineError::Http>();
  ASSERT_TRUE(failed) << stale->outcome.error().message();
  EXPECT_TRUE(failed->failure->connect_failed) << stale->outcome.error().message();
  EXPECT_TRUE(peers().empty()) << "the download left through another adapter";
  EXPECT_FALSE(fs::exists(folder / "stale.bin"));
}

} // namespace
} // namespace tov::download
