#include "engine/core/net_cause.hpp"

#include <fmt/format.h>

namespace tov::net {

std::string net_cause_debug(const NetCause& cause) {
  std::string_view origin = "none";
  switch (cause.origin) {
  case NetCause::Origin::none:
    break;
  case NetCause::Origin::system:
    origin = "system";
    break;
  case NetCause::Origin::curl:
    origin = "curl";
    break;
  case NetCause::Origin::tls:
    origin = "tls";
    break;
  case NetCause::Origin::tls_verify:
    origin = "tls-verify";
    break;
  case NetCause::Origin::dns_rcode:
    origin = "dns-rcode";
    break;
  case NetCause::Origin::lookup:
    origin = "lookup";
    break;
  case NetCause::Origin::ftp_reply:
    origin = "ftp-reply";
    break;
  case NetCause::Origin::no_roots:
    origin = "no-roots";
    break;
  }
  if (cause.detail.empty())
    return fmt::format("{} {}", origin, cause.code);
  return fmt::format("{} {} ({})", origin, cause.code, cause.detail);
}

} // namespace tov::net
