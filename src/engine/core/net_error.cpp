#include "engine/core/net_error.hpp"

#include "base/white_space.hpp"

namespace tov::download {

std::string io_error_text(std::string_view text) {
  constexpr std::string_view k_suffix = " (os error ";
  if (auto at = text.rfind(k_suffix); at != std::string_view::npos && text.ends_with(')'))
    text = text.substr(0, at);
  text = tov::text::trim(text);
  while (text.ends_with('.'))
    text.remove_suffix(1);
  return std::string(text);
}

EngineError net_error(NetKind kind, net::NetCause cause) {
  using Origin = net::NetCause::Origin;
  if (cause.origin == Origin::no_roots)
    return EngineError::NoCertificates{};
  if (cause.origin == Origin::tls || cause.origin == Origin::tls_verify)
    kind = NetKind::tls;
  // A lookup's text names the DNS service by its address, which may carry a
  // sign-in: only its server is told.
  cause.detail = net::with_addresses_cut(io_error_text(cause.detail));
  return EngineError::Net{kind, std::move(cause)};
}

} // namespace tov::download
