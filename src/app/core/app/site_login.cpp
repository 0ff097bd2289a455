#include "app/core/app/site_login.hpp"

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

} // namespace

bool site_covers(std::string_view site, const url::Url& address) {
  auto host = address.host_str();
  if (!host)
    return false;
  site = text::trim(site);
  if (auto scheme_end = site.find("://"); scheme_end != std::string_view::npos) {
    // The scheme does not narrow the site: a login for http://host serves
    // https://host too. But a password meant for an encrypted connection
    // never goes out in the clear.
    if (is_encrypted(text::ascii_lower(site.substr(0, scheme_end))) && !is_encrypted(address.scheme()))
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
  for (const auto& login : logins)
    if (site_covers(login.site, address))
      return login;
  return std::nullopt;
}

} // namespace tov::app
