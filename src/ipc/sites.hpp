#pragma once
// Site patterns: lists of hosts the browser side leaves alone or hides the
// download panel on. A pattern is a host ("example.org"), optionally written
// as the start of an address (scheme and path ignored), or "*." + a domain
// for the domain and every host below it. A port in the pattern is compared
// as text.
//
// Threads: pure functions; any thread.

#include <string>
#include <string_view>

namespace tov::ipc {

// `host` as callers pass it: trimmed and lower-case.
bool host_matches(std::string_view host, std::string_view pattern);

// The list with the host appended (lower-cased, one space before it) unless a
// pattern of the list covers it already or the host is unusable (empty, or a
// character other than letters, digits and "-.:[]_").
std::string add_host_to_list(std::string_view list, std::string_view host);

} // namespace tov::ipc
