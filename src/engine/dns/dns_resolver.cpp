/*
 * Builds a resolver from a DNS choice and runs lookups through it. Set-up turns the choice into a
 * list of servers the binding can reach, then prepares TLS and the hosts table. A lookup goes
 * through the name check, the hosts table, the cache and then the servers one by one, until one
 * gives addresses or a final no. Each server gets the A and AAAA queries in one exchange, repeated
 * for unfinished aliases. The cache's mutex is taken in plain functions, never across a co_await.
 */
#include "engine/dns/dns_resolver.hpp"

#include <algorithm>
#include <random>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "base/url.hpp"

namespace tov::dns {

namespace {

// Alias chains the server leaves unfinished are followed this many times.
constexpr int k_alias_rounds = 8;
// Answers are kept at most a day, and at most this many names.
constexpr std::uint32_t k_max_ttl = 86'400;
constexpr std::size_t k_cache_size = 512;

std::uint16_t random_id() {
  std::uint16_t id = 0;
  // RAND_bytes returns 1 on success. Otherwise a generator seeded once per thread supplies the id,
  // so the function has no failure to report.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&id), sizeof id) != 1) {
    thread_local std::mt19937 fallback{std::random_device{}()};
    id = static_cast<std::uint16_t>(fallback());
  }
  return id;
}

// What one server said about one address family.
struct Family {
  // A family stays Open until an answer settles it; following an alias leaves it Open.
  enum class State { Open, Found, NoData, NoName, Failed };
  State state = State::Open;
  std::vector<IpAddress> addresses;
  std::uint32_t ttl = 0;
  std::string why;
};

// One query still to be sent. `name` starts as the name looked up and becomes the alias target in
// later rounds, while `family` points to a local of `ask`, so a Pending must not outlive that
// call.
struct Pending {
  std::string name;
  wire::RecordType type;
  Family* family;
};

struct ServerAnswer {
  std::vector<IpAddress> addresses;
  std::uint32_t ttl = 0;
};

std::unexpected<ResolveFailure> fail(ResolveFailure::Kind kind, std::string text) {
  return std::unexpected(ResolveFailure{kind, std::move(text)});
}

// Asks one server for both families of `name`, following alias chains that
// the server leaves unfinished.
Task<std::expected<ServerAnswer, ResolveFailure>> ask(const NameServer& server, const std::string& name,
                                                      const ExchangeContext& context, CancelToken token) {
  // Both live in the coroutine frame, so the pointers to them stay valid across each co_await. The
  // reference parameters have no such protection: the caller must keep their objects alive until
  // the task ends.
  Family v4, v6;
  std::vector<Pending> pending{{name, wire::RecordType::A, &v4}, {name, wire::RecordType::AAAA, &v6}};
  for (int round = 0; round < k_alias_rounds && !pending.empty(); ++round) {
    std::vector<wire::Query> queries;
    // Runs parallel to `queries`: entry i of both, and of the answers, belongs together. A query
    // that can't be built is therefore added to neither.
    std::vector<Pending> asked;
    for (const Pending& item : pending) {
      // DNS over HTTPS asks with id 0 (RFC 8484); over TCP the ids tell the
      // answers on one connection apart.
      std::uint16_t id = 0;
      if (server.transport != Transport::Https) {
        do
          id = random_id();
        while (std::any_of(queries.begin(), queries.end(), [&](const wire::Query& q) { return q.id == id; }));
      }
      auto query = wire::make_query(item.name, item.type, id);
      if (!query) {
        item.family->state = Family::State::Failed;
        item.family->why = query.error();
        continue;
      }
      queries.push_back(std::move(*query));
      asked.push_back(item);
    }
    // Emptied once its items are copied to `asked`; the answers below refill it with the aliases
    // to ask for in the next round.
    pending.clear();
    if (queries.empty())
      break;

    auto answers = co_await exchange(server, queries, context, token);
    // A failed exchange ends the call for both families, even if an earlier round found addresses
    // for one of them.
    if (!answers) {
      if (answers.error().cancelled)
        co_return fail(ResolveFailure::Kind::Cancelled, "cancelled");
      co_return fail(ResolveFailure::Kind::Failed, answers.error().text);
    }
    for (std::size_t i = 0; i < asked.size(); ++i) {
      Family& family = *asked[i].family;
      auto answer = wire::read_answer((*answers)[i], queries[i]);
      if (!answer) {
        family.state = Family::State::Failed;
        family.why = answer.error();
      } else if (answer->truncated) {
        family.state = Family::State::Failed;
        family.why = "the server sent a truncated answer";
      } else if (answer->rcode == static_cast<std::uint8_t>(wire::Rcode::NXDomain)) {
        family.state = Family::State::NoName;
      } else if (answer->rcode != static_cast<std::uint8_t>(wire::Rcode::NoError)) {
        family.state = Family::State::Failed;
        family.why = "the server answered " + wire::rcode_name(answer->rcode);
      } else if (!answer->addresses.empty()) {
        // Addresses settle the family whether or not an alias led to them; the alias matters when
        // none came with it.
        family.state = Family::State::Found;
        family.addresses = std::move(answer->addresses);
        family.ttl = answer->ttl;
      } else if (answer->aliased) {
        pending.push_back({answer->final_name, asked[i].type, &family});
      } else {
        family.state = Family::State::NoData;
      }
    }
  }

  ServerAnswer result;
  // The two families share one cache entry, so the shorter time counts: 300 s for A and 60 s for
  // AAAA give 60. The maximum as start value lets the first family found set it.
  std::uint32_t ttl = UINT32_MAX;
  for (Family* family : {&v4, &v6}) {
    if (family->state != Family::State::Found)
      continue;
    result.addresses.insert(result.addresses.end(), family->addresses.begin(), family->addresses.end());
    ttl = std::min(ttl, family->ttl);
  }
  if (!result.addresses.empty()) {
    result.ttl = ttl;
    co_return result;
  }
  // Reached when neither family has addresses; the order of the checks decides the outcome. A
  // trusted NXDOMAIN is final even if the other family failed. A failure comes before a mere lack
  // of data, since the failed family might have had addresses: no A record plus a failed AAAA
  // query gives Failed, and the next server is asked.
  for (Family* family : {&v4, &v6})
    if (family->state == Family::State::NoName && server.trust_negative)
      co_return fail(ResolveFailure::Kind::NoRecords, fmt::format("no record found for {}", name));
  for (Family* family : {&v4, &v6})
    if (family->state == Family::State::Failed)
      co_return fail(ResolveFailure::Kind::Failed, family->why);
  co_return fail(ResolveFailure::Kind::NoRecords, fmt::format("no record found for {}", name));
}

std::unexpected<LookupError> setup_error(const DnsChoice& choice, std::string why) {
  return std::unexpected(LookupError{LookupError::Setup{choice.label, std::move(why)}});
}

std::unexpected<LookupError> lookup_cancelled() {
  return std::unexpected(LookupError{LookupError::Cancelled{}});
}

} // namespace

Resolver::Resolver(std::vector<NameServer> servers, ExchangeContext context, HostsTable hosts,
                   Services services)
    : servers_(std::move(servers)), context_(std::move(context)), hosts_(std::move(hosts)),
      services_(std::move(services)) {}

// Const because tasks share a const Resolver; the expired entry is erased through the mutable
// cache. The addresses are copied out under the lock, so a later erase by another task can't
// affect the caller.
std::optional<std::vector<IpAddress>> Resolver::cached(const std::string& key) const {
  std::lock_guard lock(cache_mutex_);
  auto it = cache_.find(key);
  if (it == cache_.end())
    return std::nullopt;
  if (SteadyClock::now() >= it->second.expires) {
    cache_.erase(it);
    return std::nullopt;
  }
  return it->second.addresses;
}

void Resolver::remember(const std::string& key, const std::vector<IpAddress>& addresses,
                        std::uint32_t ttl) const {
  if (ttl == 0)
    return;
  auto now = SteadyClock::now();
  std::lock_guard lock(cache_mutex_);
  // Room is made only when the cache is full: expired entries go first, and if 512 live ones
  // remain, all are dropped, which costs no more than new queries. Checking before the insert
  // keeps the size at 512 or below.
  if (cache_.size() >= k_cache_size) {
    std::erase_if(cache_, [&](const auto& entry) { return now >= entry.second.expires; });
    if (cache_.size() >= k_cache_size)
      cache_.clear();
  }
  // A time to live of a week, 604,800 s, is cut to one day. If two tasks looked up the same name
  // at once, the later result replaces the earlier.
  cache_[key] = Cached{addresses, now + std::chrono::seconds(std::min(ttl, k_max_ttl))};
}

Task<std::expected<std::vector<IpAddress>, ResolveFailure>> Resolver::lookup_ip(std::string host,
                                                                                CancelToken token) const {
  if (!wire::valid_host_name(host))
    co_return fail(ResolveFailure::Kind::Failed, fmt::format("{} is not a name DNS can look up", host));
  // One key serves the hosts table, the cache and the query itself, so Example.COM. and
  // example.com share an entry.
  std::string key = normalized_name(host);
  if (auto listed = hosts_.find(key); !listed.empty())
    co_return listed;
  if (auto hit = cached(key))
    co_return *hit;

  // Stands if the server list is empty; otherwise each failing server overwrites it, and the last
  // one's reason is reported.
  std::string why = "no server given";
  for (const NameServer& server : servers_) {
    // `ask` holds references to the server, the key and the context. The key lives in this frame,
    // the others in the Resolver, so the caller must keep the Resolver alive until the task ends.
    auto answer = co_await ask(server, key, context_, token);
    if (answer) {
      remember(key, answer->addresses, answer->ttl);
      co_return std::move(answer->addresses);
    }
    // NoRecords and Cancelled end the search here; just a Failed moves on to the next server.
    // Nothing is cached on this path, so a missing name is asked for again each time.
    if (answer.error().kind != ResolveFailure::Kind::Failed)
      co_return std::unexpected(std::move(answer).error());
    why = std::move(answer.error().text);
  }
  co_return fail(ResolveFailure::Kind::Failed, std::move(why));
}

// The server list comes first and the blocking preparation last, so a choice that leaves no server
// to ask ends without that work.
Task<std::expected<ResolverRef, LookupError>> resolver_config(DnsChoice choice,
                                                              std::vector<Certificate> added_roots,
                                                              BindingRef binding, CancelToken token,
                                                              Services services) {
  std::vector<NameServer> servers;
  if (choice.is_system())
    co_return setup_error(choice, "the system's DNS is asked directly, not through the program's resolver");

  if (const auto* plain = std::get_if<DnsChoice::Plain>(&choice.kind)) {
    // A server the binding can't send to is dropped without an error; it matters only if the list
    // ends up empty.
    for (const SocketAddress& server : plain->servers)
      if (binding->bind_for(server.address()))
        servers.push_back(NameServer{server, Transport::Tcp, {}, {}, true});
  } else if (const auto* tls = std::get_if<DnsChoice::Tls>(&choice.kind)) {
    for (const SocketAddress& server : tls->servers)
      if (binding->bind_for(server.address()))
        servers.push_back(NameServer{server, Transport::Tls, tls->tls_name, {}, true});
  } else if (const auto* https = std::get_if<DnsChoice::Https>(&choice.kind)) {
    auto url = url::Url::parse(https->doh_url);
    if (!url)
      co_return setup_error(choice, fmt::format("{}: {}", https->doh_url, url.error().message()));
    if (url->scheme() != "https")
      co_return setup_error(choice, fmt::format("{}: not an https:// address", https->doh_url));
    auto host_text = url->host_str();
    if (!host_text || host_text->empty())
      co_return setup_error(choice, fmt::format("{}: no server", https->doh_url));
    // A view into `host_text`, which has to live until the copy into `host` below. Brackets are
    // removed so that [::1] reaches parse_ip as ::1.
    std::string_view bare = *host_text;
    while (!bare.empty() && bare.front() == '[')
      bare.remove_prefix(1);
    while (!bare.empty() && bare.back() == ']')
      bare.remove_suffix(1);
    std::string host(bare);
    std::uint16_t port = url->port().value_or(443);
    std::string path(url->path());
    if (path.empty())
      path = "/";

    std::vector<IpAddress> addresses;
    // Three sources in order: the address in the URL, the addresses given with the choice, and the
    // system. The resolver can't look up its own server's name, as it doesn't exist yet.
    if (auto literal = parse_ip(host)) {
      addresses.push_back(*literal);
    } else if (!https->addresses.empty()) {
      addresses = https->addresses;
    } else {
      auto looked_up = co_await system_lookup(host, port, token, services.system_resolver);
      if (!looked_up) {
        if (looked_up.error().cancelled)
          co_return lookup_cancelled();
        co_return std::unexpected(
            LookupError{LookupError::Unreachable{choice.label, host, looked_up.error().text}});
      }
      addresses = std::move(*looked_up);
    }
    // An error of the filter is turned into an empty list, so that the check for an empty list
    // below explains it from the binding's state.
    auto reachable = reachable_through(std::move(addresses), *binding);
    for (const IpAddress& ip : reachable.value_or(std::vector<IpAddress>{}))
      servers.push_back(NameServer{SocketAddress(ip, port), Transport::Https, host, path, true});
  }
  // Servers are tried in list order, so this puts IPv4 ones first. It has to be stable to keep the
  // configured order within a family: v6a, v4a, v4b becomes v4a, v4b, v6a.
  std::stable_partition(servers.begin(), servers.end(),
                        [](const NameServer& server) { return server.address.address().is_v4(); });

  if (servers.empty()) {
    // The binding's state decides what is blamed: the choice itself, the missing adapter, or an
    // adapter without an address of the servers' kind.
    switch (binding->state()) {
    case Binding::State::none:
      co_return setup_error(choice, "no server given");
    case Binding::State::missing:
      co_return std::unexpected(LookupError{LookupError::Adapter{binding->bind_for(IpAddress{}).error()}});
    case Binding::State::connected:
      co_return setup_error(choice,
                            fmt::format("none of its servers can be reached through {}: it has no address of "
                                        "their kind (IPv4 or IPv6)",
                                        binding->name()));
    }
  }

  // Both are blocking work: the TLS set-up is CPU, the hosts file a read.
  auto prepare = [roots = std::move(added_roots), path = services.hosts_file] {
    // Touches nothing but its captures, as it runs outside this coroutine. The roots are moved in,
    // while the path is a copy because `services` is still needed below.
    return std::pair{tls_client_config(roots), HostsTable::read(path)};
  };
  auto prepared = co_await run_blocking(std::move(prepare), token);
  if (!prepared)
    co_return lookup_cancelled();
  // These names refer into `prepared`, which must stay alive until the TLS set-up and the hosts
  // table are handed on.
  auto& [tls, hosts] = *prepared;
  if (!tls)
    co_return setup_error(choice, tls.error().message());

  // Built in a statement of its own, because the next one moves `services`, and the order in which
  // a call's arguments are evaluated isn't fixed.
  ExchangeContext context{*tls, binding, services.doh, services.query_timeout};
  co_return std::make_shared<const Resolver>(std::move(servers), std::move(context), std::move(hosts),
                                             std::move(services));
}

} // namespace tov::dns
