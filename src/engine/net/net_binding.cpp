#include "engine/net/net_binding.hpp"

#include <sys/socket.h>

#include <string>
#include <utility>

namespace tov::net {
namespace {

dns::AdapterFailure failure_of(const AdapterError& error) {
  dns::AdapterFailure failure;
  if (std::holds_alternative<AdapterError::Down>(error.value))
    failure.kind = dns::AdapterFailure::Kind::down;
  else if (std::holds_alternative<AdapterError::Family>(error.value))
    failure.kind = dns::AdapterFailure::Kind::family;
  failure.text = adapter_error_text(error);
  return failure;
}

// The adapter's refusal goes with the sentence, so that the request's error
// carries it (the engine then reports the adapter's error).
std::expected<void, http::SocketRefusal> tie_socket(const AdapterBinding& binding, int fd,
                                                    const IpAddress& destination) {
  auto adapter = bind_for(binding, destination);
  if (!adapter)
    return std::unexpected(
        http::SocketRefusal(Error(adapter_error_text(adapter.error())), std::move(adapter).error()));
  if (!*adapter)
    return {};
  if (auto tied = bind_to_adapter(**adapter, fd, destination.is_v4() ? AF_INET : AF_INET6); !tied)
    return std::unexpected(http::SocketRefusal(std::move(tied).error()));
  return {};
}

class AdapterDnsBinding final : public dns::Binding {
public:
  explicit AdapterDnsBinding(AdapterBinding binding) : binding_(std::move(binding)) {}

  State state() const override {
    if (std::holds_alternative<AdapterBinding::Connected>(binding_.state))
      return State::connected;
    if (std::holds_alternative<AdapterBinding::Missing>(binding_.state))
      return State::missing;
    return State::none;
  }

  std::string name() const override { return binding_label(binding_).value_or(""); }

  std::expected<void, dns::AdapterFailure> bind_for(const IpAddress& destination) const override {
    auto adapter = net::bind_for(binding_, destination);
    if (!adapter)
      return std::unexpected(failure_of(adapter.error()));
    return {};
  }

  Result<void> tie(int fd, const IpAddress& destination) const override {
    auto tied = tie_socket(binding_, fd, destination);
    if (!tied)
      return std::unexpected(std::move(tied).error().error);
    return {};
  }

private:
  AdapterBinding binding_;
};

// Hosts of URLs carry IPv6 addresses in brackets.
std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

} // namespace

dns::BindingRef dns_binding(AdapterBinding binding) {
  if (std::holds_alternative<AdapterBinding::None>(binding.state))
    return dns::unbound();
  return std::make_shared<const AdapterDnsBinding>(std::move(binding));
}

http::SocketHook socket_hook(AdapterBinding binding) {
  if (std::holds_alternative<AdapterBinding::None>(binding.state))
    return {};
  return [binding = std::move(binding)](int fd, const asio::ip::tcp::endpoint& destination) {
    return tie_socket(binding, fd, destination.address());
  };
}

std::expected<void, AdapterError> check_binding(const AdapterBinding& binding, const url::Url& address) {
  boost::system::error_code error;
  auto ip =
      boost::asio::ip::make_address(std::string(without_brackets(address.host_str().value_or(""))), error);
  if (!error) {
    auto bound = bind_for(binding, ip);
    if (!bound)
      return std::unexpected(std::move(bound).error());
    return {};
  }
  if (const auto* missing = std::get_if<AdapterBinding::Missing>(&binding.state))
    return std::unexpected(AdapterError{AdapterError::Down{missing->name}});
  return {};
}

Task<std::expected<boost::asio::ip::tcp::socket, dns::ConnectError>>
connect_addresses(dns::SocketAddress address, dns::BindingRef binding, CancelToken token) {
  co_return co_await dns::connect_bound(std::move(binding), address, std::move(token));
}

} // namespace tov::net
