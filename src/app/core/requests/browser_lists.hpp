#pragma once
// What the browser sends besides addresses: the links of a page (for the
// link grabber) and the sites whose downloads it no longer captures or on
// which it no longer offers the video panel.
//
// Threads: pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "app/core/actions/address_list.hpp"

namespace tov::ipc {
struct Envelope;
}

namespace tov::app {

// The request's links as grabber entries, each with the request's referrer,
// user agent and private flag; its cookies go only with a link on the
// referrer's own host, and never from an https page to a plain http link.
std::vector<ListEntry> browser_links(const ipc::Envelope& request);

// Adds the site's host to a space-separated site list; whether the list
// changed (a malformed site, or one the list covers already, leaves it).
// The site is a host, or an address whose host is taken.
bool add_site(std::string& list, std::string_view site);

} // namespace tov::app
