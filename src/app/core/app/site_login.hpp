#pragma once
// Which of the user's site logins and per-server connection counts apply to
// an address. A site is written as "[scheme://]host[/path]"; a host pattern
// "*.example.org" covers the domain and every host under it.
//
// A download's own sign-in (typed with its address, or carried in it as
// "user:password@") is kept as "scheme://user@host:port[/path]": it serves
// that server alone (the same host and port, the same family of schemes,
// never from an encrypted scheme to a plain one) and only an address that
// names the same user, so it never follows the host to another port,
// another service or another user, nor takes the place of an anonymous
// sign-in.
//
// Threads: pure functions; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/settings/fields.hpp"
#include "base/url.hpp"

namespace tov::app {

// Whether the site text covers `address`. A scheme written narrows the site
// to its family (the web: http and https; FTP: ftp, ftps and ftpes), and a
// login written for an encrypted scheme (https, ftps, ftpes) is never sent
// to an unencrypted address; a path matches only at segment boundaries
// ("files" covers "files" and "files/a", not "filesx"). A download's own
// sign-in covers only its server and user (above).
bool site_covers(std::string_view site, const url::Url& address);

// The login `address` goes with: a download's own sign-in for its server and
// user first, then the first other login whose site covers it. An address
// that names a user takes only a login of that user.
std::optional<settings::SiteLogin> site_login_for(std::span<const settings::SiteLogin> logins,
                                                  const url::Url& address);

// The site a download's own sign-in is kept under: the address's scheme,
// `user` (percent-encoded), host and port (written even when it is the
// scheme's own), and `path` when given. None for an address without a host
// or an empty user.
std::optional<std::string> own_login_site(const url::Url& address, std::string_view user,
                                          std::string_view path = {});

// Whether the site is one of a download's own sign-ins.
bool is_own_login_site(std::string_view site);

// The port a connection to `address` goes to: its own, else its scheme's
// (21 for ftp and ftpes, 990 for ftps).
std::optional<std::uint16_t> effective_port(const url::Url& address);

} // namespace tov::app
