/*
 * Decides hop by hop whether a job's redirects are followed, and assembles the HTTP client that
 * asks. client_for picks one of two rules by whether the job has a body and, when the route has a
 * hop check, wraps the rule so that the check runs first. The rules live on inside the client as
 * closures, so they hold their own copies or shared pointers, not references to the arguments.
 */
#include "engine/net/server_client.hpp"

#include <algorithm>

namespace tov::server {

http::RedirectAction redirect_rule(const http::RedirectAttempt& attempt, const download::DriveRules& drive) {
  if (!attempt.previous.empty()) {
    const url::Url& from = attempt.previous.back();
    if (from.host_str() != attempt.next.host_str() && drive.same_site(from, attempt.next))
      return http::RedirectAction::stop();
  }
  return http::limited(attempt, k_redirect_limit);
}

http::RedirectAction post_redirect_rule(RedirectSet& set, const http::RedirectAttempt& attempt) {
  {
    // One lock covers the lookup and the update. The set's own contains() and record() take this
    // same mutex, which is not recursive, so calling them here would deadlock.
    std::lock_guard lock(set.mutex_);
    bool turned_to_get = attempt.status == 301 || attempt.status == 302 || attempt.status == 303;
    // Example: a post to A answers 302 to B, so B is recorded; B then answers 307 to C, `previous`
    // ends in B, and C is recorded too. A first hop has one previous address and is judged by its
    // status alone.
    bool chain_of_such =
        attempt.previous.size() >= 2 && set.addresses_.contains(attempt.previous.back().serialize());
    if (turned_to_get || chain_of_such)
      set.addresses_.insert(attempt.next.serialize());
    else
      set.addresses_.erase(attempt.next.serialize());
  }
  return http::limited(attempt, k_redirect_limit);
}

http::RedirectAction bound_redirect_rule(const HopCheck& check, const http::RedirectRule& inner,
                                         const http::RedirectAttempt& attempt) {
  // Asked before `inner`, so a refused target never enters the redirect set.
  if (check)
    if (auto refusal = check(attempt.next))
      return http::RedirectAction::refuse(std::move(*refusal));
  return inner(attempt);
}

std::uint32_t idle_per_host(std::uint32_t connections) {
  // 0 gives 1, 8 gives 8, 300 gives 128.
  return connections == 0 ? 1 : std::min<std::uint32_t>(connections, 128);
}

std::expected<http::Client, http::HttpError>
client_for(const JobClientSettings& settings, const NetworkRoute& route,
           const std::shared_ptr<RedirectSet>& redirected, const std::shared_ptr<ServerCell>& cell,
           std::shared_ptr<http::CurlMulti> multi, const download::DriveRules& drive) {
  http::ClientSettings client;
  client.user_agent = settings.user_agent;
  client.added_roots = settings.added_roots;
  client.connect_timeout = settings.connect_timeout;
  client.read_timeout = settings.read_timeout;
  client.idle_timeout = std::chrono::seconds(15);
  client.idle_per_host = idle_per_host(settings.connections);
  client.resolver = route.resolver;
  client.proxy = route.proxy;
  client.socket_hook = route.bind_socket;

  http::RedirectRule rule;
  if (settings.has_body) {
    // The rule needs a set even when the caller passes none.
    auto set = redirected ? redirected : std::make_shared<RedirectSet>();
    rule = [set](const http::RedirectAttempt& attempt) { return post_redirect_rule(*set, attempt); };
  } else {
    rule = [drive](const http::RedirectAttempt& attempt) { return redirect_rule(attempt, drive); };
  }
  if (route.check_hop)
    rule = [check = route.check_hop, inner = std::move(rule)](const http::RedirectAttempt& attempt) {
      return bound_redirect_rule(check, inner, attempt);
    };
  client.redirect = std::move(rule);

  if (cell) {
    cell->set_proxied(route.through_proxy);
    // Held weakly, so the client does not keep the cell alive; a timing that arrives after the
    // cell is gone is dropped.
    std::weak_ptr<ServerCell> weak = cell;
    client.on_new_connection = [weak](std::chrono::nanoseconds time) {
      if (auto alive = weak.lock())
        alive->note_connect_time(time);
    };
  }
  return http::Client::create(std::move(client), std::move(multi));
}

} // namespace tov::server
