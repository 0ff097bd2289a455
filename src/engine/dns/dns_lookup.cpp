/*
 * Answers name lookups by one of two routes, the operating system or a resolver built from the DNS
 * choice, and turns the failures of both into LookupError. For a connection, IP literals and a
 * missing adapter are settled first, then one route is taken and its answer is filtered by the
 * binding. The DNS test takes the same routes, timed and unfiltered. Both share the step in which
 * a failed resolver may hand over to the system.
 */
#include "engine/dns/dns_lookup.hpp"

#include "base/log.hpp"

namespace tov::dns {

namespace {

std::unexpected<LookupError> cancelled_error() {
  return std::unexpected(LookupError{LookupError::Cancelled{}});
}

// The operating system asked directly, its failures labelled as such.
Task<std::expected<std::vector<IpAddress>, LookupError>>
ask_system(std::string host, std::uint16_t port, CancelToken token, SystemResolverFn resolver) {
  auto answer = co_await system_lookup(host, port, std::move(token), std::move(resolver));
  if (!answer) {
    // Tested before the text is used, so that a stopped lookup isn't reported as an unreachable
    // name.
    if (answer.error().cancelled)
      co_return cancelled_error();
    co_return std::unexpected(
        LookupError{LookupError::Unreachable{std::string(k_system_dns_label), host, answer.error().text}});
  }
  co_return std::move(*answer);
}

} // namespace

Task<std::expected<std::vector<IpAddress>, LookupError>>
lookup_with_provider(ResolverRef resolver, DnsChoice choice, std::string host, std::uint16_t port,
                     CancelToken token) {
  auto answer = co_await resolver->lookup_ip(host, token);
  if (answer) {
    if (answer->empty())
      co_return std::unexpected(LookupError{LookupError::NoSuchName{choice.label, host}});
    co_return std::move(*answer);
  }
  // Failed alone gets past this switch. NoRecords is an answer in its own right, and a cancelled
  // lookup must not start another one.
  switch (answer.error().kind) {
  case ResolveFailure::Kind::Cancelled:
    co_return cancelled_error();
  case ResolveFailure::Kind::NoRecords:
    co_return std::unexpected(LookupError{LookupError::NoSuchName{choice.label, host}});
  case ResolveFailure::Kind::Failed:
    break;
  }
  if (!choice.fallback)
    co_return std::unexpected(LookupError{LookupError::Unreachable{choice.label, host, answer.error().text}});

  // The resolver's own reason is kept in this log line alone: if the system fails as well, the
  // error returned has the system's text under the choice's label.
  log::logger("tov_engine::dns")
      ->warn("{} failed for a lookup ({}); asking the system", choice.label, answer.error().text);
  auto system = co_await system_lookup(host, port, token, resolver->services().system_resolver);
  if (!system) {
    if (system.error().cancelled)
      co_return cancelled_error();
    co_return std::unexpected(LookupError{LookupError::Unreachable{choice.label, host, system.error().text}});
  }
  co_return std::move(*system);
}

Task<std::expected<std::vector<IpAddress>, LookupError>>
resolve_host(DnsChoice choice, std::string host, std::uint16_t port, std::vector<Certificate> added_roots,
             BindingRef binding, CancelToken token, Services services) {
  // A literal such as [::1] needs no resolver at all, but the binding can still refuse it.
  if (auto literal = parse_ip(strip_brackets(host))) {
    if (auto allowed = binding->bind_for(*literal); !allowed)
      co_return std::unexpected(LookupError{LookupError::Adapter{allowed.error()}});
    co_return std::vector<IpAddress>{*literal};
  }
  // Ends the lookup before any query goes out. The empty address is a mere argument: what is
  // wanted is the error bind_for gives in this state.
  if (binding->state() == Binding::State::missing)
    co_return std::unexpected(LookupError{LookupError::Adapter{binding->bind_for(IpAddress{}).error()}});

  std::expected<std::vector<IpAddress>, LookupError> answer;
  // The System choice has to be caught here, because resolver_config refuses it.
  if (choice.is_system() || is_local_name(host)) {
    answer = co_await ask_system(host, port, token, services.system_resolver);
  } else {
    // The binding is copied, not moved, since the filter below still needs it.
    auto resolver =
        co_await resolver_config(choice, std::move(added_roots), binding, token, std::move(services));
    if (!resolver)
      co_return std::unexpected(std::move(resolver).error());
    answer = co_await lookup_with_provider(std::move(*resolver), std::move(choice), host, port, token);
  }
  if (!answer)
    co_return answer;
  // Neither route filters the addresses it returns, the resolver's hosts file entries included, so
  // it is done here for both.
  auto reachable = reachable_through(std::move(*answer), *binding);
  if (!reachable)
    co_return std::unexpected(LookupError{LookupError::Adapter{reachable.error()}});
  co_return std::move(*reachable);
}

Task<std::expected<CheckResult, LookupError>> check(DnsChoice choice, std::string host,
                                                    std::vector<Certificate> added_roots, BindingRef binding,
                                                    CancelToken token, Services services) {
  // Started before the resolver is built, so looking up a DoH server's name and preparing TLS
  // count towards the time.
  auto start = SteadyClock::now();
  std::expected<std::vector<IpAddress>, LookupError> answer;
  if (choice.is_system()) {
    // The port matters to the system lookup alone; the resolver's queries don't use it.
    answer = co_await ask_system(host, 443, token, services.system_resolver);
  } else {
    auto resolver = co_await resolver_config(choice, std::move(added_roots), std::move(binding), token,
                                             std::move(services));
    if (!resolver)
      co_return std::unexpected(std::move(resolver).error());
    answer = co_await lookup_with_provider(std::move(*resolver), std::move(choice), host, 443, token);
  }
  if (!answer)
    co_return std::unexpected(std::move(answer).error());
  co_return CheckResult{SteadyClock::now() - start, std::move(*answer)};
}

} // namespace tov::dns
