#include "app/core/app/site_login.hpp"

#include <string>

#include "base/percent_encoding.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "ipc/sites.hpp"

namespace tov::app {
namespace {

std::string_view drop_leading_slashes(std::string_view text) {
  while (text.starts_with('/'))
    text.remove_prefix(1);
  return text;
}

bool path_covers(std::string_view path, std::string_view pattern) {
  path = drop_leading_slashes(path);
  pattern = drop_leading_slashes(pattern);
  if (pattern.empty())
    return true;
  if (!path.starts_with(pattern))
    return false;
  // A pattern ending in "/" already ends at a boundary; otherwise the path
  // must end there or go on with a new segment.
  return pattern.ends_with('/') || path.size() == pattern.size() || path[pattern.size()] == '/';
}

bool is_encrypted(std::string_view scheme) {
  return scheme == "https" || scheme == "ftps" || scheme == "ftpes";
}

enum class Family : std::uint8_t { web, ftp, other };

Family family_of(std::string_view scheme) {
  if (scheme == "http" || scheme == "https")
    return Family::web;
  if (scheme == "ftp" || scheme == "ftps" || scheme == "ftpes")
    return Family::ftp;
  return Family::other;
}

// Whether a login written for `scheme` may go to `address`: the same family
// of schemes, and never from an encrypted scheme to a plain one.
bool scheme_allows(std::string_view scheme, const url::Url& address) {
  const std::string lower = text::ascii_lower(scheme);
  if (family_of(lower) != family_of(address.scheme()))
    return false;
  return !is_encrypted(lower) || is_encrypted(address.scheme());
}

// The authority of "scheme://authority/path", when the site is written so.
std::optional<std::string_view> authority_of(std::string_view site) {
  const auto scheme_end = site.find("://");
  if (scheme_end == std::string_view::npos)
    return std::nullopt;
  std::string_view rest = site.substr(scheme_end + 3);
  return rest.substr(0, rest.find('/'));
}

bool own_site_covers(std::string_view site, const url::Url& address) {
  auto own = url::Url::parse(site);
  auto host = address.host_str();
  if (!own || !host || !own->host_str())
    return false;
  return scheme_allows(own->scheme(), address) &&
         text::ascii_lower(*own->host_str()) == text::ascii_lower(*host) &&
         effective_port(*own) == effective_port(address) &&
         url::percent_decode(own->username()) == url::percent_decode(address.username()) &&
         path_covers(address.path(), own->path());
}

// The user the address names, decoded; empty when it names none.
std::string named_user(const url::Url& address) {
  return url::percent_decode(address.username());
}

} // namespace

std::optional<std::uint16_t> effective_port(const url::Url& address) {
  if (auto port = address.port())
    return port;
  const std::string_view scheme = address.scheme();
  if (scheme == "ftps")
    return 990;
  if (scheme == "ftpes")
    return 21;
  return address.port_or_known_default();
}

bool is_own_login_site(std::string_view site) {
  auto authority = authority_of(text::trim(site));
  return authority && authority->find('@') != std::string_view::npos;
}

std::optional<std::string> own_login_site(const url::Url& address, std::string_view user,
                                          std::string_view path) {
  auto host = address.host_str();
  auto port = effective_port(address);
  if (user.empty() || !host || host->empty() || !port)
    return std::nullopt;
  std::string site = std::string(address.scheme()) + "://";
  url::append_percent_encoded(site, user, url::EncodeSet::userinfo);
  site += '@';
  site += text::ascii_lower(*host);
  site += ':';
  site += std::to_string(*port);
  if (!drop_leading_slashes(path).empty()) {
    site += '/';
    site += drop_leading_slashes(path);
  }
  return site;
}

bool site_covers(std::string_view site, const url::Url& address) {
  auto host = address.host_str();
  if (!host)
    return false;
  site = text::trim(site);
  if (is_own_login_site(site))
    return own_site_covers(site, address);
  if (auto scheme_end = site.find("://"); scheme_end != std::string_view::npos) {
    // A login for http://host serves https://host too, but not an FTP
    // server of that host; and a password meant for an encrypted
    // connection never goes out in the clear.
    if (!scheme_allows(site.substr(0, scheme_end), address))
      return false;
    site.remove_prefix(scheme_end + 3);
  }
  auto slash = site.find('/');
  std::string_view host_pattern = site.substr(0, slash);
  std::string_view path_pattern = slash == std::string_view::npos ? std::string_view{} : site.substr(slash);
  return ipc::host_matches(text::ascii_lower(*host), host_pattern) &&
         path_covers(address.path(), path_pattern);
}

std::optional<settings::SiteLogin> site_login_for(std::span<const settings::SiteLogin> logins,
                                                  const url::Url& address) {
  const std::string user = named_user(address);
  for (const auto& login : logins)
    if (is_own_login_site(login.site) && login.user == user && site_covers(login.site, address))
      return login;
  for (const auto& login : logins)
    if (!is_own_login_site(login.site) && (user.empty() || login.user == user) &&
        site_covers(login.site, address))
      return login;
  return std::nullopt;
}

} // namespace tov::app
