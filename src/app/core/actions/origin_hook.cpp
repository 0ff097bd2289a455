#include "app/core/actions/origin_hook.hpp"

#include "platform/zone_marker.hpp"

namespace tov::app {

download::PartFileHook origin_marker_hook(const url::Url& address, std::optional<std::string> referrer) {
  if (address.scheme() != "http" && address.scheme() != "https")
    return {};
  return [origin = address.serialize(), referrer = std::move(referrer)](const std::filesystem::path& part) {
    // A marker that cannot be written changes nothing about the download.
    (void)platform::mark_origin(part, origin,
                                referrer ? std::optional<std::string_view>(*referrer) : std::nullopt);
  };
}

} // namespace tov::app
