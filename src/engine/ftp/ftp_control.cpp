/*
 * Opens an FTP control connection and brings it to the point where transfers can start.
 * open_control_connection takes its candidate addresses from the target or from a name lookup,
 * drops those the adapter cannot bind for, and tries the rest in order. connect_and_login runs
 * set_up for one address under a time limit, then chooses how the session will make its data
 * connections. A network failure moves on to the next address, while any other error ends the
 * whole attempt.
 */
#include "engine/ftp/ftp_control.hpp"

#include "base/co_try.hpp"
#include "base/text_case.hpp"
#include "base/wait.hpp"
#include "engine/core/net_error.hpp"
#include "engine/dns/dns_lookup.hpp"
#include "engine/ftp/ftp_pool.hpp"
#include "engine/ftp/ftp_url.hpp"
#include "engine/net/net_binding.hpp"

namespace tov::ftp {

namespace {

using download::EngineError;
using download::NetKind;
using SessionResult = std::expected<std::unique_ptr<Session>, EngineError>;

EngineError timed_out() {
  return EngineError::Net{NetKind::timeout, {}};
}

// The wait's own end (time-out, stop) as the engine reports it.
EngineError wait_error(const WaitError& error) {
  // Every other end of the wait counts as cancelled. The difference matters to the address loop,
  // which goes on after a time-out but not after a cancellation.
  if (error.kind() == WaitErrorKind::timed_out)
    return timed_out();
  return EngineError::Cancelled{};
}

// The address itself, or a hosts override's list; none: look the name up.
std::optional<std::vector<dns::IpAddress>> listed_addresses(const FtpTarget& target) {
  if (auto ip = dns::parse_ip(target.host))
    return std::vector<dns::IpAddress>{*ip};
  // The first matching entry wins, even if its list is empty: no lookup follows then, and the
  // caller finds no address to try.
  for (const auto& entry : target.hosts) {
    // ASCII letters only: other letters' case is part of the name.
    if (entry.host.size() == target.host.size() && text::ascii_iequals(entry.host, target.host))
      return entry.addresses;
  }
  return std::nullopt;
}

Task<std::expected<std::vector<dns::IpAddress>, EngineError>> lookup(std::shared_ptr<FtpTarget> target,
                                                                     CancelToken cancel) {
  // The lookup gets a child token, so that giving up on it at the time-out does not stop the
  // caller's own token.
  CancelToken lookup_token = cancel.child();
  auto stop_lookup = [lookup_token] { lookup_token.stop(); };
  auto resolving = dns::resolve_host(target->dns, target->host, target->port, target->certificates,
                                     net::dns_binding(target->adapter), lookup_token, target->dns_services);
  auto outcome = co_await with_timeout(std::move(resolving), target->connect_timeout, cancel, stop_lookup);
  if (!outcome)
    co_return std::unexpected(wait_error(outcome.error()));
  // The outer result tells how the wait ended, the inner one how the lookup ended. A lookup that
  // was cancelled must stay Cancelled and not turn into a connect failure.
  if (!*outcome) {
    if (outcome->error().cancelled())
      co_return std::unexpected(EngineError::Cancelled{});
    co_return std::unexpected(
        download::net_error(NetKind::connect, dns::lookup_error_cause(outcome->error())));
  }
  co_return std::move(**outcome);
}

// Everything of one attempt after the TCP connection is up to the login.
Task<std::expected<void, ClientError>> set_up(Session& session, dns::SocketAddress address,
                                              const FtpTarget& target) {
  auto binding = std::holds_alternative<net::AdapterBinding::None>(target.adapter.state)
                     ? dns::unbound()
                     : net::dns_binding(target.adapter);
  // Only implicit mode hands a TLS configuration to connect. Explicit mode connects without one
  // and calls auth_tls next, before login sends the password.
  auto implicit = target.tls_mode == FtpTls::Implicit ? target.tls_config : nullptr;
  if (auto connected = co_await session.connect(binding, address, implicit, target.host); !connected)
    co_return connected;
  if (target.tls_mode == FtpTls::Explicit) {
    if (auto secured = co_await session.auth_tls(target.tls_config); !secured)
      co_return secured;
  } else if (target.tls_mode == FtpTls::Implicit) {
    // Each command must be answered with 200 before protect_data() is called; another answer ends
    // the attempt before the login.
    for (std::string_view command : k_protect_data) {
      if (auto answered = co_await session.expect(std::string(command), 200); !answered)
        co_return std::unexpected(std::move(answered).error());
    }
    session.protect_data();
  }
  if (auto logged_in = co_await session.login(target.user, target.password); !logged_in)
    co_return logged_in;
  // Binary type keeps the server from converting line ends, which would change the bytes and shift
  // the offsets of a ranged download.
  if (auto binary = co_await session.expect("TYPE I", 200); !binary)
    co_return std::unexpected(std::move(binary).error());
  co_return std::expected<void, ClientError>{};
}

} // namespace

Task<SessionResult> connect_and_login(dns::SocketAddress address, std::shared_ptr<FtpTarget> target,
                                      std::chrono::nanoseconds limit, CancelToken cancel) {
  // Refused before any connection is made. As an Adapter error it also ends the caller's address
  // loop, since another address would meet the same refusal.
  if (target->tls_mode == FtpTls::Implicit) {
    if (const auto* connected = std::get_if<net::AdapterBinding::Connected>(&target->adapter.state))
      co_return std::unexpected(EngineError::Adapter{
          net::AdapterError{net::AdapterError::NotSupported{connected->adapter->name, "ftps://"}}});
  }
  auto session = std::make_unique<Session>();
  Session* raw = session.get();
  auto abort = [raw] { raw->abort(); };
  // set_up holds references to the session and the target, so this frame has to keep both owners
  // until the wait is over. The session is moved out only at the very end.
  auto steps = set_up(*session, address, *target);
  auto outcome = co_await with_timeout(std::move(steps), limit, cancel, abort);
  if (!outcome)
    co_return std::unexpected(wait_error(outcome.error()));
  if (!*outcome)
    co_return std::unexpected(engine_error(outcome->error(), NetKind::connect));

  if (target->passive) {
    // epsv is read anew for each session, so a change to the shared target reaches the sessions
    // made after it.
    session->set_mode(target->epsv.load() ? DataMode::extended_passive : DataMode::passive);
    // Data connections are separate from the control connection, so they need the adapter passed
    // on as well.
    if (!std::holds_alternative<net::AdapterBinding::None>(target->adapter.state))
      session->set_connector(data_connector(target->adapter));
  } else {
    session->set_mode(DataMode::active);
    // In active mode the server opens the data connection, so the session needs a limit for how
    // long it waits.
    session->set_active_wait(target->reply_timeout);
  }
  co_return std::move(session);
}

Task<SessionResult> open_control_connection(std::shared_ptr<FtpTarget> target, CancelToken cancel) {
  std::vector<dns::IpAddress> addresses;
  if (auto listed = listed_addresses(*target)) {
    addresses = std::move(*listed);
  } else {
    CO_TRY_ASSIGN(auto looked_up, co_await lookup(target, cancel));
    addresses = std::move(looked_up);
  }

  if (!addresses.empty()) {
    // The result for the front address is taken before the filter can erase that address. Its
    // error is reported only if nothing remains: with three addresses and only the second usable,
    // one is left and the error is ignored.
    auto first = net::bind_for(target->adapter, addresses.front());
    std::erase_if(addresses, [&](const dns::IpAddress& ip) { return !net::bind_for(target->adapter, ip); });
    if (addresses.empty() && !first)
      co_return std::unexpected(EngineError::Adapter{first.error()});
  }
  // This also catches an empty address list, which skips the filter above and would otherwise be
  // reported as a name without an address.
  if (const auto* missing = std::get_if<net::AdapterBinding::Missing>(&target->adapter.state))
    co_return std::unexpected(
        EngineError::Adapter{net::AdapterError{net::AdapterError::Down{missing->name}}});

  // Returned as it stands only when the loop has nothing to try; otherwise the last address's
  // failure replaces it.
  EngineError last =
      EngineError::Net{NetKind::connect, net::NetCause::text("the server's name has no address")};
  for (const auto& ip : addresses) {
    // Each address gets the full connect_timeout: with 10 s and three silent addresses, this loop
    // can take about 30 s.
    auto session = co_await connect_and_login(dns::SocketAddress(ip, target->port), target,
                                              target->connect_timeout, cancel);
    if (session)
      co_return session;
    if (!session.error().is<EngineError::Net>())
      co_return session;
    last = std::move(session).error();
  }
  co_return std::unexpected(std::move(last));
}

} // namespace tov::ftp
