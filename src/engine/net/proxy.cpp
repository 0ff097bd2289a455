/*
 * Turns a proxy choice into a ProxySetup, and a ProxySetup into the libcurl options of one
 * request. apply_proxy_choice sends each kind of choice to its own helper; the script helper falls
 * back to the system one, and both may end in use_proxy, which fixes one proxy for all requests.
 * curl_proxy_for later reads the finished record: with system_detection on it asks the system
 * again for the request's address, otherwise it picks the route by scheme.
 */
#include "engine/net/proxy.hpp"

#include "base/log.hpp"
#include "base/percent_encoding.hpp"
#include "engine/net/net_proxy.hpp"
#include "engine/net/server_proxy.hpp"

namespace tov::proxy {

namespace {

std::optional<std::string> ask_system(const Context& context, std::string_view address) {
  if (context.system_proxy_for)
    return context.system_proxy_for(address);
  return net::system_proxy_for(address);
}

// Without a runner the answer is an error, which use_script handles like a script that failed.
std::expected<pac::Answer, pac::ScriptError> run_pac(const Context& context, std::string_view script,
                                                     const url::Url& target) {
  if (context.find_proxy)
    return context.find_proxy(script, target);
  // Scripts run only in a program's auto-config runner.
  return std::unexpected(pac::ScriptError{pac::ScriptError::Kind::no_runner, {}});
}

// Every request goes to `address`, without a login of ours.
std::expected<void, ProxyError> use_proxy(ProxySetup& setup, const Context& context,
                                          std::string_view address) {
  // The last argument is true because both routes below get this proxy.
  TRY(server::check_proxy_binding(context.binding, address, setup.proxy_is_loopback, true));
  auto proxy = pac::parse_proxy_url(address);
  if (!proxy)
    return std::unexpected(ProxyError{proxy.error()});
  setup.system_detection = false;
  // The first route copies the proxy so that the second can take it by move; the order cannot be
  // swapped.
  setup.for_http = Route{*proxy, std::nullopt};
  setup.for_https = Route{std::move(*proxy), std::nullopt};
  setup.through_proxy = true;
  return {};
}

// Without an adapter the decision stays open, and each request asks for itself. With one, the
// system is asked once, for the target, so that the proxy can be checked against the binding now;
// the answer then holds for every request of the client.
std::expected<void, ProxyError> use_system(ProxySetup& setup, const Context& context,
                                           const url::Url& target) {
  if (std::holds_alternative<net::AdapterBinding::None>(context.binding.state)) {
    // The client asks the system for each request itself.
    setup.system_detection = true;
    // Tells only about the target; a redirect to another address may get another answer.
    setup.through_proxy = ask_system(context, target.serialize()).has_value();
    return {};
  }
  auto proxy = ask_system(context, target.serialize());
  if (!proxy) {
    // With detection off and both routes empty, curl_proxy_for gives no proxy.
    setup.system_detection = false;
    setup.through_proxy = false;
    return {};
  }
  return use_proxy(setup, context, *proxy);
}

std::expected<void, ProxyError> use_manual(ProxySetup& setup, const Context& context, const Manual& manual,
                                           const url::Url& target) {
  // With neither scheme ticked the address is neither checked nor parsed, so a bad one causes no
  // error. The last argument is true only if both schemes use the proxy, since otherwise some
  // requests go past it.
  if (manual.http || manual.https)
    TRY(server::check_proxy_binding(context.binding, manual.url, setup.proxy_is_loopback,
                                    manual.http && manual.https));
  // With only http ticked, an https target gives false here although for_http is set.
  setup.through_proxy = target.scheme() == "https" ? manual.https : manual.http;
  setup.system_detection = false;
  if (manual.http) {
    auto proxy = pac::parse_proxy_url(manual.url);
    if (!proxy)
      return std::unexpected(ProxyError{proxy.error()});
    setup.for_http = server::proxy_with_credentials(manual.credentials, std::move(*proxy));
  }
  if (manual.https) {
    auto proxy = pac::parse_proxy_url(manual.url);
    if (!proxy)
      return std::unexpected(ProxyError{proxy.error()});
    setup.for_https = server::proxy_with_credentials(manual.credentials, std::move(*proxy));
  }
  return {};
}

std::expected<void, ProxyError> use_script(ProxySetup& setup, const Context& context, const Pac& choice,
                                           const url::Url& target) {
  if (!choice.script)
    return use_system(setup, context, target);
  auto answer = run_pac(context, *choice.script, target);
  if (!answer)
    return use_system(setup, context, target);
  // The first usable entry decides. Entries whose address does not parse are skipped, but one that
  // parses and is refused by the binding ends in an error, and later entries are not tried.
  for (const auto& entry : *answer) {
    if (entry.is_direct()) {
      setup.system_detection = false;
      setup.through_proxy = false;
      return {};
    }
    if (pac::parse_proxy_url(*entry.proxy))
      return use_proxy(setup, context, *entry.proxy);
  }
  // Reached when the answer is empty or none of its entries parses.
  log::logger("tov_engine::proxy")
      ->warn("the proxy auto-config script named no usable proxy; the system's proxy settings decide");
  return use_system(setup, context, target);
}

CurlProxy to_curl(const Route& route) {
  const url::Url& proxy = route.proxy;
  CurlProxy options;
  // Built from scheme, host and port alone, so a login inside the address does not end up in this
  // string.
  options.proxy = std::string(proxy.scheme()) + "://" + std::string(proxy.host_str().value_or(""));
  // An http proxy address without a port gets ":80".
  if (auto port = proxy.port() ? proxy.port() : proxy.port_or_known_default()) {
    options.proxy += ':';
    options.proxy += std::to_string(*port);
  }
  // A login on the route wins over one written in the address.
  if (route.login) {
    options.username = route.login->user;
    options.password = route.login->password;
  } else if (!proxy.username().empty() || proxy.password()) {
    // Logins in an address are percent-encoded: "me%40home" is the user "me@home". A login with
    // only a password gives an empty user name.
    options.username = url::percent_decode(proxy.username());
    options.password = url::percent_decode(proxy.password().value_or(""));
  }
  return options;
}

} // namespace

std::string ProxyError::message() const {
  if (const auto* refusal = std::get_if<net::AdapterError>(&cause))
    return net::adapter_error_text(*refusal);
  if (const auto* unsupported = std::get_if<UnsupportedScheme>(&cause))
    return "the proxy's scheme " + unsupported->scheme + " is not supported";
  // The two other alternatives are ruled out above, so std::get cannot throw here.
  return "the proxy address is not valid: " + std::get<url::ParseError>(cause).message();
}

std::expected<ProxySetup, ProxyError> apply_proxy_choice(const ProxyChoice& choice, const Context& context,
                                                         const url::Url& target) {
  ProxySetup setup;
  // Starts out as success, which is why the Direct branch need not set it.
  std::expected<void, ProxyError> done;
  bool direct_or_system = false;
  if (std::holds_alternative<Direct>(choice)) {
    setup.system_detection = false;
    direct_or_system = true;
  } else if (std::holds_alternative<System>(choice)) {
    done = use_system(setup, context, target);
    direct_or_system = true;
  } else if (const auto* manual = std::get_if<Manual>(&choice)) {
    done = use_manual(setup, context, *manual, target);
  } else {
    // Pac is the only alternative left. This call may block while the script runs.
    done = use_script(setup, context, std::get<Pac>(choice), target);
  }
  if (!done)
    return std::unexpected(std::move(done).error());
  // A connection to this computer never goes through the adapter; with a
  // Manual or Pac choice only a local proxy decides that.
  setup.skip_binding =
      setup.proxy_is_loopback || (direct_or_system && net::is_loopback_host(target.host_str().value_or("")));
  return setup;
}

CurlProxy curl_proxy_for(const ProxySetup& setup, const url::Url& request, const Context& context) {
  if (setup.system_detection) {
    // Asks with the request's own address, so each redirect hop is decided anew. An answer that
    // does not parse means no proxy.
    if (auto text = ask_system(context, request.serialize()))
      if (auto proxy = pac::parse_proxy_url(*text))
        return to_curl(Route{std::move(*proxy), std::nullopt});
    return {};
  }
  // Every scheme other than https takes the http route.
  const auto& route = request.scheme() == "https" ? setup.for_https : setup.for_http;
  if (!route)
    return {};
  return to_curl(*route);
}

Context runner_context(pac::AutoConfigRunner runner) {
  Context context;
  // The closure owns the runner, so the context does not depend on the caller's. Only find_proxy
  // is set: the binding keeps its default, and ask_system goes to the system's own settings.
  context.find_proxy = [runner = std::move(runner)](std::string_view script, const url::Url& target) {
    return runner.find_proxy(script, target);
  };
  return context;
}

} // namespace tov::proxy
