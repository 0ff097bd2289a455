// The debrid step of the HTTP download path.
#include "engine/http_download.hpp"

#include <fmt/format.h>

#include "engine/disk.hpp"
#include "engine/first_request.hpp"

namespace tov::download {

std::string unlocked_text(std::string_view service, const UnlockedLink& link) {
  auto host = link.address.host_str();
  return fmt::format("Unlocked through {}: {} ({}), from {}", service, link.name ? *link.name : "?",
                     link.size ? disk::human_size(*link.size) : std::string("size unknown"),
                     host ? std::string(*host) : std::string("?"));
}

Task<std::expected<std::optional<UnlockedLink>, EngineError>>
unlock_address(const EngineSettings& settings, const url::Url& address, std::shared_ptr<JobShared> shared,
               CancelToken cancel) {
  const std::string_view scheme = address.scheme();
  if (!settings.unlocker || settings.body || (scheme != "http" && scheme != "https"))
    co_return std::optional<UnlockedLink>{};
  std::shared_ptr<AccountUnlocker> unlocker = settings.unlocker;
  UnlockLog log = [shared](std::string text) { log_line(*shared, std::move(text)); };
  auto unlocked = co_await unlocker->unlock(address, std::move(log), cancel);
  if (!unlocked)
    co_return std::unexpected(EngineError::Refused{
        Refusal{Refusal::Kind::service, {}, unlocker->service_name(), unlocked.error()}});
  if (*unlocked)
    log_line(*shared, unlocked_text(unlocker->service_name(), **unlocked));
  co_return std::move(*unlocked);
}

} // namespace tov::download
