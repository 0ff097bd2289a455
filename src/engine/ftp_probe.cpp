/*
 * Makes a target from the address, opens a session to query the file, and reports its size with a
 * name. A failure in parsing or querying ends the probe with that step's error.
 */
#include "engine/ftp_probe.hpp"

#include "engine/content_disposition.hpp"
#include "engine/ftp_features.hpp"
#include "engine/ftp_pool.hpp"
#include "engine/ftp_url.hpp"

namespace tov::ftp {

Task<std::expected<FtpProbe, download::EngineError>> probe_ftp(url::Url address, download::HeaderMap headers,
                                                               download::EngineSettings settings,
                                                               CancelToken cancel) {
  auto parsed = parse_ftp_url(address, headers, settings);
  if (!parsed)
    co_return std::unexpected(std::move(parsed).error());
  std::shared_ptr<FtpTarget> target = std::move(*parsed);
  auto queried = co_await open_and_query(target, cancel);
  if (!queried)
    co_return std::unexpected(std::move(queried).error());
  // The probe's target ends with the probe, and its pool with it.
  return_connection(*target, std::move(queried->session));
  // Only the session was moved out above, so the facts are still readable. With no header value to
  // pass, the name rests on the address.
  co_return FtpProbe{queried->facts.size, naming::content_disposition_name(std::nullopt, address)};
}

} // namespace tov::ftp
