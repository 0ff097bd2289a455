#pragma once
// Texts quoted as error messages and log lines show them.

#include <string>
#include <string_view>

namespace tov {

// In double quotes, with quotes, backslashes and control characters escaped
// (\n, \r, \t, \0, \u{1b}); everything else as it is.
std::string debug_quoted(std::string_view text);

// As a POSIX shell reads it back as one word: in double quotes when nothing
// in it is special there (none of $ ` " \ ! and no control character),
// otherwise in single quotes, each ' written as '\''.
std::string shell_quoted(std::string_view text);

} // namespace tov
