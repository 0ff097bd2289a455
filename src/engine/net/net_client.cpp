#include "engine/net/net_client.hpp"

#include <utility>

#include "base/web_address.hpp"
#include "engine/net/net_binding.hpp"
#include "engine/net/net_proxy.hpp"
#include "engine/pac/pac.hpp"

namespace tov::net {
namespace {

class EngineHttpResolver final : public http::Resolver {
public:
  explicit EngineHttpResolver(dns::EngineResolverRef resolver) : resolver_(std::move(resolver)) {}

  // NOTE: the engine resolver probes the port it was made for; the client's
  // port only matters to resolvers that ask the operating system.
  Task<Result<http::Addresses>> resolve(std::string host, std::uint16_t, CancelToken token) override {
    auto answer = co_await resolver_->resolve(host, std::move(token));
    if (!answer)
      co_return std::unexpected(Error(answer.error().message()));
    co_return http::Addresses(answer->begin(), answer->end());
  }

private:
  dns::EngineResolverRef resolver_;
};

std::optional<http::ProxyKind> kind_of(std::string_view scheme) {
  using http::ProxyKind;
  if (scheme == "http")
    return ProxyKind::http;
  if (scheme == "https")
    return ProxyKind::https;
  if (scheme == "socks4")
    return ProxyKind::socks4;
  if (scheme == "socks4a")
    return ProxyKind::socks4a;
  if (scheme == "socks5")
    return ProxyKind::socks5;
  if (scheme == "socks5h")
    return ProxyKind::socks5h;
  return std::nullopt;
}

std::optional<http::ProxyRecord> record_of(const proxy::CurlProxy& options) {
  if (options.proxy.empty())
    return std::nullopt;
  auto proxy = url::Url::parse(options.proxy);
  if (!proxy)
    return std::nullopt;
  auto kind = kind_of(proxy->scheme());
  if (!kind)
    return std::nullopt;
  http::ProxyRecord record{*proxy, *kind, std::nullopt};
  if (options.username)
    record.credentials = http::Credentials{*options.username, options.password.value_or("")};
  return record;
}

// A proxy of a scheme the client cannot speak is refused here, so that the
// request never silently goes around it.
std::expected<void, proxy::ProxyError> check_scheme(const std::optional<proxy::Route>& route) {
  if (route && !kind_of(route->proxy.scheme()))
    return std::unexpected(proxy::ProxyError{proxy::UnsupportedScheme{std::string(route->proxy.scheme())}});
  return {};
}

// The chosen adapter's name, as the redirect refusal names it.
std::string adapter_name(const AdapterBinding& binding) {
  if (const auto* connected = std::get_if<AdapterBinding::Connected>(&binding.state))
    return connected->adapter->name;
  return binding_label(binding).value_or("");
}

AdapterError down_for(const AdapterBinding& binding) {
  return AdapterError{AdapterError::Down{binding_label(binding).value_or("")}};
}

} // namespace

std::shared_ptr<http::Resolver> http_resolver(dns::EngineResolverRef resolver) {
  return std::make_shared<EngineHttpResolver>(std::move(resolver));
}

void install_resolver(http::ClientSettings& client, dns::EngineResolverRef resolver) {
  client.resolver = http_resolver(std::move(resolver));
}

std::expected<http::ClientSettings, AdapterError>
apply_binding(http::ClientSettings client, const AdapterBinding& binding, bool skip_binding) {
  if (const auto* missing = std::get_if<AdapterBinding::Missing>(&binding.state))
    return std::unexpected(AdapterError{AdapterError::Down{missing->name}});
  if (!skip_binding)
    client.socket_hook = socket_hook(binding);
  return client;
}

AdapterBinding adapter_binding_for(std::string_view choice) {
  auto first = choice.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos)
    return AdapterBinding{};
  auto adapters = network_adapters();
  return find_adapter(choice, adapters);
}

http::ProxySelector proxy_selector(proxy::ProxySetup setup, proxy::Context context) {
  if (!setup.system_detection && !setup.for_http && !setup.for_https)
    return {};
  return [setup = std::move(setup), context = std::move(context)](const url::Url& target) {
    return record_of(proxy::curl_proxy_for(setup, target, context));
  };
}

std::expected<http::ClientSettings, AdapterError>
client_builder_for(const dns::DnsChoice& dns, const AdapterBinding& binding, std::string_view address,
                   dns::EngineResolverOptions resolver_options) {
  http::ClientSettings client;
  install_resolver(client, dns::resolver_handle(dns, dns_binding(binding), std::move(resolver_options)));
  if (std::holds_alternative<AdapterBinding::None>(binding.state)) {
    client.proxy = proxy_selector(proxy::ProxySetup{}, proxy::Context{});
    return client;
  }
  auto target = url::Url::parse(address);
  if (!target)
    return std::unexpected(down_for(binding));
  TRY(check_binding(binding, *target));

  bool skip_binding = is_loopback_host(url::host_or_empty(*target));
  if (auto system = system_proxy_for(target->serialize())) {
    // A proxy at an IP address must be reachable through the adapter; a
    // named one is filtered when its addresses are looked up.
    if (auto read = url::Url::parse(*system)) {
      std::string host(url::host_or_empty(*read));
      if (host.size() >= 2 && host.front() == '[')
        host = host.substr(1, host.size() - 2);
      boost::system::error_code error;
      auto ip = boost::asio::ip::make_address(host, error);
      if (!error)
        if (auto bound = bind_for(binding, ip); !bound)
          return std::unexpected(std::move(bound).error());
    }
    if (auto proxy = pac::parse_proxy_url(*system)) {
      skip_binding = skip_binding || is_loopback_host(url::host_or_empty(*proxy));
      proxy::ProxySetup setup;
      setup.system_detection = false;
      setup.for_http = proxy::Route{*proxy, std::nullopt};
      setup.for_https = proxy::Route{std::move(*proxy), std::nullopt};
      client.proxy = proxy_selector(std::move(setup), proxy::Context{});
    }
  }
  return apply_binding(std::move(client), binding, skip_binding);
}

std::expected<server::NetworkRoute, proxy::ProxyError>
route_for(const proxy::ProxyChoice& choice, const dns::DnsChoice& dns, const AdapterBinding& binding,
          const url::Url& target, ResolverAdditions additions, proxy::Context context,
          dns::EngineResolverOptions resolver_options) {
  // The target first, whatever carries the request: a chosen adapter that is
  // absent stops every download (one from this computer or through a proxy
  // too), and so does a target address the adapter has no address for.
  if (auto checked = check_binding(binding, target); !checked)
    return std::unexpected(proxy::ProxyError{std::move(checked).error()});
  context.binding = binding;
  auto setup = TRY(proxy::apply_proxy_choice(choice, context, target));
  TRY(check_scheme(setup.for_http));
  TRY(check_scheme(setup.for_https));

  server::NetworkRoute route;
  route.resolver = http_resolver(dns::EngineResolver::create(
      std::move(additions.hosts), target.port_or_known_default().value_or(443), dns,
      std::move(additions.added_roots), dns_binding(binding), std::move(resolver_options)));
  route.through_proxy = setup.through_proxy;
  if (!setup.skip_binding)
    route.bind_socket = socket_hook(binding);
  if (!std::holds_alternative<AdapterBinding::None>(binding.state)) {
    // A client that goes straight to a server on this computer is not tied
    // to the adapter: a redirect from there to anywhere else would leave
    // around it, so only redirects to this computer are followed.
    const bool stay_local = setup.skip_binding && !setup.proxy_is_loopback;
    route.check_hop = [binding, stay_local](const url::Url& next) -> std::optional<AdapterError> {
      if (auto checked = check_binding(binding, next); !checked)
        return std::move(checked).error();
      if (stay_local && !is_loopback_host(url::host_or_empty(next)))
        return AdapterError{AdapterError::Unbound{adapter_name(binding)}};
      return std::nullopt;
    };
  }
  route.proxy = proxy_selector(std::move(setup), std::move(context));
  return route;
}

} // namespace tov::net
