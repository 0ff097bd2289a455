#include "engine/range_probe.hpp"

namespace tov::download {

// Until site resolution lands, an address is never found to have moved.
Task<std::optional<ProbeResult>> range_probe(ProbeRequest request) {
  (void)request;
  co_return std::nullopt;
}

} // namespace tov::download
