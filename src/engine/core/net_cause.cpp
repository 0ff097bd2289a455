#include "engine/core/net_cause.hpp"

#include <fmt/format.h>

namespace tov::net {

std::string net_cause_debug(const NetCause& cause) {
  // In the order of NetCause::Origin.
  static constexpr std::string_view k_origins[] = {
      "none", "system", "curl", "tls", "tls-verify", "dns-rcode", "lookup", "ftp-reply", "no-roots"};
  const std::string_view origin = k_origins[static_cast<std::size_t>(cause.origin)];
  if (cause.detail.empty())
    return fmt::format("{} {}", origin, cause.code);
  return fmt::format("{} {} ({})", origin, cause.code, cause.detail);
}

} // namespace tov::net
