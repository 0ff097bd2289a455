#pragma once
// Texts quoted as error messages and log lines show them.

#include <string>
#include <string_view>

namespace tov {

// In double quotes, with quotes, backslashes and control characters escaped
// (\n, \r, \t, \0, \u{1b}); everything else as it is.
std::string debug_quoted(std::string_view text);

} // namespace tov
