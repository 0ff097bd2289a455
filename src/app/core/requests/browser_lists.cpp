/*
 * Turns the links a browser sent into list entries, deciding link by link whether the request's
 * cookies go along, and adds a site's host to a list kept as text.
 */
#include "app/core/requests/browser_lists.hpp"

#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "ipc/envelope.hpp"
#include "ipc/sites.hpp"

namespace tov::app {
namespace {

bool cookies_go_with(const url::Url& link, const std::optional<url::Url>& page) {
  if (!page || !link.host_str() || !page->host_str())
    return false;
  // Whole host names are compared, without regard to case: `files.example.com` does not match
  // `example.com`.
  if (text::ascii_lower(*link.host_str()) != text::ascii_lower(*page->host_str()))
    return false;
  // Cookies of an https page do not go with a plain http link; from http to https they may.
  return !(link.scheme() == "http" && page->scheme() == "https");
}

} // namespace

std::vector<ListEntry> browser_links(const ipc::Envelope& request) {
  // Stays empty when the referer is absent or does not parse; then no entry gets cookies, though
  // the referer's text is still passed on.
  std::optional<url::Url> page;
  if (request.referer)
    if (auto parsed = url::Url::parse(text::trim(*request.referer)))
      page = std::move(*parsed);
  std::vector<ListEntry> entries;
  entries.reserve(request.links.size());
  for (const std::string& link : request.links) {
    ListEntry entry{.address = link,
                    .referer = request.referer,
                    .cookie = std::nullopt,
                    .user_agent = request.user_agent,
                    .private_ = request.private_};
    // A link that does not parse is still listed, only without cookies.
    if (auto address = url::Url::parse(text::trim(link)); address && cookies_go_with(*address, page))
      entry.cookie = request.cookies;
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool add_site(std::string& list, std::string_view site) {
  std::string_view text = text::trim(site);
  std::string host;
  if (text.find("://") != std::string_view::npos) {
    auto address = url::Url::parse(text);
    if (!address || !address->host_str())
      return false;
    host = std::string(*address->host_str());
  } else {
    host = std::string(text.substr(0, text.find('/')));
  }
  std::string changed = ipc::add_host_to_list(list, text::ascii_lower(host));
  if (changed == list)
    return false;
  list = std::move(changed);
  return true;
}

} // namespace tov::app
