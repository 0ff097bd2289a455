#pragma once
// Which of the user's site logins and per-server connection counts apply to
// an address. A site is written as "[scheme://]host[/path]"; a host pattern
// "*.example.org" covers the domain and every host under it.
//
// Threads: pure functions; any thread.

#include <optional>
#include <span>
#include <string_view>

#include "app/settings/fields.hpp"
#include "base/url.hpp"

namespace tov::app {

// Whether the site text covers `address`, whatever its scheme, except that
// a login written for an encrypted scheme (https, ftps, ftpes) is never sent
// to an unencrypted address; a path matches only at segment boundaries
// ("files" covers "files" and "files/a", not "filesx").
bool site_covers(std::string_view site, const url::Url& address);

// The first login whose site covers `address`.
std::optional<settings::SiteLogin> site_login_for(std::span<const settings::SiteLogin> logins,
                                                  const url::Url& address);

} // namespace tov::app
