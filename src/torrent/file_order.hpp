#pragma once
// The order every window lists a torrent's files in: at each level of
// their paths folders before files, then by name ignoring case, so that a
// torrent's files read alike wherever they are shown.

#include <string_view>
#include <vector>

namespace tov::torrent {

// A path's components: "/" and "\" both separate, empty ones are left out;
// "." and ".." stay components of their own.
std::vector<std::string_view> path_components(std::string_view path);

// Names already folded to lower case (text::lower): `a` is listed before `b`.
bool listed_before(bool a_folder, std::string_view a_key, bool b_folder, std::string_view b_key);

// Two files' relative paths ("/" or "\" between components).
bool path_listed_before(std::string_view a, std::string_view b);

} // namespace tov::torrent
