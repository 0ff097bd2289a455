#pragma once
// An address the user typed, on its way in: the add-address window's OK
// goes into the address history (without its password) and is routed. A
// magnet link or a .torrent address goes to the torrent intake (the
// .torrent file fetched with the typed login, which is kept, and the
// address's own settings); a video or gallery page, or any other address,
// goes on to a window (address_answer.hpp). A login typed with an address,
// or carried in it as "user:password@", goes into the sign-in store as the
// download's own: under the address's server and user (site_login.hpp).
//
// Threads: the application object's owner; the pure rules on any.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/actions/address_answer.hpp"
#include "app/settings/fields.hpp"

namespace tov::app {

struct App;

// Where an accepted address goes: a magnet link or a .torrent address to the
// torrent intake, any other address to the new-download window.
enum class AddressRoute : std::uint8_t { torrent, file_info };
AddressRoute address_route(const url::Url& address);

// The history's text for an address: its password is never kept there.
std::string history_entry(const url::Url& address);

// A login as a download's own entry of the sign-in store: the site is the
// address's scheme, the user, the host and the port. None without a user
// name.
std::optional<settings::SiteLogin> login_entry(const url::Url& address, std::string_view user,
                                               std::string_view password);
// `logins` with `entry` first; an earlier entry for the same site and user
// goes.
void remember_login(std::vector<settings::SiteLogin>& logins, settings::SiteLogin entry);

// The typed login, else the one in the address, into the sign-in store; a
// typed login's user becomes the address's user.
void remember_typed_login(App& app, url::Url& address, const std::optional<Login>& login);

// The add-address window's OK: remembered in the history, then routed.
AddressNext take_added_address(App& app, AddAddressAnswer answer);
// The routing alone.
AddressNext route_address(App& app, url::Url address, std::optional<Login> login);

} // namespace tov::app
