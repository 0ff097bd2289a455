#pragma once
// The rules of a typed address, without a window: whether the add-address
// window accepts the text, where an accepted address goes, what the address
// history keeps of it, where a typed login is kept, and what an address that
// is already in the list leads to.
//
// Threads: pure functions; any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/actions/duplicate_step.hpp"
#include "app/settings/fields.hpp"
#include "base/url.hpp"

namespace tov::dialogs::addurl {

// The text as an address the program downloads (http, https, ftp, ftps,
// ftpes) or a magnet link; https is put in front when only the scheme is
// missing. None for anything else, an empty text among them.
std::optional<url::Url> accepted_address(std::string_view text);

// Where an accepted address goes: a magnet link or a .torrent address to the
// torrent intake, any other address to the new-download window.
enum class Route : std::uint8_t { torrent, file_info };
Route route_of(const url::Url& address);

// The history's text for an address: its password is never kept there.
std::string history_entry(const url::Url& address);

// A login typed in the window, or carried in the address as
// "user:password@", as an entry of the sign-in store: the site is the
// address's scheme and host. None without a user name.
std::optional<settings::SiteLogin> login_entry(const url::Url& address, std::string_view user,
                                               std::string_view password);
// `logins` with `entry` first; an earlier entry for the same site and user
// goes.
void remember_login(std::vector<settings::SiteLogin>& logins, settings::SiteLogin entry);

// The duplicate rule both roads of an add follow (core/actions).
using Existing = app::ExistingDownload;
using app::duplicate_step;
using app::DuplicateStep;

} // namespace tov::dialogs::addurl
