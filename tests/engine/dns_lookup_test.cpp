/*
 * Runs lookups through the resolver against a local DNS server and against servers that stay
 * silent, refuse or lie, and checks the addresses, the error texts, the order of servers, the
 * fallback and cancellation. A test builds a DnsChoice and passes it to resolve() for a whole
 * lookup or to configure() for the resolver alone; both block on the runtime with a fresh
 * services(). The system's resolver is a table that notes the names it was asked, so tests can
 * tell who gave an answer. Changes to query_timeout, the hosts file or the table therefore take
 * effect with the next call.
 */
#include "engine/dns/dns_lookup.hpp"

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "context_support.hpp"
#include "dns_peers.hpp"

namespace tov::dns {
namespace {

using namespace std::chrono_literals;
using test::ip;
using Addresses = std::vector<IpAddress>;
using Answer = std::expected<Addresses, LookupError>;

// The longest a stopped lookup may take to end. It lies far below the fixture's 30-second query
// limit, so running into that limit can't pass for a prompt stop.
constexpr auto k_prompt = 100ms;

// Gives one comparable string for either outcome. An address is followed by a space, the last one
// too, so expected texts elsewhere read "::1 " with the space at the end.
std::string describe(const Answer& answer) {
  if (!answer)
    return lookup_error_debug(answer.error());
  std::string out;
  for (const auto& address : *answer)
    out += address.to_string() + " ";
  return out;
}

// A real DNS server on 127.0.0.1 serving the test records over TCP, TLS and
// HTTPS, a runtime, and the operating system's resolver played by a table.
class DnsLookupTest : public testing::Test {
protected:
  // A skip or a failed assertion here keeps the test body from running, so the tests can use
  // server, runtime and context without checking them for null.
  void SetUp() override {
    if (::access(test::k_unbound, X_OK) != 0)
      GTEST_SKIP() << "unbound is not installed (scripts/setup installs it)";
    auto created = Runtime::create({.task_threads = 2, .blocking_threads = 4});
    ASSERT_TRUE(created) << created.error().message();
    runtime = std::move(*created);
    context = test::make_context(*runtime);
    ASSERT_TRUE(context);
    // The certificates have to exist before the server starts, since it is started with them.
    pki = test::make_pki(dir.path());
    server = test::DnsServer::start(dir, pki);
    ASSERT_TRUE(server && server->running()) << (server ? server->log : "unbound could not be started");
    // An empty hosts file keeps the machine's own entries out of the answers; a test that wants
    // entries overwrites it.
    test::write_file(dir / "hosts", "");
  }

  // Starts from the context's own services and replaces just what a test has to control. It is
  // built anew for each call, so it picks up the current query_timeout.
  Services services() {
    Services s = context->resolver_options().services;
    s.system_resolver = system.resolver();
    s.hosts_file = (dir / "hosts").string();
    s.query_timeout = query_timeout;
    return s;
  }

  // Points at the running server, whose ports are known once SetUp has started it. The TLS and
  // HTTPS choices use the name dns.test, which the server's certificate has to match, while the
  // connection goes to 127.0.0.1.
  DnsChoice choice(DnsProtocol protocol, bool fallback = false) {
    DnsChoice c;
    switch (protocol) {
    case DnsProtocol::Plain:
      c.kind = DnsChoice::Plain{{SocketAddress(ip("127.0.0.1"), server->tcp_port)}};
      c.label = "test DNS (plain)";
      break;
    case DnsProtocol::Tls:
      c.kind = DnsChoice::Tls{"dns.test", {SocketAddress(ip("127.0.0.1"), server->tls_port)}};
      c.label = "test DNS (TLS)";
      break;
    case DnsProtocol::Https:
      c.kind = DnsChoice::Https{fmt::format("https://dns.test:{}/dns-query", server->https_port),
                                {ip("127.0.0.1")}};
      c.label = "test DNS (HTTPS)";
      break;
    }
    c.fallback = fallback;
    return c;
  }

  Answer resolve(const DnsChoice& c, const std::string& host, std::vector<Certificate> roots,
                 BindingRef binding = unbound()) {
    auto answer =
        runtime->block_on(resolve_host(c, host, 443, std::move(roots), binding, CancelToken{}, services()));
    EXPECT_TRUE(answer) << "the runtime dropped the lookup";
    // Two results are nested: the outer one is empty if the runtime dropped the task, the inner
    // one is the lookup's own. A dropped task has already failed the test above and is turned into
    // Cancelled, so that callers get an ordinary error instead of reading an empty result.
    return answer ? *answer : Answer(std::unexpected(LookupError{LookupError::Cancelled{}}));
  }
  // Trusts the test's own CA, without which the TLS and HTTPS exchanges with the server would be
  // refused.
  Answer resolve(const DnsChoice& c, const std::string& host) { return resolve(c, host, {pki.ca_der}); }

  // Builds the resolver without looking a host up through it, so far-off servers can be configured
  // freely. An HTTPS choice without stored addresses still asks the system for the host in its
  // URL.
  std::expected<ResolverRef, LookupError> configure(const DnsChoice& c, BindingRef binding = unbound(),
                                                    std::vector<Certificate> roots = {}) {
    auto made = runtime->block_on(resolver_config(c, std::move(roots), binding, CancelToken{}, services()));
    EXPECT_TRUE(made);
    return made ? *made : std::unexpected(LookupError{LookupError::Cancelled{}});
  }

  // A TLS or HTTPS exchange under a sanitizer on a busy machine can take
  // longer than the program's own limit; the test of that limit sets it back.
  std::chrono::milliseconds query_timeout = 30s;
  // Members are destroyed in reverse order, so the folder goes after the server started in it, and
  // both go after the runtime.
  test::TempDir dir;
  test::TestPki pki;
  test::FakeSystem system;
  std::unique_ptr<test::DnsServer> server;
  // Last: stopped first, so that no blocking job outlives what it uses.
  std::unique_ptr<Runtime> runtime;
  download::EngineContextRef context; // dropped before the runtime stops
};

// The fixture doesn't derive from TestWithParam, so the parameter comes in through the interface
// class.
class EachTransport : public DnsLookupTest, public testing::WithParamInterface<DnsProtocol> {};

TEST_P(EachTransport, AnswersIpv4FirstAndFollowsAliases) {
  struct Case {
    const char* host;
    Addresses addresses;
  } cases[] = {
      {"a.test", {ip("127.0.0.5"), ip("::1")}},
      {"alias.test", {ip("127.0.0.5"), ip("::1")}}, // the server leaves the chain to us
      {"two.test", {ip("127.0.0.6"), ip("127.0.0.7")}},
      {"v6only.test", {ip("::1")}},
      {"MIXED.case.TEST", {ip("127.0.0.8")}},
      {"a.test.", {ip("127.0.0.5"), ip("::1")}},
  };
  for (const auto& c : cases) {
    auto answer = resolve(choice(GetParam()), c.host);
    ASSERT_TRUE(answer) << c.host << ": " << describe(answer);
    EXPECT_EQ(*answer, c.addresses) << c.host;
  }
  // The addresses came from the server under test: the system's table was not consulted for any of
  // these names.
  EXPECT_TRUE(system.asked().empty());
}

TEST_P(EachTransport, ANameWithoutAddressesDoesNotExistEvenWithTheFallback) {
  for (const char* host : {"nope.test", "text.test"}) {
    // The fallback is switched on, so a denial wrongly taken for a failure would show up in the
    // list of asked names.
    auto answer = resolve(choice(GetParam(), true), host);
    ASSERT_FALSE(answer) << host;
    auto label = choice(GetParam()).label;
    EXPECT_EQ(answer.error(), (LookupError{LookupError::NoSuchName{label, host}})) << describe(answer);
  }
  EXPECT_TRUE(system.asked().empty()) << "a name that does not exist is final";
}

INSTANTIATE_TEST_SUITE_P(Dns, EachTransport,
                         testing::Values(DnsProtocol::Plain, DnsProtocol::Tls, DnsProtocol::Https),
                         [](const auto& info) {
                           // GoogleTest takes just letters, digits and underscores in these names.
                           // Plain is called Tcp because these lookups reach the server over TCP.
                           switch (info.param) {
                           case DnsProtocol::Plain:
                             return std::string("Tcp");
                           case DnsProtocol::Tls:
                             return std::string("Tls");
                           case DnsProtocol::Https:
                             return std::string("Https");
                           }
                           return std::string("Unknown");
                         });

TEST_F(DnsLookupTest, CertificatesNotTrustedOrNotForTheNameAreRefused) {
  struct Case {
    const char* what;
    DnsChoice choice;
    // An empty list leaves the system's roots, which don't include the test's CA; the other CA is
    // a proper certificate that didn't sign the server's.
    std::vector<Certificate> roots;
    const char* why_contains;
  } cases[] = {
      {"TLS, system roots only", choice(DnsProtocol::Tls), {}, "certificate"},
      {"TLS, another CA", choice(DnsProtocol::Tls), {pki.other_ca_der}, "certificate"},
      {"HTTPS, system roots only", choice(DnsProtocol::Https), {}, "certificate"},
      {"HTTPS, another CA", choice(DnsProtocol::Https), {pki.other_ca_der}, "certificate"},
  };
  DnsChoice wrong_name = choice(DnsProtocol::Tls);
  // The server and its CA are the right ones here and just the expected name differs, so this
  // refusal can come from nothing but the name check.
  std::get<DnsChoice::Tls>(wrong_name.kind).tls_name = "other.test";
  for (auto& c : cases) {
    auto answer = resolve(c.choice, "a.test", c.roots);
    ASSERT_FALSE(answer) << c.what;
    const auto* unreachable = std::get_if<LookupError::Unreachable>(&answer.error().value);
    ASSERT_TRUE(unreachable) << c.what << ": " << describe(answer);
    EXPECT_NE(unreachable->why.find(c.why_contains), std::string::npos) << c.what << ": " << unreachable->why;
  }
  auto mismatch = resolve(wrong_name, "a.test", {pki.ca_der});
  ASSERT_FALSE(mismatch);
  EXPECT_NE(lookup_error_text(mismatch.error()).find("certificate"), std::string::npos) << describe(mismatch);
}

TEST_F(DnsLookupTest, AnAddedRootThatIsNoCertificateSpoilsEvenPlainDns) {
  // Plain DNS uses no certificates, yet the added roots are read anyway. The failure is a Setup
  // error under the choice's label, not an unreachable server.
  auto answer = resolve(choice(DnsProtocol::Plain), "a.test", {Certificate{1, 2, 3}});
  ASSERT_FALSE(answer);
  const auto* setup = std::get_if<LookupError::Setup>(&answer.error().value);
  ASSERT_TRUE(setup) << describe(answer);
  EXPECT_EQ(setup->dns, "test DNS (plain)");
}

TEST_F(DnsLookupTest, AServerThatNeverAnswersIsGivenUpAfterFourSeconds) {
  test::Listener silent; // accepts through its backlog, never reads
  DnsChoice c;
  c.kind = DnsChoice::Plain{{SocketAddress(ip("127.0.0.1"), silent.port())}};
  c.label = "silent DNS";
  // Puts back the program's own limit in place of the fixture's 30 seconds; the 4000 ms in the
  // expected text come from it.
  query_timeout = k_query_timeout;
  auto start = SteadyClock::now();
  auto answer = resolve(c, "a.test");
  auto took = SteadyClock::now() - start;
  ASSERT_FALSE(answer);
  const auto* unreachable = std::get_if<LookupError::Unreachable>(&answer.error().value);
  ASSERT_TRUE(unreachable) << describe(answer);
  EXPECT_EQ(unreachable->why, "no answer within 4000 ms");
  // The lower bound leaves 100 ms for clock and timer differences. The upper one allows for a slow
  // machine but would still catch the 30-second limit.
  EXPECT_GE(took, 3900ms);
  EXPECT_LT(took, 10s);

  // The next server in the list is asked after it.
  std::get<DnsChoice::Plain>(c.kind).servers.emplace_back(ip("127.0.0.1"), server->tcp_port);
  auto second = resolve(c, "a.test");
  // The silent server has used up its whole limit by now and the good one still answers, so the
  // limit counts for each server and not for the lookup as a whole.
  ASSERT_TRUE(second) << describe(second);
  EXPECT_EQ(second->front(), ip("127.0.0.5"));
}

TEST_F(DnsLookupTest, TheFallbackAsksTheSystemWhenTheServersFail) {
  std::uint16_t dead_port = test::free_port(); // nothing listens there
  DnsChoice c;
  c.kind = DnsChoice::Plain{{SocketAddress(ip("127.0.0.1"), dead_port)}};
  c.label = "dead DNS";

  auto without = resolve(c, "a.test");
  ASSERT_FALSE(without);
  const auto* unreachable = std::get_if<LookupError::Unreachable>(&without.error().value);
  ASSERT_TRUE(unreachable) << describe(without);
  EXPECT_EQ(unreachable->host, "a.test");
  EXPECT_NE(unreachable->why.find("refused"), std::string::npos) << unreachable->why;
  // Without the fallback flag a refused connection is final, and the system isn't asked.
  EXPECT_TRUE(system.asked().empty());

  c.fallback = true;
  system.answer("a.test", {ip("127.0.0.77")});
  auto with = resolve(c, "a.test");
  ASSERT_TRUE(with) << describe(with);
  EXPECT_EQ(*with, Addresses{ip("127.0.0.77")});

  // The system failing too is the configured servers' failure, with its text.
  auto neither = resolve(c, "unknown.test");
  ASSERT_FALSE(neither);
  // The label is that of the configured servers, but the reason is the system resolver's, which
  // failed last; the refused connection isn't mentioned.
  EXPECT_EQ(neither.error(), (LookupError{LookupError::Unreachable{
                                 "dead DNS", "unknown.test",
                                 "failed to look up address information: Name or service not known"}}));
}

TEST_F(DnsLookupTest, TheFallbackReachesTheRealSystemResolver) {
  // "localhost" comes from the system's own hosts table: no traffic leaves.
  DnsChoice c;
  c.kind = DnsChoice::Plain{{SocketAddress(ip("127.0.0.1"), test::free_port())}};
  c.label = "dead DNS";
  c.fallback = true;
  auto s = services();
  // Swaps the table for the real resolver in this copy of the services alone.
  s.system_resolver = getaddrinfo_lookup;
  auto resolver = runtime->block_on(resolver_config(c, {}, unbound(), CancelToken{}, s));
  ASSERT_TRUE(resolver && *resolver);
  // resolve() sends local names straight to the system, which would pass without the fallback
  // being used. Calling this step directly makes the dead server fail first.
  auto answer = runtime->block_on(lookup_with_provider(**resolver, c, "localhost", 443, CancelToken{}));
  ASSERT_TRUE(answer && *answer) << (answer ? describe(*answer) : "dropped");
  // The system may list other addresses for localhost too, such as ::1, and in its own order, so
  // the test looks for the one address it can count on.
  EXPECT_NE(std::find(answer->value().begin(), answer->value().end(), ip("127.0.0.1")),
            answer->value().end());
}

TEST_F(DnsLookupTest, LocalNamesGoToTheSystemOnlyForConnections) {
  system.answer("nas", {ip("127.0.0.30")});
  system.answer("printer.lan", {ip("127.0.0.31")});
  for (const char* host : {"nas", "printer.lan"}) {
    // The fallback is off, so the system is asked because the names are local and not because a
    // server failed.
    auto answer = resolve(choice(DnsProtocol::Https), host);
    ASSERT_TRUE(answer) << host << ": " << describe(answer);
    EXPECT_EQ(answer->size(), 1u);
  }
  EXPECT_EQ(system.asked(), (std::vector<std::string>{"nas", "printer.lan"}));

  // The DNS test reports what the chosen servers say, local names included.
  auto checked = runtime->block_on(
      check(choice(DnsProtocol::Https), "nas", {pki.ca_der}, unbound(), CancelToken{}, services()));
  ASSERT_TRUE(checked);
  ASSERT_FALSE(*checked);
  EXPECT_EQ(checked->error(), (LookupError{LookupError::NoSuchName{"test DNS (HTTPS)", "nas"}}));
  // Still the two names from the connections above: the check didn't ask the system.
  EXPECT_EQ(system.asked().size(), 2u);
}

TEST_F(DnsLookupTest, TheSystemChoiceAsksTheSystemAndLabelsItsFailures) {
  system.answer("a.test", {ip("127.0.0.50"), ip("::1")});
  // A default-made choice means the system. Its empty label is replaced in errors by "the system's
  // DNS".
  DnsChoice system_choice; // System, empty label
  auto answer = resolve(system_choice, "a.test");
  ASSERT_TRUE(answer) << describe(answer);
  EXPECT_EQ(*answer, (Addresses{ip("127.0.0.50"), ip("::1")}));

  auto missing = resolve(system_choice, "unknown.test");
  ASSERT_FALSE(missing);
  EXPECT_EQ(
      lookup_error_text(missing.error()),
      "couldn't look up unknown.test with the system's DNS: failed to look up address information: Name or "
      "service not known");

  auto checked =
      runtime->block_on(check(system_choice, "unknown.test", {}, unbound(), CancelToken{}, services()));
  ASSERT_TRUE(checked);
  ASSERT_FALSE(*checked);
  EXPECT_EQ(std::get<LookupError::Unreachable>(checked->error().value).dns, "the system's DNS");
}

TEST_F(DnsLookupTest, TheCheckReportsTheTimeAndTheAddresses) {
  auto checked = runtime->block_on(
      check(choice(DnsProtocol::Tls), "a.test", {pki.ca_der}, unbound(), CancelToken{}, services()));
  ASSERT_TRUE(checked);
  // The outer result tells whether the task ran to its end, the inner one whether the lookup
  // worked; both must hold before the report is read.
  ASSERT_TRUE(*checked) << lookup_error_debug(checked->error());
  EXPECT_EQ((*checked)->addresses, (Addresses{ip("127.0.0.5"), ip("::1")}));
  EXPECT_GT((*checked)->elapsed, 0ns);
  EXPECT_LT((*checked)->elapsed, 10s);
}

TEST_F(DnsLookupTest, IpLiteralsAndTheAdapterBinding) {
  auto v4_adapter = test::FakeBinding::connected("tun0", true);
  system.answer("dual.example", {ip("192.0.2.1"), ip("2001:db8::1"), ip("::1")});
  system.answer("v6.example", {ip("2001:db8::2")});
  DnsChoice system_choice;
  // An adapter with IPv4 alone drops 2001:db8::1 from dual.example but keeps ::1, as loopback
  // addresses are exempt from the filter. If nothing is left, as for v6.example, the lookup fails
  // with an Adapter error. A missing adapter fails everything, even the literal [::1].
  struct Case {
    const char* host;
    BindingRef binding;
    std::string result;
  } cases[] = {
      {"[::1]", unbound(), "::1 "},
      {"127.0.0.9", unbound(), "127.0.0.9 "},
      {"[2001:db8::5]", v4_adapter,
       "Adapter(\"2001:db8::5 can't be reached through tun0: it has no address of that kind (IPv4 or "
       "IPv6)\")"},
      {"dual.example", v4_adapter, "192.0.2.1 ::1 "},
      {"v6.example", v4_adapter,
       "Adapter(\"2001:db8::2 can't be reached through tun0: it has no address of that kind (IPv4 or "
       "IPv6)\")"},
      {"a.test", test::FakeBinding::missing("vpn"), "Adapter(\"the network adapter vpn is not connected\")"},
      {"[::1]", test::FakeBinding::missing("vpn"), "Adapter(\"the network adapter vpn is not connected\")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe(resolve(system_choice, c.host, {}, c.binding)), c.result) << c.host;
  // Literals need no lookup, and with a missing adapter the lookup ends before the system is
  // asked, so a.test isn't in this list.
  EXPECT_EQ(system.asked(), (std::vector<std::string>{"dual.example", "v6.example"}));
}

TEST_F(DnsLookupTest, ServersTheAdapterCannotReachAreLeftOut) {
  // Configuration only: none of these far addresses is ever contacted.
  auto v4_adapter = test::FakeBinding::connected("tun0", true);
  DnsChoice mixed;
  // The IPv6 server stands first on purpose: bound to the IPv4 adapter it must vanish while the
  // other two keep their order, and unbound it must move to the end.
  mixed.kind = DnsChoice::Tls{"dns.example",
                              {SocketAddress(ip("2001:db8::53"), 853), SocketAddress(ip("192.0.2.53"), 853),
                               SocketAddress(ip("192.0.2.54"), 853)}};
  mixed.label = "mixed";
  auto kept = configure(mixed, v4_adapter);
  ASSERT_TRUE(kept) << lookup_error_debug(kept.error());
  std::vector<SocketAddress> addresses;
  for (const auto& s : (*kept)->servers())
    addresses.push_back(s.address);
  EXPECT_EQ(addresses, (std::vector<SocketAddress>{SocketAddress(ip("192.0.2.53"), 853),
                                                   SocketAddress(ip("192.0.2.54"), 853)}));
  EXPECT_EQ((*kept)->servers().front().server_name, "dns.example");

  // Unbound, the IPv4 servers come first.
  auto ordered = configure(mixed, unbound());
  ASSERT_TRUE(ordered);
  EXPECT_EQ((*ordered)->servers().back().address, SocketAddress(ip("2001:db8::53"), 853));

  DnsChoice v6_only;
  v6_only.kind = DnsChoice::Tls{"dns.example", {SocketAddress(ip("2001:db8::53"), 853)}};
  v6_only.label = "v6 DNS";
  // A missing adapter is reported ahead of any mismatch of address kinds. The system choice has no
  // servers to configure, so asking for its resolver is a Setup error; that case gives no text and
  // is checked by the error's type alone.
  struct Case {
    const char* what;
    DnsChoice choice;
    BindingRef binding;
    std::string error;
  } cases[] = {
      {"no server of the adapter's kind", v6_only, v4_adapter,
       "v6 DNS: none of its servers can be reached through tun0: it has no address of their kind (IPv4 or "
       "IPv6)"},
      {"the adapter is missing", v6_only, test::FakeBinding::missing("vpn"),
       "the network adapter vpn is not connected"},
      {"no server at all", DnsChoice{DnsChoice::Plain{}, "empty", false}, unbound(),
       "empty: no server given"},
      {"the system", DnsChoice{}, unbound(), ""},
  };
  for (const auto& c : cases) {
    auto made = configure(c.choice, c.binding);
    ASSERT_FALSE(made) << c.what;
    if (*c.error.c_str())
      EXPECT_EQ(lookup_error_text(made.error()), c.error) << c.what;
    else
      EXPECT_TRUE(std::holds_alternative<LookupError::Setup>(made.error().value)) << c.what;
  }
}

TEST_F(DnsLookupTest, DnsOverHttpsAddresses) {
  auto server_of = [&](const char* url, Addresses addresses) {
    DnsChoice c{DnsChoice::Https{url, std::move(addresses)}, "doh", false};
    return configure(c);
  };
  // A literal host wins over the stored addresses; the query part is dropped.
  auto literal = server_of("https://[::1]:8443/q?x=1", {ip("192.0.2.1")});
  ASSERT_TRUE(literal) << lookup_error_debug(literal.error());
  ASSERT_EQ((*literal)->servers().size(), 1u);
  // The port and the path come from the URL, and the name loses its brackets: [::1] is kept as
  // ::1.
  EXPECT_EQ((*literal)->servers()[0],
            (NameServer{SocketAddress(ip("::1"), 8443), Transport::Https, "::1", "/q", true}));

  auto no_path = server_of("https://doh.example", {ip("192.0.2.1")});
  ASSERT_TRUE(no_path);
  // A URL without port and path gets port 443 and the path "/", while the stored address is used
  // as it is.
  EXPECT_EQ((*no_path)->servers()[0],
            (NameServer{SocketAddress(ip("192.0.2.1"), 443), Transport::Https, "doh.example", "/", true}));

  // With no stored addresses the URL's host must be found first, and the system does that.
  system.answer("doh.example", {ip("127.0.0.1")});
  auto looked_up = server_of("https://doh.example:8443/dns-query", {});
  ASSERT_TRUE(looked_up);
  EXPECT_EQ((*looked_up)->servers()[0].address, SocketAddress(ip("127.0.0.1"), 8443));
  // One name in the list shows that the two choices above, a literal host and a stored address,
  // needed no lookup.
  EXPECT_EQ(system.asked(), std::vector<std::string>{"doh.example"});

  struct Case {
    const char* url;
    std::string error;
  } cases[] = {
      {"http://doh.example/dns-query", "doh: http://doh.example/dns-query: not an https:// address"},
      {"https://nowhere.example/", "couldn't look up nowhere.example with doh: failed to look up address "
                                   "information: Name or service not known"},
  };
  for (const auto& c : cases) {
    auto made = server_of(c.url, {});
    ASSERT_FALSE(made) << c.url;
    EXPECT_EQ(lookup_error_text(made.error()), c.error);
  }
  auto unparsable = server_of("not an address", {});
  ASSERT_FALSE(unparsable);
  // Just the start is compared, so the reason given after it may be worded freely.
  EXPECT_TRUE(lookup_error_text(unparsable.error()).starts_with("doh: not an address: "))
      << lookup_error_text(unparsable.error());
}

TEST_F(DnsLookupTest, TheHostsFileAnswersFirstAndAnswersAreKept) {
  // The names are matched without regard to case, and an address is collected from each line that
  // lists the name: Listed.test on the first and listed.test on the second make one answer of two
  // addresses.
  test::write_file(dir / "hosts", "# comment\n127.0.0.42  Listed.test listed-too.test\n::1 listed.test\n");
  auto listed = resolve(choice(DnsProtocol::Plain), "listed.test");
  ASSERT_TRUE(listed) << describe(listed);
  EXPECT_EQ(*listed, (Addresses{ip("127.0.0.42"), ip("::1")}));

  // One resolver keeps what its servers said for their time to live.
  DnsChoice c = choice(DnsProtocol::Plain);
  // The kept answers belong to this resolver. resolve() would build a new one for each call and
  // ask the server again.
  auto resolver = configure(c);
  ASSERT_TRUE(resolver);
  auto first = runtime->block_on(lookup_with_provider(*resolver, c, "a.test", 443, CancelToken{}));
  ASSERT_TRUE(first && *first);
  // With the server gone, the second answer can come from nowhere but the resolver's memory. It is
  // asked for as A.test to show that case doesn't matter there either.
  server->stop();
  auto again = runtime->block_on(lookup_with_provider(*resolver, c, "A.test", 443, CancelToken{}));
  ASSERT_TRUE(again && *again) << (again ? lookup_error_debug(again->error()) : "dropped");
  EXPECT_EQ(again->value(), first->value());
}

TEST_F(DnsLookupTest, MisbehavingServersAreNotBelievedAndTheNextIsAsked) {
  using Bytes = test::ScriptedDnsServer::Bytes;
  // Each answer is made from the query's own bytes.
  struct Case {
    const char* what;
    std::function<Bytes(Bytes)> reply;
    std::string why;
  } cases[] = {
      {"a truncated answer",
       [](Bytes b) {
         // Byte 2 of a DNS header holds flags: 0x80 marks a response and 0x02 a truncated one,
         // together 0x82.
         b[2] |= 0x82;
         return b;
       },
       "the server sent a truncated answer"},
      {"a server failure",
       [](Bytes b) {
         b[2] |= 0x80;
         // The low four bits of byte 3 are the response code, and 2 is SERVFAIL; the mask keeps
         // the upper four bits as they were.
         b[3] = static_cast<std::uint8_t>((b[3] & 0xf0) | 2);
         return b;
       },
       "the server answered SERVFAIL"},
      {"the answer to another question",
       [](Bytes b) {
         b[2] |= 0x80;
         // The header takes 12 bytes, byte 12 is the length of the first label and byte 13 its
         // first letter, so the question a.test comes back as z.test under the right id.
         b[13] = 'z';
         return b;
       },
       "the server answered another question"},
      {"junk after the right id",
       [](Bytes b) {
         // Keeps the id and cuts the message after 14 bytes, two bytes into the question, while
         // byte 5 claims nine questions. Reading them would run past the end.
         b.resize(14);
         b[2] = 0x81;
         b[5] = 9;
         return b;
       },
       "the server sent a malformed answer"},
  };
  for (auto& c : cases) {
    test::ScriptedDnsServer liar(c.reply);
    DnsChoice alone{DnsChoice::Plain{{SocketAddress(ip("127.0.0.1"), liar.port())}}, "liar", false};
    auto refused = resolve(alone, "a.test");
    ASSERT_FALSE(refused) << c.what;
    const auto* unreachable = std::get_if<LookupError::Unreachable>(&refused.error().value);
    ASSERT_TRUE(unreachable) << c.what << ": " << describe(refused);
    EXPECT_TRUE(unreachable->why.starts_with(c.why)) << c.what << ": " << unreachable->why;

    // The liar stays first in the list, so the good server's address shows that a bad answer is
    // dropped and the next server asked, rather than the lookup ending there.
    DnsChoice with_good = alone;
    std::get<DnsChoice::Plain>(with_good.kind).servers.emplace_back(ip("127.0.0.1"), server->tcp_port);
    auto answered = resolve(with_good, "a.test");
    ASSERT_TRUE(answered) << c.what << ": " << describe(answered);
    EXPECT_EQ(answered->front(), ip("127.0.0.5")) << c.what;
  }
}

struct CancelCase {
  const char* name;
  DnsProtocol protocol;
};

class LookupCancel : public DnsLookupTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(LookupCancel, AStopEndsTheLookupWithinATenthOfASecond) {
  // TLS and HTTPS handshakes with a server that accepts and never speaks.
  test::Listener silent;
  DnsChoice c;
  switch (GetParam().protocol) {
  case DnsProtocol::Plain:
    c.kind = DnsChoice::Plain{{SocketAddress(ip("127.0.0.1"), silent.port())}};
    break;
  case DnsProtocol::Tls:
    c.kind = DnsChoice::Tls{"dns.test", {SocketAddress(ip("127.0.0.1"), silent.port())}};
    break;
  case DnsProtocol::Https:
    c.kind = DnsChoice::Https{fmt::format("https://dns.test:{}/dns-query", silent.port()), {ip("127.0.0.1")}};
    break;
  }
  c.label = "silent";
  // With the fallback on, a stop mistaken for a failed server would go on to the system and appear
  // in its list.
  c.fallback = true;
  CancelToken token;
  // Spawned rather than blocked on, so that this thread is free to stop the token while the lookup
  // runs.
  auto handle = runtime->spawn(resolve_host(c, "a.test", 443, {}, unbound(), token, services()));
  // Without this wait the stop could come before the lookup has connected, and the test would pass
  // without ever interrupting an exchange.
  ASSERT_TRUE(silent.wait_for_first_bytes()); // the query or the handshake is sent
  // The clock is read before the stop, so the time measured covers the stop itself, the unwinding
  // of the lookup and the join.
  auto stopped_at = SteadyClock::now();
  token.stop();
  auto answer = handle.join();
  auto took = SteadyClock::now() - stopped_at;
  ASSERT_TRUE(answer);
  ASSERT_FALSE(*answer);
  EXPECT_TRUE(answer->error().cancelled()) << lookup_error_debug(answer->error());
  EXPECT_LT(took, k_prompt) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_TRUE(system.asked().empty()) << "a stopped lookup is no failure to fall back from";
}

INSTANTIATE_TEST_SUITE_P(Dns, LookupCancel,
                         testing::Values(CancelCase{"Tcp", DnsProtocol::Plain},
                                         CancelCase{"Tls", DnsProtocol::Tls},
                                         CancelCase{"Https", DnsProtocol::Https}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tov::dns
