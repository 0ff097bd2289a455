#pragma once
// The text of freedesktop desktop entries (".desktop" files): the program's
// start-with-the-session entry and its handler entry for magnet links and
// .torrent files are both written in this form. An Exec value is written by
// the entry format's two rules, its own quoting of arguments and then the
// key file's escapes, so a path with blanks, quotes, line breaks, "$" or "%"
// reaches the program as one argument and never as a command or a key of
// its own. A plain path stays unquoted: launchers that split the value at
// blanks (xdg-open without a desktop environment) take it as it is.
//
// Threads: any; pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::app::desktop_entry {

// One argument of an Exec value, as it is written in the file: as it is when
// it holds none of the format's reserved characters (blanks, quotes, "\",
// "<", ">", "~", "|", "&", ";", "$", "*", "?", "#", "(", ")", "`", control
// characters) and is not empty, else between double quotes with '"', '`',
// '$' and '\' escaped; "%" doubled; then the key file's escapes (\\, \n, \t,
// \r). None when the argument is not UTF-8 text, which a key file cannot
// hold.
std::optional<std::string> exec_argument(std::string_view argument);

// A value written with the key file's escapes: "\\", "\n", "\t", "\r", and
// "\s" for a leading blank.
std::string escaped_value(std::string_view value);

// The arguments an Exec value stands for, the value as value_of gives it
// (field codes such as "%u" kept as they are, "%%" read as "%"); none when a
// quote is not closed.
std::optional<std::vector<std::string>> exec_arguments(std::string_view value);

// The value of `key` in the file's "[Desktop Entry]" group, the key file's
// escapes undone (\s, \n, \t, \r, \\); none when the group or the key is
// missing.
std::optional<std::string> value_of(std::string_view file_text, std::string_view key);

// Whether a list value (words each ended by ";", as Categories and MimeType
// are written) holds `word`.
bool lists_word(std::string_view list, std::string_view word);

} // namespace tov::app::desktop_entry
