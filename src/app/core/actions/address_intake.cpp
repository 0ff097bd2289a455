/*
 * Records an address the user accepted and decides where it goes next. take_added_address writes
 * the history and hands over to route_address, which tests for a torrent first, then for a video
 * or gallery page; what is left becomes a TypedAddress. Only the torrent branch stores a login
 * here, while a TypedAddress carries its login on unstored.
 */
#include "app/core/actions/address_intake.hpp"

#include <algorithm>

#include "app/core/app/app.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/app/site_login.hpp"
#include "app/core/torrents/torrent_fetch.hpp"
#include "app/core/torrents/torrent_requests.hpp"
#include "base/percent_encoding.hpp"
#include "tools/address_tests.hpp"

namespace tov::app {

AddressRoute address_route(const url::Url& address) {
  if (address.scheme() == "magnet" || torrents::is_torrent_link(address, std::nullopt, std::nullopt))
    return AddressRoute::torrent;
  return AddressRoute::file_info;
}

std::string history_entry(const url::Url& address) {
  return address.without_password().serialize();
}

std::optional<settings::SiteLogin> login_entry(const url::Url& address, std::string_view user,
                                               std::string_view password) {
  auto site = own_login_site(address, user);
  if (!site)
    return std::nullopt;
  return settings::SiteLogin{std::move(*site), std::string(user), std::string(password)};
}

// Site and user must both match for an entry to be replaced, so one site can keep several users.
// The erase reads `entry`, so the move comes after it. With [A, B, C] and a new password for B the
// result is [B, A, C].
void remember_login(std::vector<settings::SiteLogin>& logins, settings::SiteLogin entry) {
  std::erase_if(logins, [&](const settings::SiteLogin& login) {
    return login.site == entry.site && login.user == entry.user;
  });
  logins.insert(logins.begin(), std::move(entry));
}

void remember_typed_login(App& app, url::Url& address, const std::optional<Login>& login) {
  std::optional<settings::SiteLogin> entry;
  if (login) {
    entry = login_entry(address, login->user, login->password);
    // The download names the user it signs in as: its own sign-in is found
    // by that name at every start, and by nothing else.
    if (entry && !address.set_username(login->user))
      entry.reset();
  } else if (address.password()) {
    // The address holds both parts percent-encoded and the store keeps plain text: "p%40ss" is
    // stored as "p@ss". A typed login is plain already and is passed as it is.
    entry = login_entry(address, url::percent_decode(address.username()),
                        url::percent_decode(*address.password()));
  }
  if (!entry)
    return;
  remember_login(app.settings.site_logins, std::move(*entry));
  app.list_dirty = true;
}

AddressNext take_added_address(App& app, AddAddressAnswer answer) {
  settings::push_history(app.settings.url_history, history_entry(answer.address));
  app.list_dirty = true;
  return route_address(app, std::move(answer.address), std::move(answer.login));
}

AddressNext route_address(App& app, url::Url address, std::optional<Login> login) {
  if (address_route(address) == AddressRoute::torrent) {
    // A magnet link names no file to fetch, and without an engine nothing could fetch one. Both go
    // on as bare text, and no login is stored for them.
    if (address.scheme() == "magnet" || !app.engine) {
      add_magnet_or_torrent(app, address.serialize());
      return {};
    }
    // The .torrent file is fetched as a download of that address would be.
    remember_typed_login(app, address, login);
    // Follows remember_typed_login, which may have changed the address's user. Settings and text
    // are both taken before the address is moved into the source.
    auto [settings, headers] = engine_settings_for_address(app, address, login, nullptr, false);
    std::string text = address.serialize();
    add_magnet_or_torrent(
        app, std::move(text),
        torrents::TorrentSource{std::move(address), std::move(settings), std::move(headers)});
    return {};
  }
  // A page of a video or gallery site is its helper's, not a file.
  if (tools::is_video_page(address))
    return VideoPage{address.serialize()};
  if (tools::is_gallery_page(address))
    return GalleryPage{address.serialize()};
  return TypedAddress{std::move(address), std::move(login)};
}

} // namespace tov::app
