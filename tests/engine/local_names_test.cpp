// Local names never leave for a configured DNS server: a real unbound, asked
// over TLS and over HTTPS, holds records for local names too, and its query
// log shows which names reached it.

#include <gtest/gtest.h>

#include "context_support.hpp"
#include "dns_peers.hpp"
#include "engine/dns/resolver.hpp"

namespace tov::dns {
namespace {

using test::ip;

// Names the resolver leaves to the operating system, each with a record on the
// server that would answer it if it were asked.
const char* const k_local_names[] = {"nas",           "printer.local", "localhost", "box.lan",
                                     "hub.home.arpa", "ci.internal",   "nas."};

class LocalNamesTest : public testing::Test {
protected:
  void SetUp() override {
    if (::access(test::k_unbound, X_OK) != 0)
      GTEST_SKIP() << "unbound is not installed (scripts/setup installs it)";
    auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
    ASSERT_TRUE(created) << created.error().message();
    runtime = std::move(*created);
    context = test::make_context(*runtime);
    pki = test::make_pki(dir.path());
    auto records = test::DnsServer::default_records();
    for (const char* name :
         {"nas.", "printer.local.", "localhost.", "box.lan.", "hub.home.arpa.", "ci.internal."})
      records.push_back(fmt::format("{} 300 IN A 127.0.0.99", name));
    records.push_back("files.test. 300 IN A 127.0.0.12");
    server = test::DnsServer::start(dir, pki, records);
    ASSERT_TRUE(server && server->running()) << (server ? server->log : "unbound could not be started");
    test::write_file(dir / "hosts", "");
    for (const char* name : k_local_names)
      system.answer(name, {ip("127.0.0.3")});
  }

  EngineResolverRef make(DnsChoice dns) {
    EngineResolverOptions options = context->resolver_options();
    options.services.system_resolver = system.resolver();
    options.services.hosts_file = (dir / "hosts").string();
    return EngineResolver::create({}, 443, std::move(dns), {pki.ca_der}, unbound(), options);
  }

  std::string resolve(const EngineResolverRef& resolver, const std::string& host) {
    auto answer = runtime->block_on(resolver->resolve(host, CancelToken{}));
    if (!answer)
      return "dropped";
    if (!*answer)
      return "error: " + answer->error().message();
    std::string out;
    for (const auto& address : **answer)
      out += address.to_string() + " ";
    return out;
  }

  test::TempDir dir;
  test::TestPki pki;
  test::FakeSystem system;
  std::unique_ptr<test::DnsServer> server;
  std::unique_ptr<Runtime> runtime;
  download::EngineContextRef context; // dropped before the runtime stops
};

TEST_F(LocalNamesTest, NeverReachTheServerOverTlsOrHttps) {
  struct Case {
    const char* name;
    DnsChoice dns;
  };
  const Case cases[] = {
      {"DNS over TLS",
       DnsChoice{DnsChoice::Tls{"dns.test", {SocketAddress(ip("127.0.0.1"), server->tls_port)}},
                 "test DNS (TLS)", false}},
      {"DNS over HTTPS",
       DnsChoice{DnsChoice::Https{fmt::format("https://dns.test:{}/dns-query", server->https_port),
                                  {ip("127.0.0.1")}},
                 "test DNS (HTTPS)", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolver = make(c.dns);
    for (const char* name : k_local_names)
      EXPECT_EQ(resolve(resolver, name), "127.0.0.3 ") << name;
    // A name that is not local does reach the server, so its log is read.
    EXPECT_EQ(resolve(resolver, "files.test"), "127.0.0.12 ");
  }
  std::string queries = server->queries();
  EXPECT_NE(queries.find("files.test."), std::string::npos) << queries;
  for (const char* name :
       {"nas.", "printer.local.", "localhost.", "box.lan.", "hub.home.arpa.", "ci.internal."})
    EXPECT_EQ(queries.find(std::string(" ") + name), std::string::npos) << name << " reached the server:\n"
                                                                        << queries;
}

} // namespace
} // namespace tov::dns
