#include "engine/dns/doh_http.hpp"

#include <fmt/format.h>

#include "engine/dns/dns_tls.hpp"
#include "engine/http/http.hpp"

namespace tov::dns {
namespace {

// A DNS message never exceeds this.
constexpr std::uint64_t k_max_answer = 65535;

// Every name is the request's one address.
class PinnedResolver final : public http::Resolver {
public:
  explicit PinnedResolver(IpAddress address) : address_(std::move(address)) {}
  Task<Result<http::Addresses>> resolve(std::string, std::uint16_t, CancelToken) override {
    co_return http::Addresses{address_};
  }

private:
  IpAddress address_;
};

class HttpDohClient final : public DohClient {
public:
  explicit HttpDohClient(std::shared_ptr<http::CurlMulti> multi) : multi_(std::move(multi)) {}

  Task<std::expected<Bytes, std::string>> post(DohRequest request, CancelToken token) const override {
    http::ClientSettings settings;
    settings.resolver = std::make_shared<PinnedResolver>(request.address.address());
    settings.redirect = {};
    if (request.tls)
      for (const Certificate& der : request.tls->added_roots()) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(der.data());
        settings.added_roots.emplace_back(data, data + der.size());
      }
    if (request.binding)
      settings.socket_hook = [binding = request.binding](int fd, const asio::ip::tcp::endpoint& destination) {
        return binding->tie(fd, destination.address());
      };
    if (request.timeout.count() > 0) {
      settings.connect_timeout = request.timeout;
      settings.request_timeout = request.timeout;
    }
    auto client = http::Client::create(std::move(settings), multi_);
    if (!client)
      co_return std::unexpected(client.error().message());

    std::string host = request.host;
    if (host.find(':') != std::string::npos && !host.starts_with('['))
      host = "[" + host + "]";
    auto address = url::Url::parse(fmt::format("https://{}:{}{}", host, request.address.port(),
                                               request.path.empty() ? "/" : request.path));
    if (!address)
      co_return std::unexpected("the DNS-over-HTTPS address does not read: " + address.error().message());
    http::Request post(std::move(*address), "POST");
    post.headers.set("Content-Type", "application/dns-message");
    post.headers.set("Accept", "application/dns-message");
    const auto* message = reinterpret_cast<const std::uint8_t*>(request.message.data());
    post.body = std::make_shared<const http::Bytes>(message, message + request.message.size());

    auto response = co_await client->send(std::move(post), token);
    if (!response)
      co_return std::unexpected(token.stopped() ? std::string("cancelled") : response.error().message());
    if (response->status() != 200)
      co_return std::unexpected(fmt::format("the server answered {}", response->status()));
    auto body = co_await response->bytes(token, k_max_answer);
    if (!body)
      co_return std::unexpected(token.stopped() ? std::string("cancelled") : body.error().message());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body->data());
    co_return Bytes(bytes, bytes + body->size());
  }

private:
  std::shared_ptr<http::CurlMulti> multi_;
};

} // namespace

std::shared_ptr<const DohClient> http_doh_client(std::shared_ptr<http::CurlMulti> multi) {
  return std::make_shared<const HttpDohClient>(std::move(multi));
}

} // namespace tov::dns
