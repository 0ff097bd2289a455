#include "nmhost/request.hpp"

#include <algorithm>

#include "base/white_space.hpp"

namespace tov::nmhost {
namespace {

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty())
    return std::nullopt;
  return text;
}

std::optional<unsigned> port_number(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535)
      return std::nullopt;
  }
  if (value == 0)
    return std::nullopt;
  return value;
}

bool host_allowed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    std::string_view inner = host.substr(1, host.size() - 2);
    return !inner.empty() && std::ranges::all_of(inner, [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
             c == '.';
    });
  }
  return !host.empty() && host.size() <= 253 && std::ranges::all_of(host, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

} // namespace

std::optional<std::string> normalize_proxy(std::string_view text) {
  text = text::trim(text);
  std::size_t split = text.find("://");
  if (split == std::string_view::npos)
    return std::nullopt;
  std::string_view scheme = text.substr(0, split);
  constexpr std::string_view schemes[] = {"http", "https", "socks4", "socks5", "socks5h"};
  if (std::ranges::find(schemes, scheme) == std::end(schemes))
    return std::nullopt;
  std::string_view rest = text.substr(split + 3);
  std::size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  std::string_view host = rest.substr(0, colon);
  auto port = port_number(rest.substr(colon + 1));
  if (!port || !host_allowed(host))
    return std::nullopt;
  return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(*port);
}

ipc::Envelope to_channel_request(Message message) {
  ipc::Envelope request;
  request.url = message.url;
  if (message.filename)
    if (auto name = last_component(*message.filename); !name.empty())
      request.name = std::string(name);
  if (message.size && *message.size != 0)
    request.size = message.size;
  request.referer = non_empty(std::move(message.referrer));
  request.cookies = non_empty(std::move(message.cookies));
  request.cookie_jar = std::move(message.cookie_jar);
  request.user_agent = std::move(message.user_agent);
  if (message.final_url && !message.final_url->empty() && *message.final_url != message.url)
    request.final_url = std::move(message.final_url);
  request.mime = non_empty(std::move(message.mime));
  if (message.post)
    request.post_type = non_empty(std::move(message.post_type));
  request.post = std::move(message.post);
  request.private_ = message.private_;
  if (message.proxy)
    request.proxy = normalize_proxy(*message.proxy);
  if (message.proxy_pac && message.proxy_pac->size() <= k_max_proxy_script &&
      message.proxy_pac->find("FindProxyForURL") != std::string::npos)
    request.proxy_pac = std::move(message.proxy_pac);
  request.proxy_login = message.proxy_login;
  return request;
}

} // namespace tov::nmhost
