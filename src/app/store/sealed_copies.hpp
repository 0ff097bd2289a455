#pragma once
// Copies of the download list the program keeps beside it (its backups and
// the copies of a damaged list) carry its sign-ins only in their stored
// forms. A list written by hand or by an earlier version may hold a password
// in the clear: the program moves it out at its first save, and the copies it
// makes of that file then hold the secret sealed for the user
// ("dpapi:" form, read back like any other), never as the text itself.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tov::store {

// `text` (a list file, whole or damaged) with every secret it holds in the
// clear (the proxy's password, a site login's, a debrid account's, in the
// object and in the array forms) replaced by its sealed form, every other
// byte as it was; nothing when no secret stands in it in the clear. What
// follows a fault of the text is left as it is.
std::optional<std::string> sealing_clear_secrets(std::string_view text);

// Seals the clear secrets of the copies this program makes of the list at
// `list_path`: "downloads.json.bak", ".1.bak", ".2.bak" and the copies of a
// damaged list or backup (".corrupt-<seconds>.bak"). Each is replaced whole
// and keeps its time of change (the backups' rotation counts from it); any
// other file is never touched. Once per list and process: the copies made
// later come from lists this program wrote. Failures are logged.
void seal_list_copies(const std::filesystem::path& list_path);

} // namespace tov::store
