/*
 * Turns typed text into a URL, asking the engine about its scheme only when it is not "magnet", so
 * magnet links pass without that check.
 */
#include "app/dialogs/add_url/model.hpp"

#include "app/model/address.hpp"
#include "engine/download/job.hpp"

namespace tov::dialogs::addurl {

std::optional<url::Url> accepted_address(std::string_view text) {
  auto parsed = model::parse_user_url(text);
  if (!parsed)
    return std::nullopt;
  if (parsed->scheme() != "magnet" && !download::scheme_supported(*parsed))
    return std::nullopt;
  return std::move(*parsed);
}

} // namespace tov::dialogs::addurl
