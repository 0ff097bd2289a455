#include "remote/guard.hpp"

#include <array>

#include "base/ascii.hpp"
#include "base/text_case.hpp"
#include "remote/hosts.hpp"

namespace tov::remote {
namespace {

constexpr std::array<std::string_view, 3> k_extension_origins{"chrome-extension://", "moz-extension://",
                                                              "safari-web-extension://"};

template <class Name>
std::optional<std::string_view> readable(const http::request_header<>& request, Name field) {
  auto it = request.find(field);
  if (it == request.end())
    return std::nullopt;
  std::string_view value(it->value().data(), it->value().size());
  if (!ascii::is_visible_or_tab(value))
    return std::nullopt;
  return value;
}

// Only the page's own origin (or a browser extension) may use the interface;
// a request with no Origin passes unless the browser says it is cross-site.
bool origin_allowed(const http::request_header<>& request, std::string_view host) {
  auto site = readable(request, boost::beast::string_view("sec-fetch-site"));
  bool cross_site = site && text::ascii_iequals(*site, "cross-site");
  auto origin = readable(request, http::field::origin);
  if (!origin)
    return !cross_site;
  for (auto prefix : k_extension_origins)
    if (origin->starts_with(prefix))
      return true;
  if (text::ascii_iequals(*origin, std::string("https://") + std::string(host)))
    return !cross_site;
  return false;
}

} // namespace

std::optional<Response> guard_refusal(const GuardState& state, std::uint64_t current,
                                      const http::request_header<>& request) {
  if (current != state.generation)
    return json_error(http::status::service_unavailable, "stopped");
  std::string_view host = readable(request, http::field::host).value_or("");
  if (!host_allowed(host_without_port(host), state.hosts))
    return json_error(http::status::misdirected_request, "unknown-host");
  std::string_view target(request.target().data(), request.target().size());
  auto path = target.substr(0, target.find('?'));
  if (path.size() >= 5 && path.starts_with("/api/") && !origin_allowed(request, host))
    return json_error(http::status::forbidden, "other-origin");
  return std::nullopt;
}

} // namespace tov::remote
