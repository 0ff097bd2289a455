#include "app/dialogs/add_url/model.hpp"

#include <algorithm>

#include "app/core/torrents/torrent_fetch.hpp"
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

Route route_of(const url::Url& address) {
  if (address.scheme() == "magnet" || torrents::is_torrent_link(address, std::nullopt, std::nullopt))
    return Route::torrent;
  return Route::file_info;
}

std::string history_entry(const url::Url& address) {
  return address.without_password().serialize();
}

std::optional<settings::SiteLogin> login_entry(const url::Url& address, std::string_view user,
                                               std::string_view password) {
  const auto host = address.host_str();
  if (user.empty() || !host || host->empty())
    return std::nullopt;
  return settings::SiteLogin{std::string(address.scheme()) + "://" + std::string(*host), std::string(user),
                             std::string(password)};
}

void remember_login(std::vector<settings::SiteLogin>& logins, settings::SiteLogin entry) {
  std::erase_if(logins, [&](const settings::SiteLogin& login) {
    return login.site == entry.site && login.user == entry.user;
  });
  logins.insert(logins.begin(), std::move(entry));
}

} // namespace tov::dialogs::addurl
