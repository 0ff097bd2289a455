#pragma once
// The text of freedesktop desktop entries (".desktop" files): the program's
// start-with-the-session entry and its handler entry for magnet links and
// .torrent files are both written in this form. An Exec value is quoted by
// the entry format's two rules, its own quoting of arguments and then the
// key file's escapes, so a path with blanks, quotes, "$" or "%" reaches the
// program as one argument and never as a command.
//
// Threads: any; pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::app::desktop_entry {

// One argument of an Exec value, as it is written in the file: between
// double quotes, with '"', '`', '$' and '\' escaped, "%" doubled, and every
// backslash then escaped again for the key file.
std::string exec_argument(std::string_view argument);

// The arguments an Exec value stands for, the value as value_of gives it
// (field codes such as "%u" kept as they are, "%%" read as "%"); none when a
// quote is not closed.
std::optional<std::vector<std::string>> exec_arguments(std::string_view value);

// The value of `key` in the file's "[Desktop Entry]" group, the key file's
// escapes undone (\s, \n, \t, \r, \\); none when the group or the key is
// missing.
std::optional<std::string> value_of(std::string_view file_text, std::string_view key);

} // namespace tov::app::desktop_entry
