#pragma once
// Questions about an address that several components ask the same way.

#include <string_view>

#include "base/url.hpp"

namespace tov::url {

// Whether the text parses as an absolute http: or https: address.
bool is_web_address(std::string_view text);

// The address's host as text; empty when it has none.
std::string_view host_or_empty(const Url& address);

} // namespace tov::url
