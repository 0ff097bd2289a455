#include "engine/dns/resolver.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>

#include "base/async_once.hpp"
#include "base/wakeup.hpp"
#include "engine/dns/dns_connect.hpp"
#include "engine/dns/dns_lookup.hpp"
#include "engine/dns/doh_http.hpp"

namespace tov::dns {

struct EngineResolver::Shared {
  DnsChoice dns;
  std::vector<Certificate> added_roots;
  BindingRef binding;
  EngineResolverOptions options;
  // The outcome of setting up the configured servers, a failure included,
  // kept for the resolver's life.
  AsyncOnce<std::expected<ResolverRef, LookupError>> setup;
};

namespace {

using Addresses = std::vector<IpAddress>;
using Outcome = std::expected<Addresses, ResolveError>;
using SetupOutcome = std::expected<ResolverRef, LookupError>;

std::unexpected<ResolveError> lookup_failure(LookupError error) {
  return std::unexpected(ResolveError{std::move(error)});
}
std::unexpected<ResolveError> resolve_stopped() {
  return lookup_failure(LookupError{LookupError::Cancelled{}});
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// None when stopped: the next lookup that needs it sets it up again.
Task<std::optional<SetupOutcome>> set_up(std::shared_ptr<EngineResolver::Shared> shared, CancelToken token) {
  auto made = co_await resolver_config(shared->dns, shared->added_roots, shared->binding, token,
                                       shared->options.services);
  if (!made && made.error().cancelled())
    co_return std::nullopt;
  co_return made;
}

// ---- the connection race ----

struct RaceState {
  std::mutex mutex;
  std::deque<std::pair<std::size_t, bool>> finished; // (index, connected)
  Wakeup wake;
};

Task<void> run_probe(std::shared_ptr<RaceState> state, BindingRef binding, SocketAddress address,
                     std::size_t index, CancelToken token) {
  bool reached = co_await probe_address(std::move(binding), address, std::move(token));
  {
    std::lock_guard lock(state->mutex);
    state->finished.emplace_back(index, reached);
  }
  state->wake.notify();
}

std::optional<std::pair<std::size_t, bool>> take_finished(RaceState& state) {
  std::lock_guard lock(state.mutex);
  if (state.finished.empty())
    return std::nullopt;
  auto first = state.finished.front();
  state.finished.pop_front();
  return first;
}

// The next probe to finish, or none when `until` passes first.
Task<std::expected<std::optional<std::pair<std::size_t, bool>>, WaitError>>
next_finished(std::shared_ptr<RaceState> state, SteadyClock::time_point until, CancelToken token) {
  for (;;) {
    if (auto finished = take_finished(*state))
      co_return finished;
    auto woken = co_await state->wake.wait_until(until, token);
    if (!woken)
      co_return std::unexpected(woken.error());
    if (!*woken)
      co_return take_finished(*state);
  }
}

// The index of the first address to accept a connection, or none.
Task<std::expected<std::optional<std::size_t>, WaitError>>
race(Addresses list, std::uint16_t port, BindingRef binding, RaceTiming timing, CancelToken token) {
  auto state = std::make_shared<RaceState>();
  CancelToken probes = token.child();
  Runtime* runtime = Runtime::current();
  const auto deadline = SteadyClock::now() + timing.limit;
  std::size_t next = 0;
  std::size_t running = 0;
  std::optional<std::size_t> winner;
  for (;;) {
    SteadyClock::time_point until;
    if (next < list.size()) {
      runtime->detach(run_probe(state, binding, SocketAddress(list[next], port), next, probes));
      ++next;
      ++running;
      until = next < list.size() ? SteadyClock::now() + timing.stagger : deadline;
    } else {
      if (running == 0)
        break;
      until = deadline;
    }
    auto finished = co_await next_finished(state, until, token);
    if (!finished) {
      probes.stop();
      co_return std::unexpected(finished.error());
    }
    if (*finished) {
      --running;
      if ((*finished)->second) {
        winner = (*finished)->first;
        break;
      }
      // A failed address lets the next one start at once.
      if (SteadyClock::now() >= deadline)
        break;
      continue;
    }
    if (next < list.size() && SteadyClock::now() < deadline)
      continue;
    break;
  }
  probes.stop();
  co_return winner;
}

// ---- one lookup ----

Task<Outcome> lookup(std::string host, std::optional<Addresses> overridden,
                     std::shared_ptr<EngineResolver::Shared> shared, std::uint16_t port, CancelToken token) {
  const BindingRef binding = shared->binding;
  // Before everything, overridden hosts included.
  if (binding->state() == Binding::State::missing)
    co_return lookup_failure(LookupError{LookupError::Adapter{binding->bind_for(IpAddress{}).error()}});

  Addresses list;
  if (overridden) {
    list = std::move(*overridden);
  } else if (shared->dns.is_system() || is_local_name(host)) {
    auto answer = co_await system_lookup(host, port, token, shared->options.services.system_resolver);
    if (!answer) {
      if (answer.error().cancelled)
        co_return resolve_stopped();
      co_return std::unexpected(ResolveError{std::move(answer).error()});
    }
    list = std::move(*answer);
  } else {
    auto make = [shared](CancelToken inner) { return set_up(shared, std::move(inner)); };
    auto setup = co_await shared->setup.get(std::move(make), token);
    if (!setup)
      co_return resolve_stopped();
    if (!*setup)
      co_return lookup_failure(setup->error());
    auto answer = co_await lookup_with_provider(**setup, shared->dns, host, port, token);
    if (!answer)
      co_return lookup_failure(std::move(answer).error());
    list = std::move(*answer);
  }

  auto reachable = reachable_through(std::move(list), *binding);
  if (!reachable)
    co_return lookup_failure(LookupError{LookupError::Adapter{reachable.error()}});
  list = std::move(*reachable);
  if (list.size() < 2)
    co_return list;

  PreferredAddresses& preferred =
      shared->options.preferred ? *shared->options.preferred : preferred_addresses();
  std::optional<IpAddress> chosen;
  if (auto kept = preferred.usable(host); kept && std::find(list.begin(), list.end(), *kept) != list.end()) {
    chosen = kept;
  } else {
    auto won = co_await race(list, port, binding, shared->options.race, token);
    if (!won)
      co_return resolve_stopped();
    if (*won)
      chosen = list[**won];
  }
  if (chosen) {
    preferred.store(host, *chosen); // a use renews it
    auto it = std::find(list.begin(), list.end(), *chosen);
    std::rotate(list.begin(), it, it + 1);
  }
  co_return list;
}

Task<Outcome> timed_lookup(std::string host, std::optional<Addresses> overridden,
                           std::shared_ptr<EngineResolver::Shared> shared, std::uint16_t port,
                           CancelToken token, LookupTime* scope) {
  auto start = SteadyClock::now();
  auto outcome = co_await lookup(std::move(host), std::move(overridden), std::move(shared), port, token);
  // A stopped lookup counts for nothing.
  if (scope && (outcome || !outcome.error().cancelled()))
    scope->add(SteadyClock::now() - start);
  co_return outcome;
}

} // namespace

bool ResolveError::cancelled() const {
  if (const auto* lookup = std::get_if<LookupError>(&cause))
    return lookup->cancelled();
  return std::get<SystemLookupError>(cause).cancelled;
}

std::string ResolveError::message() const {
  if (const auto* lookup = std::get_if<LookupError>(&cause))
    return lookup_error_text(*lookup);
  return std::get<SystemLookupError>(cause).text;
}

std::shared_ptr<const EngineResolver> EngineResolver::create(std::vector<HostOverride> overrides,
                                                             std::uint16_t port, DnsChoice dns,
                                                             std::vector<Certificate> added_roots,
                                                             BindingRef binding,
                                                             EngineResolverOptions options) {
  std::shared_ptr<EngineResolver> resolver(new EngineResolver());
  for (auto& entry : overrides)
    resolver->overrides_.insert_or_assign(lower_ascii(entry.host), std::move(entry.addresses));
  resolver->port_ = port;
  resolver->shared_ = std::make_shared<Shared>();
  resolver->shared_->dns = std::move(dns);
  resolver->shared_->added_roots = std::move(added_roots);
  resolver->shared_->binding = binding ? std::move(binding) : unbound();
  resolver->shared_->options = std::move(options);
  return resolver;
}

Task<std::expected<std::vector<IpAddress>, ResolveError>>
EngineResolver::resolve(std::string_view host, CancelToken token, LookupTime* scope) const {
  std::string key = lower_ascii(host);
  std::optional<Addresses> overridden;
  if (!overrides_.empty())
    if (auto it = overrides_.find(key); it != overrides_.end())
      overridden = it->second;
  return timed_lookup(std::move(key), std::move(overridden), shared_, port_, std::move(token), scope);
}

EngineResolverRef resolver_handle(DnsChoice dns, BindingRef binding, EngineResolverOptions options) {
  return EngineResolver::create({}, 443, std::move(dns), {}, std::move(binding), std::move(options));
}

EngineResolverOptions resolver_options_on(std::shared_ptr<http::CurlMulti> multi) {
  EngineResolverOptions options;
  options.services.doh = http_doh_client(std::move(multi));
  return options;
}

} // namespace tov::dns
