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

#include "app/core/actions/address_intake.hpp"
#include "app/core/actions/duplicate_step.hpp"
#include "app/settings/fields.hpp"
#include "base/url.hpp"

namespace tov::dialogs::addurl {

// The text as an address the program downloads (http, https, ftp, ftps,
// ftpes) or a magnet link; https is put in front when only the scheme is
// missing. None for anything else, an empty text among them.
std::optional<url::Url> accepted_address(std::string_view text);

// Where an accepted address goes, what the history keeps of it and where a
// typed login is kept: the intake's rules (core/actions).
using Route = app::AddressRoute;
inline Route route_of(const url::Url& address) {
  return app::address_route(address);
}
using app::history_entry;
using app::login_entry;
using app::remember_login;

// The duplicate rule both roads of an add follow (core/actions).
using Existing = app::ExistingDownload;
using app::duplicate_step;
using app::DuplicateStep;

} // namespace tov::dialogs::addurl
