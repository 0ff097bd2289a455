#include "engine/dns/resolver.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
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
using Resolved = std::expected<Addresses, ResolveError>;

constexpr auto k_prompt_answer = 100ms;

std::string describe_resolved(const Resolved& answer) {
  if (!answer)
    return "error: " + answer.error().message();
  std::string out;
  for (const auto& address : *answer)
    out += address.to_string() + " ";
  return out;
}

// A clock the test moves by hand.
struct ResolverClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  PreferredAddresses::Clock fn() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::steady_clock::duration by) const { *now += by; }
};

// Configured servers that nobody listens to: a lookup that reaches them fails.
DnsChoice dead_servers(bool fallback = false) {
  DnsChoice c;
  c.kind = DnsChoice::Plain{{SocketAddress(ip("127.0.0.1"), test::free_port())}};
  c.label = "dead DNS";
  c.fallback = fallback;
  return c;
}

class EngineResolverTest : public testing::Test {
protected:
  void SetUp() override {
    auto created = Runtime::create({.task_threads = 2, .blocking_threads = 4});
    ASSERT_TRUE(created) << created.error().message();
    runtime = std::move(*created);
    context = test::make_context(*runtime);
    test::write_file(dir / "hosts", "");
  }

  EngineResolverOptions options(RaceTiming race = {}) {
    EngineResolverOptions o = context->resolver_options();
    o.services.system_resolver = system.resolver();
    o.services.hosts_file = (dir / "hosts").string();
    o.preferred = table;
    o.race = race;
    return o;
  }

  EngineResolverRef make(std::vector<HostOverride> overrides, std::uint16_t port, DnsChoice dns,
                         BindingRef binding = unbound(), RaceTiming race = {},
                         std::vector<Certificate> roots = {}) {
    return EngineResolver::create(std::move(overrides), port, std::move(dns), std::move(roots),
                                  std::move(binding), options(race));
  }

  Resolved resolve(const EngineResolverRef& resolver, std::string_view host, LookupTime* scope = nullptr) {
    auto answer = runtime->block_on(resolver->resolve(host, CancelToken{}, scope));
    EXPECT_TRUE(answer) << "the runtime dropped the lookup";
    return answer ? *answer : Resolved(std::unexpected(ResolveError{LookupError{LookupError::Cancelled{}}}));
  }

  test::TempDir dir;
  test::FakeSystem system;
  ResolverClock clock;
  std::shared_ptr<PreferredAddresses> table = std::make_shared<PreferredAddresses>(clock.fn());
  // Last: stopped first, so that no blocking job outlives what it uses.
  std::unique_ptr<Runtime> runtime;
  download::EngineContextRef context; // dropped before the runtime stops
};

TEST_F(EngineResolverTest, OverridesAnswerWithoutAnyDns) {
  struct Case {
    const char* what;
    std::vector<HostOverride> overrides;
    const char* host;
    std::string answer;
  } cases[] = {
      {"written in another case", {{"files.example", {ip("127.0.0.9")}}}, "Files.EXAMPLE", "127.0.0.9 "},
      {"an empty list", {{"files.example", {}}}, "files.example", ""},
      {"the later of two",
       {{"Files.example", {ip("127.0.0.1")}}, {"files.example", {ip("127.0.0.2")}}},
       "files.example",
       "127.0.0.2 "},
      {"another host is not overridden",
       {{"files.example", {ip("127.0.0.9")}}},
       "other.example",
       "error: couldn't look up other.example with dead DNS: Connection refused"},
  };
  for (auto& c : cases) {
    auto resolver = make(c.overrides, 443, dead_servers());
    EXPECT_EQ(describe_resolved(resolve(resolver, c.host)), c.answer) << c.what;
  }
  EXPECT_TRUE(system.asked().empty());
  EXPECT_EQ(table->size(), 0u);
}

TEST_F(EngineResolverTest, AMissingAdapterFailsEveryLookup) {
  auto resolver =
      make({{"files.example", {ip("127.0.0.9")}}}, 443, DnsChoice{}, test::FakeBinding::missing("vpn"));
  for (const char* host : {"files.example", "nas", "example.com"})
    EXPECT_EQ(describe_resolved(resolve(resolver, host)), "error: the network adapter vpn is not connected")
        << host;
  EXPECT_TRUE(system.asked().empty());
}

TEST_F(EngineResolverTest, LocalNamesAndTheSystemChoiceGetTheSystemsOwnErrors) {
  system.answer("nas", {ip("127.0.0.40")});
  system.answer("printer.lan", {ip("127.0.0.41")});
  DnsChoice doh{DnsChoice::Https{"https://doh.example/dns-query", {ip("127.0.0.1")}}, "DoH", false};
  auto resolver = make({}, 443, doh);
  EXPECT_EQ(describe_resolved(resolve(resolver, "NAS")), "127.0.0.40 ");
  EXPECT_EQ(describe_resolved(resolve(resolver, "printer.lan")), "127.0.0.41 ");
  EXPECT_EQ(system.asked(), (std::vector<std::string>{"nas", "printer.lan"}));

  auto system_choice = make({}, 443, DnsChoice{});
  auto missing = resolve(system_choice, "unknown.example");
  ASSERT_FALSE(missing);
  ASSERT_TRUE(std::holds_alternative<SystemLookupError>(missing.error().cause));
  EXPECT_EQ(missing.error().message(), "failed to look up address information: Name or service not known");
}

TEST_F(EngineResolverTest, AFailedSetUpIsKeptForTheResolversLife) {
  // The DoH server's own name is unknown to the system: the set-up fails.
  DnsChoice doh{DnsChoice::Https{"https://doh.example/dns-query", {}}, "DoH", false};
  auto resolver = make({}, 443, doh);
  auto first = resolve(resolver, "a.example");
  auto second = resolve(resolver, "b.example");
  ASSERT_FALSE(first);
  ASSERT_FALSE(second);
  const char* text = "couldn't look up doh.example with DoH: failed to look up address information: Name or "
                     "service not known";
  EXPECT_EQ(first.error().message(), text);
  EXPECT_EQ(second.error().message(), text);
  EXPECT_EQ(system.asked().size(), 1u) << "set up once";

  auto fresh = make({}, 443, doh);
  EXPECT_FALSE(resolve(fresh, "a.example"));
  EXPECT_EQ(system.asked().size(), 2u) << "a new resolver tries again";
}

TEST_F(EngineResolverTest, ConcurrentLookupsShareOneSetUp) {
  // Setting up asks the system for the DoH server's name, so the system's
  // log counts the set-ups. Nothing listens at the DoH port: each lookup then
  // falls back to the system, which is all these lookups need.
  system.answer("dns.test", {ip("127.0.0.1")});
  for (int i = 0; i < 8; ++i)
    system.answer(fmt::format("host{}.example", i), {ip("127.0.0.1"), ip("127.0.0.2")});
  DnsChoice doh{DnsChoice::Https{fmt::format("https://dns.test:{}/dns-query", test::free_port()), {}}, "DoH",
                true};
  auto resolver = make({{"unused.example", {}}}, test::free_port(), doh);

  std::vector<JoinHandle<Resolved>> lookups;
  for (int i = 0; i < 8; ++i)
    lookups.push_back(runtime->spawn(resolver->resolve(fmt::format("host{}.example", i), CancelToken{})));
  for (auto& lookup : lookups) {
    auto answer = lookup.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(describe_resolved(*answer), "127.0.0.1 127.0.0.2 "); // nothing listens at the port: no winner
  }
  auto asked = system.asked();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "dns.test"), 1) << "set up once";
  EXPECT_EQ(asked.size(), 9u);
}

// ---- the connection race ----

TEST_F(EngineResolverTest, TheFirstAddressToAcceptGoesFirstAndIsKeptForTheHost) {
  test::SilentListener silent("127.0.0.2");
  ASSERT_TRUE(silent.ok());
  std::uint16_t port = silent.port();
  test::Listener accepting("127.0.0.3", port);
  ASSERT_TRUE(accepting.ok());
  std::vector<HostOverride> race_host{{"race.test", {ip("127.0.0.2"), ip("127.0.0.3")}}};
  auto resolver = make(race_host, port, dead_servers());

  auto start = SteadyClock::now();
  EXPECT_EQ(describe_resolved(resolve(resolver, "race.test")), "127.0.0.3 127.0.0.2 ");
  EXPECT_GE(SteadyClock::now() - start, 250ms) << "the second address starts after the first had its time";
  EXPECT_EQ(accepting.accept_waiting(), 1);
  EXPECT_EQ(table->usable("race.test"), ip("127.0.0.3"));

  // Kept: no probe within five minutes, each use renewing it.
  clock.advance(200s);
  EXPECT_EQ(describe_resolved(resolve(resolver, "RACE.test")), "127.0.0.3 127.0.0.2 ");
  EXPECT_EQ(accepting.accept_waiting(), 0);
  clock.advance(200s);
  EXPECT_EQ(describe_resolved(resolve(resolver, "race.test")), "127.0.0.3 127.0.0.2 ");
  EXPECT_EQ(accepting.accept_waiting(), 0);

  // Another port of the same host gets the winner first without a race,
  // though 127.0.0.2 would answer there.
  test::Listener other_port("127.0.0.2");
  ASSERT_TRUE(other_port.ok());
  auto other = make(race_host, other_port.port(), dead_servers());
  EXPECT_EQ(describe_resolved(resolve(other, "race.test")), "127.0.0.3 127.0.0.2 ");
  EXPECT_EQ(other_port.accept_waiting(), 0);
  EXPECT_EQ(table->size(), 1u);

  // Five minutes unused: raced again.
  clock.advance(300s);
  EXPECT_EQ(describe_resolved(resolve(resolver, "race.test")), "127.0.0.3 127.0.0.2 ");
  EXPECT_EQ(accepting.accept_waiting(), 1);
}

TEST_F(EngineResolverTest, EveryResolverOfTheProcessSharesItsWinners) {
  // The process's own table: a host name no other test uses.
  const std::string host = "shared-winners.resolver.test";
  test::SilentListener silent("127.0.0.2");
  ASSERT_TRUE(silent.ok());
  test::Listener accepting("127.0.0.3", silent.port());
  ASSERT_TRUE(accepting.ok());
  test::Listener other_port("127.0.0.2");
  ASSERT_TRUE(other_port.ok());
  auto other = test::make_context(*runtime);
  auto vpn = std::make_shared<test::FakeBinding>(Binding::State::connected, "vpn", true);
  // A new resolver of `program` for each lookup, as each job makes its own.
  auto resolve_in = [&](const download::EngineContextRef& program, std::uint16_t port, BindingRef binding) {
    EngineResolverOptions o = program->resolver_options();
    EXPECT_FALSE(o.preferred) << "programs have no table of their own";
    o.services.system_resolver = system.resolver();
    o.services.hosts_file = (dir / "hosts").string();
    auto resolver = EngineResolver::create({{host, {ip("127.0.0.2"), ip("127.0.0.3")}}}, port, dead_servers(),
                                           {}, std::move(binding), std::move(o));
    return describe_resolved(resolve(resolver, host));
  };
  EXPECT_EQ(resolve_in(context, silent.port(), unbound()), "127.0.0.3 127.0.0.2 ");
  EXPECT_EQ(accepting.accept_waiting(), 1);
  EXPECT_EQ(preferred_addresses().usable(host), ip("127.0.0.3"));

  // Another program, another adapter, another port: the winner first, no
  // probe (none tied to the adapter, none reaching the other port).
  EXPECT_EQ(resolve_in(other, other_port.port(), vpn), "127.0.0.3 127.0.0.2 ");
  EXPECT_EQ(other_port.accept_waiting(), 0);
  EXPECT_EQ(vpn->ties.load(), 0);
  EXPECT_EQ(resolve_in(context, silent.port(), unbound()), "127.0.0.3 127.0.0.2 ");
  EXPECT_EQ(accepting.accept_waiting(), 0);
  EXPECT_EQ(table->size(), 0u) << "the test's own table is not the process's";
  other.reset();
}

TEST_F(EngineResolverTest, ARefusedAddressLetsTheNextStartAtOnce) {
  test::Listener accepting("127.0.0.3");
  ASSERT_TRUE(accepting.ok());
  // Nothing listens on 127.0.0.4 at that port: refused at once.
  auto resolver = make({{"race.test", {ip("127.0.0.4"), ip("127.0.0.3")}}}, accepting.port(), dead_servers(),
                       unbound(), RaceTiming{2000ms, 3000ms});
  auto start = SteadyClock::now();
  EXPECT_EQ(describe_resolved(resolve(resolver, "race.test")), "127.0.0.3 127.0.0.4 ");
  EXPECT_LT(SteadyClock::now() - start, 1500ms) << "no waiting out the two seconds between starts";
}

TEST_F(EngineResolverTest, NoWinnerLeavesTheOrderAndTheTableAlone) {
  test::SilentListener first("127.0.0.2");
  test::SilentListener second("127.0.0.5", first.port());
  ASSERT_TRUE(first.ok() && second.ok());
  table->store("race.test", ip("127.0.0.99")); // not among the answers: ignored
  auto resolver = make({{"race.test", {ip("127.0.0.2"), ip("127.0.0.5")}}}, first.port(), dead_servers(),
                       unbound(), RaceTiming{250ms, 600ms});
  auto start = SteadyClock::now();
  EXPECT_EQ(describe_resolved(resolve(resolver, "race.test")), "127.0.0.2 127.0.0.5 ");
  EXPECT_GE(SteadyClock::now() - start, 600ms);
  EXPECT_EQ(table->usable("race.test"), ip("127.0.0.99"));
}

TEST_F(EngineResolverTest, OneAddressIsNeverProbed) {
  test::Listener accepting("127.0.0.3");
  auto resolver = make({{"one.test", {ip("127.0.0.3")}}}, accepting.port(), dead_servers());
  EXPECT_EQ(describe_resolved(resolve(resolver, "one.test")), "127.0.0.3 ");
  EXPECT_EQ(accepting.accept_waiting(), 0);
  EXPECT_EQ(table->size(), 0u);
  EXPECT_EQ(resolver_handle(DnsChoice{}, unbound(), options())->port(), 443)
      << "the program's own requests probe port 443";
}

// ---- stops and the time taken ----

struct StopCase {
  const char* name;
  bool race; // else: waiting on a DNS server that never answers
};

class ResolverStop : public EngineResolverTest, public testing::WithParamInterface<StopCase> {};

TEST_P(ResolverStop, AStopEndsTheLookupWithinATenthOfASecond) {
  test::SilentListener first("127.0.0.2");
  test::SilentListener second("127.0.0.5", first.port());
  test::Listener silent_dns; // accepts through its backlog, never answers
  EngineResolverRef resolver;
  std::string host;
  if (GetParam().race) {
    resolver = make({{"race.test", {ip("127.0.0.2"), ip("127.0.0.5")}}}, first.port(), dead_servers());
    host = "race.test";
  } else {
    DnsChoice c{DnsChoice::Plain{{SocketAddress(ip("127.0.0.1"), silent_dns.port())}}, "silent", true};
    resolver = make({}, 443, c);
    host = "a.example";
  }
  LookupTime scope;
  CancelToken token;
  auto handle = runtime->spawn(resolver->resolve(host, token, &scope));
  if (GetParam().race) // both addresses are being tried
    ASSERT_TRUE(first.wait_for_connect_attempt() && second.wait_for_connect_attempt());
  else
    ASSERT_TRUE(silent_dns.wait_for_first_bytes()); // the query is sent
  auto stopped_at = SteadyClock::now();
  token.stop();
  auto answer = handle.join();
  auto took = SteadyClock::now() - stopped_at;
  ASSERT_TRUE(answer);
  ASSERT_FALSE(*answer);
  EXPECT_TRUE(answer->error().cancelled()) << answer->error().message();
  EXPECT_LT(took, k_prompt_answer) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                   << " ms";
  EXPECT_EQ(scope.total(), 0ns) << "a stopped lookup counts for nothing";
  EXPECT_TRUE(system.asked().empty());
}

INSTANTIATE_TEST_SUITE_P(Resolver, ResolverStop,
                         testing::Values(StopCase{"DuringTheRace", true},
                                         StopCase{"WaitingForTheServer", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineResolverTest, TheTimeOfFailedAndSuccessfulLookupsIsAddedUp) {
  LookupTime scope;
  auto failing = make({}, 443, dead_servers());
  EXPECT_FALSE(resolve(failing, "a.example", &scope));
  auto after_failure = scope.total();
  EXPECT_GT(after_failure, 0ns);
  auto overridden = make({{"a.example", {ip("127.0.0.1")}}}, 443, dead_servers());
  EXPECT_TRUE(resolve(overridden, "a.example", &scope));
  EXPECT_GT(scope.total(), after_failure);
}

} // namespace
} // namespace tov::dns
