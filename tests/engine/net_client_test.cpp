// The network layer joined up against real peers on 127.0.0.1: names looked
// up by a local unbound over TCP, files from a local nginx, tinyproxy and
// microsocks as the HTTP and SOCKS5 proxies, an auto-config script fetched
// from nginx, and the adapter binding on the loopback device.
//
// The proxies are only ever asked for "localhost" or 127.0.0.1: they would
// look any other name up in the system's DNS.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dns_peers.hpp"
#include "engine/net/net_binding.hpp"
#include "engine/net/net_client.hpp"
#include "engine/net/pacfetch.hpp"
#include "engine/net/server_client.hpp"
#include "engine/pac/auto_config.hpp"
#include "http_fixture.hpp"
#include "support/nginx.hpp"
#include "support/proxy_servers.hpp"
#include "support/temp_dir.hpp"

namespace tov::net {
namespace {

using http::test::address;

// "localhost" may stand for ::1 in a proxy's hosts file.
constexpr const char* k_site = R"(
  server {
    listen 127.0.0.1:{port};
    {listen6}
    root {root};
  }
)";

// Built by hand because the engine's own adapter list leaves loopback out. It has no IPv6 address,
// and the tests rely on that wherever they expect an IPv6 target to be refused.
std::shared_ptr<const BoundAdapter> loopback_adapter() {
  auto adapter = std::make_shared<BoundAdapter>();
  adapter->label = adapter->name = "lo";
  adapter->index = 1;
  adapter->ipv4 = boost::asio::ip::make_address_v4("127.0.0.1");
  return adapter;
}

// A connected binding that can really be used on any computer with a loopback device, so downloads
// and socket calls can run against it.
AdapterBinding bound_to_lo() {
  return AdapterBinding{AdapterBinding::Connected{loopback_adapter()}};
}
// The state of an adapter that was chosen but is not there. It keeps the name alone, which the
// error text then repeats.
AdapterBinding missing_vpn() {
  return AdapterBinding{AdapterBinding::Missing{"vpn9"}};
}

// Starts a web server and a DNS server for each test. Routes get the DNS choice from here, and
// downloads run on the runtime and multi handle inherited from HttpFixture.
class NetPeers : public http::test::HttpFixture {
protected:
  void SetUp() override {
    HttpFixture::SetUp();
    // The file has to be in the server's root before the first request, so the order is: create
    // the server, write the payload, start it.
    site = std::make_unique<test::Nginx>(folder.path() / "nginx", k_site);
    payload = std::string(300'000, '\0');
    // A pattern rather than a constant, so that a shifted or swapped piece changes the content:
    // the first three bytes are 0, 221 and 187 (7919 >> 3 is 989, and 989 - 768 is 221).
    for (std::size_t i = 0; i < payload.size(); ++i)
      payload[i] = static_cast<char>((i * 7919) >> 3);
    test::write_file(site->root() / "file.bin", payload);
    ASSERT_TRUE(site->start()) << site->error_log();

    // The directory must exist before make_pki is given it. The DNS server then starts with that
    // pki, and its port is known only afterwards, which is why the DnsChoice is filled in last.
    std::filesystem::create_directories(folder.path() / "dns");
    pki = test::make_pki(folder.path() / "dns");
    dns_server = test::DnsServer::start(folder, pki, {"files.test. 300 IN A 127.0.0.1"});
    ASSERT_TRUE(dns_server);
    dns.kind = dns::DnsChoice::Plain{{dns::SocketAddress(test::ip("127.0.0.1"), dns_server->tcp_port)}};
    dns.label = "test DNS";
  }

  // For requests whose name the engine looks up itself through the test's DNS server.
  std::string file_address() const {
    return "http://files.test:" + std::to_string(site->port()) + "/file.bin";
  }
  // For requests that go through a proxy, which may have to look the name up on its own.
  std::string local_address() const {
    return "http://localhost:" + std::to_string(site->port()) + "/file.bin";
  }

  // Turns a decided route into a client and runs one fetch to its end. Callers pass the same
  // address the route was decided for, since the route may depend on the host.
  http::test::Fetched download(const server::NetworkRoute& route, const std::string& text) {
    auto client = server::client_for(server::JobClientSettings{}, route, nullptr, nullptr, multi);
    EXPECT_TRUE(client) << client.error().message();
    return run(http::test::fetch(*client, http::Request(address(text))));
  }

  // Declared before the servers, so it is destroyed after them: their files live in this directory
  // and must outlast the processes.
  test::TempDir folder;
  std::unique_ptr<test::Nginx> site;
  std::string payload;
  test::TestPki pki;
  std::unique_ptr<test::DnsServer> dns_server;
  dns::DnsChoice dns;
};

TEST_F(NetPeers, JobClientThroughEachProxyChoice) {
  test::Tinyproxy http_proxy(folder.path() / "tinyproxy");
  ASSERT_TRUE(http_proxy.start()) << http_proxy.output();
  test::Microsocks socks_proxy(folder.path() / "microsocks");
  ASSERT_TRUE(socks_proxy.start()) << socks_proxy.output();
  auto manual = [](std::string url) {
    return proxy::ProxyChoice(proxy::Manual{std::move(url), std::nullopt, true, true});
  };
  const std::string site_port = std::to_string(site->port());
  struct Case {
    const char* name;
    proxy::ProxyChoice choice;
    std::string address;
    // Empty for the direct case, which then skips the check of the log.
    std::function<std::string()> log; // the proxy's
    std::string asked;                // what the proxy was asked for
    bool through_proxy;
  };
  // Reads the log at the time of the call, so the same function serves for the state before and
  // after a download.
  auto http_log = [&] { return http_proxy.log(); };
  auto socks_log = [&] { return socks_proxy.output(); };
  const Case cases[] = {
      {"direct, the name from unbound", proxy::Direct{}, file_address(), nullptr, "", false},
      {"http proxy", manual("http://127.0.0.1:" + std::to_string(http_proxy.port())), local_address(),
       http_log, "GET " + local_address() + " HTTP/1.1", true},
      {"socks5h proxy: the proxy gets the name",
       manual("socks5h://127.0.0.1:" + std::to_string(socks_proxy.port())), local_address(), socks_log,
       "connected to localhost:" + site_port, true},
      {"socks5 proxy: the name is looked up here",
       manual("socks5://127.0.0.1:" + std::to_string(socks_proxy.port())), local_address(), socks_log,
       "connected to 127.0.0.1:" + site_port, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both SOCKS rows share one proxy and its growing log. Remembering the earlier part lets the
    // check below look at the lines this download added, not at those of a previous row.
    const std::string before = c.log ? c.log() : "";
    // So that "localhost" is 127.0.0.1 here, whatever the hosts file says.
    ResolverAdditions additions{{{"localhost", {test::ip("127.0.0.1")}}}, {}};
    auto route = route_for(c.choice, dns, AdapterBinding{}, address(c.address), additions);
    ASSERT_TRUE(route) << route.error().message();
    // Checked apart from the download, because the file would arrive just as well if the proxy had
    // been skipped.
    EXPECT_EQ(route->through_proxy, c.through_proxy);
    auto fetched = download(*route, c.address);
    ASSERT_FALSE(fetched.error) << fetched.error->message();
    EXPECT_EQ(fetched.status, 200);
    // Hashes keep a failure readable; comparing the bodies directly would print 300,000 bytes of
    // binary data.
    EXPECT_EQ(http::test::sha256_hex(fetched.body), http::test::sha256_hex(payload));
    if (c.log) {
      const std::string logged = c.log().substr(before.size());
      EXPECT_NE(logged.find(c.asked), std::string::npos) << logged;
    }
  }
}

TEST_F(NetPeers, UnknownNameFailsWithoutFallingBackToTheSystem) {
  auto route = route_for(proxy::Direct{}, dns, AdapterBinding{},
                         address("http://nothing.test:" + std::to_string(site->port()) + "/file.bin"));
  // Deciding the route succeeds, since a direct route does not need the name resolved yet. The
  // lookup fails later, inside the download.
  ASSERT_TRUE(route);
  auto fetched = download(*route, "http://nothing.test:" + std::to_string(site->port()) + "/file.bin");
  ASSERT_TRUE(fetched.error);
}

TEST_F(NetPeers, ProxyOfAnUnsupportedSchemeIsRefusedNotBypassed) {
  auto route = route_for(proxy::Manual{"ftp://127.0.0.1:21", std::nullopt, true, true}, dns, AdapterBinding{},
                         address(file_address()));
  // The file itself could be fetched directly, so a route that quietly ignored the proxy would
  // look like a success. That is why the refusal must come at this point, before a client exists.
  ASSERT_FALSE(route);
  EXPECT_TRUE(std::holds_alternative<proxy::UnsupportedScheme>(route.error().cause));
}

TEST_F(NetPeers, ScriptFetchedFromNginxChoosesTheProxy) {
  test::Tinyproxy http_proxy(folder.path() / "tinyproxy");
  ASSERT_TRUE(http_proxy.start()) << http_proxy.output();
  // The proxy's port is written into the script, so the proxy must be running first. The script
  // sends "localhost" to the proxy and other hosts straight to their server.
  test::write_file(site->root() / "proxy.pac", "function FindProxyForURL(url, host) {\n"
                                               "  if (host == 'localhost') return 'PROXY 127.0.0.1:" +
                                                   std::to_string(http_proxy.port()) +
                                                   "';\n  return 'DIRECT';\n}\n");
  // Shared with the fetch context: fetch_script puts the text in, and the test takes it out again
  // by address.
  auto store = std::make_shared<pac::ScriptStore>();
  std::string script_address = "http://127.0.0.1:" + std::to_string(site->port()) + "/proxy.pac";
  pacfetch::FetchContext context{multi, AdapterBinding{}, store, dns::resolver_options_on(multi)};

  auto missing = runtime->block_on(pacfetch::fetch_script(script_address + ".gone", context));
  // Two results lie inside each other. The outer one must be present; the inner one tells whether
  // a script was fetched and stored.
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing); // a 404 stores nothing
  EXPECT_FALSE(store->find(script_address + ".gone"));

  // Blanks around the address are dropped, and the script is stored under the trimmed form, as the
  // lookup three lines on shows.
  auto fetched = runtime->block_on(pacfetch::fetch_script("  " + script_address + "\t", context));
  ASSERT_TRUE(fetched);
  ASSERT_TRUE(*fetched) << fetched->error().message();
  auto script = store->find(script_address);
  ASSERT_TRUE(script);

  const proxy::Context scripts = proxy::runner_context(pac::AutoConfigRunner({}, TOV_PAC_RUNNER));
  // No additions are passed for "localhost" here: the proxy receives the name and looks it up.
  auto route = route_for(proxy::Pac{script}, dns, AdapterBinding{}, address(local_address()), {}, scripts);
  ASSERT_TRUE(route) << route.error().message();
  EXPECT_TRUE(route->through_proxy);
  auto got = download(*route, local_address());
  ASSERT_FALSE(got.error) << got.error->message();
  EXPECT_EQ(got.body, payload);
  // The body alone proves nothing, as nginx would serve the same file to a direct connection. The
  // proxy's log is the evidence.
  EXPECT_NE(http_proxy.log().find("GET " + local_address() + " HTTP/1.1"), std::string::npos)
      << http_proxy.log();

  // Any other host goes straight to its server.
  auto direct = route_for(proxy::Pac{script}, dns, AdapterBinding{}, address(file_address()), {}, scripts);
  ASSERT_TRUE(direct) << direct.error().message();
  EXPECT_FALSE(direct->through_proxy);
}

TEST_F(NetPeers, ScriptFromFiles) {
  // The é takes two bytes in UTF-8, so the comparison at the end also shows that text beyond ASCII
  // is stored unchanged.
  std::string script = "function FindProxyForURL(u, h) { return 'DIRECT'; } // é\n";
  auto path = folder.path() / "local.pac";
  test::write_file(path, script);
  auto latin1 = folder.path() / "latin1.pac";
  // A lone 0xE9 byte followed by a line break is valid Latin-1 but broken UTF-8, so the script
  // must be turned down rather than stored damaged.
  test::write_file(latin1, std::string("// \xe9\n"));
  auto store = std::make_shared<pac::ScriptStore>();
  pacfetch::FetchContext context{multi, AdapterBinding{}, store, dns::resolver_options_on(multi)};
  struct Case {
    std::string address;
    bool stored;
  };
  const Case cases[] = {
      {path.string(), true},
      {"file://" + path.string(), true},
      {"file://localhost" + path.string(), true},
      {latin1.string(), false}, // not UTF-8
      {(folder.path() / "absent.pac").string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto done = runtime->block_on(pacfetch::fetch_script(c.address, context));
    ASSERT_TRUE(done);
    EXPECT_EQ(bool(*done), c.stored);
    auto found = store->find(c.address);
    // The result and the store must agree: a failed fetch leaves no entry behind. The addresses
    // are all different, so an entry from an earlier row can't hide a mistake.
    EXPECT_EQ(bool(found), c.stored);
    if (found) {
      EXPECT_EQ(*found, script);
    }
  }
}

TEST_F(NetPeers, BoundToLoopbackAdapter) {
  // A destination on this computer never goes through the adapter; the
  // download works with the binding in place.
  auto route = route_for(proxy::Direct{}, dns, bound_to_lo(), address(file_address()));
  ASSERT_TRUE(route) << route.error().message();
  // The route carries a check for later addresses, because a redirect can lead to a host that this
  // decision never saw.
  EXPECT_TRUE(route->check_hop);
  auto fetched = download(*route, file_address());
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.body, payload);

  // A chosen adapter that is absent refuses the target.
  auto refused = route_for(proxy::Direct{}, dns, missing_vpn(), address(file_address()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), adapter_error_text(AdapterError{AdapterError::Down{"vpn9"}}));

  // And a redirect target the adapter cannot reach is refused by the hop check.
  auto hop = route->check_hop(address("http://[2001:db8::1]/"));
  // The sense is the reverse of the routes above: a value here is the refusal. The adapter has
  // just an IPv4 address, so an IPv6 target is out of its reach.
  ASSERT_TRUE(hop);
}

TEST(SocketHook, TiesSocketsToTheAdapter) {
  auto hook = socket_hook(bound_to_lo());
  ASSERT_TRUE(hook);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  // An address from the range reserved for documentation. Nothing is sent to it; the hook just
  // needs a destination that isn't on this computer, or it would have no reason to tie the socket.
  asio::ip::tcp::endpoint away(boost::asio::ip::make_address("192.0.2.1"), 80);
  auto tied = hook(fd, away);
  ASSERT_TRUE(tied) << tied.error().message();
  sockaddr_in local{};
  socklen_t size = sizeof local;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size), 0);
  EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);
  ::close(fd);

  // The other family is refused; no adapter gives no hook.
  int fd6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  asio::ip::tcp::endpoint v6(boost::asio::ip::make_address("2001:db8::1"), 80);
  EXPECT_FALSE(hook(fd6, v6));
  ::close(fd6);
  EXPECT_FALSE(socket_hook(AdapterBinding{}));
}

TEST(DnsBinding, FollowsTheAdapterBinding) {
  auto none = dns_binding(AdapterBinding{});
  // Even without an adapter there is an object to ask, so callers read its state instead of
  // testing for null.
  EXPECT_EQ(none->state(), dns::Binding::State::none);

  auto missing = dns_binding(missing_vpn());
  EXPECT_EQ(missing->state(), dns::Binding::State::missing);
  EXPECT_EQ(missing->name(), "vpn9");
  auto refused = missing->bind_for(boost::asio::ip::make_address("192.0.2.1"));
  ASSERT_FALSE(refused);
  // The two refusals must stay distinct: down means the adapter is absent, family means that it is
  // there but lacks an address of the destination's kind.
  EXPECT_EQ(refused.error().kind, dns::AdapterFailure::Kind::down);

  auto lo = dns_binding(bound_to_lo());
  EXPECT_EQ(lo->state(), dns::Binding::State::connected);
  EXPECT_TRUE(lo->bind_for(boost::asio::ip::make_address("192.0.2.1")));
  auto family = lo->bind_for(boost::asio::ip::make_address("2001:db8::1"));
  ASSERT_FALSE(family);
  EXPECT_EQ(family.error().kind, dns::AdapterFailure::Kind::family);
}

TEST(CheckBinding, Table) {
  struct Case {
    const char* address;
    AdapterBinding binding;
    bool passes;
  };
  // A host name passes with a connected adapter because its addresses aren't known yet at this
  // stage. With a missing adapter the same name is refused, since no address could help.
  const Case cases[] = {
      {"http://192.0.2.1/", bound_to_lo(), true},
      {"http://[2001:db8::1]/", bound_to_lo(), false},
      {"http://[::1]/", bound_to_lo(), true}, // loopback is never bound
      {"http://name.example/", bound_to_lo(), true},
      {"http://name.example/", missing_vpn(), false},
      {"http://[2001:db8::1]/", AdapterBinding{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(bool(check_binding(c.binding, address(c.address))), c.passes);
  }
}

TEST_F(NetPeers, ClientForTheProgramsOwnRequests) {
  const auto options = dns::resolver_options_on(multi);
  // No adapter: the engine resolver answers for the made-up name.
  auto settings = client_builder_for(dns, AdapterBinding{}, file_address(), options);
  ASSERT_TRUE(settings);
  ASSERT_TRUE(settings->resolver);
  // Works through the resolver in the settings: files.test is known to the test's DNS server
  // alone.
  auto fetched = get(client(*settings), file_address());
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.body, payload);

  // An adapter and a server on this computer: no socket binding.
  std::string local = "http://127.0.0.1:" + std::to_string(site->port()) + "/file.bin";
  auto bound = client_builder_for(dns, bound_to_lo(), local, options);
  ASSERT_TRUE(bound);
  // Loopback destinations stay unbound, so no hook is set even though an adapter was chosen.
  EXPECT_FALSE(bound->socket_hook);
  // An adapter and a server elsewhere: sockets are tied to it.
  auto away = client_builder_for(dns, bound_to_lo(), "http://192.0.2.1/", options);
  ASSERT_TRUE(away);
  // Just the settings are looked at; no request goes to this address.
  EXPECT_TRUE(away->socket_hook);

  struct Refusal {
    const char* address;
    AdapterBinding binding;
  };
  // Three separate grounds: the adapter is missing, the text is no address, and the IPv6 literal
  // does not fit an adapter that has IPv4 alone.
  const Refusal refusals[] = {
      {"http://files.test/", missing_vpn()},
      {"not an address", bound_to_lo()},
      {"http://[2001:db8::1]/", bound_to_lo()},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.address);
    EXPECT_FALSE(client_builder_for(dns, r.binding, r.address, options));
  }
}

TEST_F(NetPeers, DnsOverHttpsThroughTheEnginesClient) {
  dns::DnsChoice doh;
  // The server's own address is given along with its name, so reaching dns.test needs no lookup
  // before the first lookup.
  doh.kind = dns::DnsChoice::Https{
      "https://dns.test:" + std::to_string(dns_server->https_port) + "/dns-query", {test::ip("127.0.0.1")}};
  doh.label = "test DoH";
  const auto options = dns::resolver_options_on(multi);
  struct Case {
    const char* name;
    dns::Certificate root;
    bool answers;
  };
  // Server, name and query are the same in both rows. The root certificate is the sole difference,
  // so it alone explains why the second one gets no answer.
  const Case cases[] = {
      {"the server's CA added", pki.ca_der, true},
      {"another CA only", pki.other_ca_der, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolver = dns::EngineResolver::create({}, site->port(), doh, {c.root}, dns::unbound(), options);
    auto answer = runtime->block_on(resolver->resolve("files.test", CancelToken{}));
    ASSERT_TRUE(answer);
    // The failed row must still end with an error inside the answer, not with an absent answer.
    ASSERT_EQ(answer->has_value(), c.answers) << (answer->has_value() ? "" : answer->error().message());
    if (c.answers) {
      ASSERT_EQ(answer->value().size(), 1u);
      EXPECT_EQ(answer->value().front(), test::ip("127.0.0.1"));
    }
  }
}

TEST(AdapterBindingFor, BlankIsNoneAndNamesAreLookedUp) {
  EXPECT_EQ(adapter_binding_for("  \t"), AdapterBinding{});
  // Asks the real list of this computer's adapters, so the name has to be one that no computer is
  // likely to have.
  EXPECT_TRUE(
      std::holds_alternative<AdapterBinding::Missing>(adapter_binding_for("no-such-adapter-here").state));
}

} // namespace
} // namespace tov::net
