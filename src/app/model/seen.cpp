/*
 * Turns a server report into the form the list stores, leaving absent values absent.
 */
#include "app/model/seen.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "engine/core/adapter_error.hpp"

namespace tov::model {

Seen to_seen(const server::ServerReport& report) {
  Seen seen;
  if (report.rtt) {
    // The cast drops fractions, so 1999 microseconds give 1; clamping then prevents wrap-around
    // when narrowing.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*report.rtt).count();
    seen.rtt_ms = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::uint32_t>::max()));
  }
  if (report.cdn)
    seen.cdn = std::string(*report.cdn);
  seen.proxied = report.proxied;
  // Goes through text; an unparsable one leaves no address.
  if (report.ip)
    seen.ip = IpAddress::parse(net::ip_text(*report.ip));
  return seen;
}

} // namespace tov::model
