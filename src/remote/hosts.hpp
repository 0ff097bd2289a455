#pragma once
// Which Host header values name this computer: shared by the request guard
// and the plain-HTTP redirect.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::remote {

// The host part of a Host value: trimmed, a bracketed IPv6 literal kept with
// its brackets, a trailing ":digits" dropped.
std::string_view host_without_port(std::string_view value);

// Whether `host` (without port) names this computer: any address literal,
// "localhost", a configured name, or the computer's name alone or with a
// local suffix. `computer` is the computer's name, lower-case.
bool host_allowed(std::string_view host, const std::vector<std::string>& names,
                  const std::optional<std::string>& computer);
// The same with the computer's name looked up now.
bool host_allowed(std::string_view host, const std::vector<std::string>& names);

// The computer's name, lower-case; none when unknown or 64 bytes or longer.
std::optional<std::string> computer_name();

// Whether the whole text is an IPv4 address in dotted form or an IPv6 address.
bool is_address_literal(std::string_view text);

} // namespace tov::remote
