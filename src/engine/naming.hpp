#pragma once
// File names the program chooses for downloads. Names stay usable on Windows
// file systems too (a USB stick, a shared folder), so the Windows rules apply:
// no reserved characters, no trailing dots or spaces, no device names, and a
// length limit counted in UTF-16 code units. Pure text operations; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace tov::naming {

// Longest name a cut produces, in UTF-16 units.
inline constexpr std::size_t k_max_name_units = 230;
// Longest extension, dot included, that a cut keeps.
inline constexpr std::size_t k_max_extension_units = 16;

// The text's length in UTF-16 units: a character above U+FFFF counts two, any
// other one; bytes that are not UTF-8 count one each (as U+FFFD).
std::size_t utf16_len(std::string_view text);

// The name cut to `limit` units, keeping an extension of at most 16 units.
std::string cut_name(std::string_view name, std::size_t limit);

// A safe, non-empty file name made of any text: reserved and control
// characters become "_", invisible format characters go, white space and
// trailing dots are trimmed, the length is cut, an empty result is "download"
// and a device name ("con", "LPT1.txt") gets a leading "_". The result is
// valid UTF-8.
std::string safe_file_name(std::string_view text);

} // namespace tov::naming
