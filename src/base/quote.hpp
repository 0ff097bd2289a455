#pragma once
// Texts quoted as error messages and log lines show them.

#include <string>
#include <string_view>

namespace tov {

// In double quotes, with quotes and backslashes escaped, \n, \r, \t and \0
// as such, and \u{hex} for every character a reader cannot see or tell
// apart (other controls, format characters, separators but the space,
// private-use and unassigned code points) and for combining marks
// (Grapheme_Extend); everything else, a single quote included, as it is.
std::string debug_quoted(std::string_view text);

// As a POSIX shell reads it back as one word: in double quotes when nothing
// in it is special there (none of $ ` " \ ! and no control character),
// otherwise in single quotes, each ' written as '\''.
std::string shell_quoted(std::string_view text);

} // namespace tov
