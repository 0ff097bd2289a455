#pragma once
// File names the system writes: untrusted text (a header, an address, a name
// typed or sent by a browser) made into a safe name, cut to the folder's
// limits, and varied until it is free. None of these report an error: each
// gives a usable value, or none where said.
//
// Names are UTF-8 text. Safe names follow the stricter Windows rules as well
// as the Linux ones, so a file keeps its name when copied to another system.
// Lengths are measured two ways: UTF-16 units (the Windows measure, kept so
// that names stay portable) and UTF-8 bytes (what Linux file systems limit).
// A cut name fits both.
//
// Pure text and path functions; path_is_taken and the free-name searches look
// at the file system and at the program's registry of claimed targets
// (reserved_paths.hpp). Any thread.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tov::naming {

class ReservedPaths;

// Longest name a cut gives (units and bytes; a device-name prefix added
// after the cut can make it one more). Leaves room within Linux's 255-byte
// names for the part-file suffix and a " (n)" counter.
inline constexpr std::size_t k_name_limit = 230;
// Longest extension, dot included, that a cut keeps (UTF-16 units).
inline constexpr std::size_t k_extension_limit = 16;
// Least room for which a folder is still given a name.
inline constexpr std::size_t k_least_room = 20;
// What folder and name may take together, in bytes: PATH_MAX less the
// terminating NUL, the separator, ".tov.part" and the longest " (n)" a free
// name adds (13 bytes), so every file of a download stays within PATH_MAX.
inline constexpr std::size_t k_path_room = PATH_MAX - 1 - 1 - 9 - 13;

// Appended to a target's name for its part file.
inline constexpr std::string_view k_part_suffix = ".tov.part";

// Unicode general category Cf: invisible characters that only steer layout
// and would make two names that look the same differ. Names of files we
// write drop them.
bool is_format_char(char32_t c);

// A safe, non-empty file name: format characters dropped; controls, NUL and
// < > : " / \ | ? * made "_"; white space trimmed; trailing full stops and
// white space removed (also where the cut ends); cut to k_name_limit;
// "download" when nothing is left; a Windows device name ("CON",
// "com1.txt") gets a leading "_". Bytes that are not UTF-8 read as U+FFFD.
std::string safe_file_name(std::string_view text);

// The name cut to `limit` (UTF-16 units and UTF-8 bytes both), keeping an
// extension of at most k_extension_limit units; a name within the limit is
// returned as it is. Never splits a character.
std::string cut_name(std::string_view name, std::size_t limit);

// Length in UTF-16 units; a character above U+FFFF counts two, an ill-formed
// byte sequence one (as U+FFFD).
std::size_t utf16_len(std::string_view text);

// The name cut so that folder and name fit within k_path_room; none when the
// folder leaves less than k_least_room bytes.
std::optional<std::string> fit_name_to_folder(const std::filesystem::path& folder, std::string_view name);

// The full path of a free, fitted name in the folder: the fitted name (or the
// name itself when the folder is too long to fit any) through free_name.
std::optional<std::filesystem::path> fit_name(const std::filesystem::path& folder, std::string_view name,
                                              const ReservedPaths& reserved);

// How many names a free-name search tries (the name, then "stem (1).ext" up
// to "stem (9999).ext") before it gives up.
inline constexpr std::uint32_t k_free_name_tries = 10'000;

// The folder joined with the name when that path is not taken, else with
// "stem (n).ext" for the first n = 1, 2, ... that is free; none when the
// first k_free_name_tries are all taken (a folder whose path the system reads
// cut short, at a NUL, takes every name). The result is not cut again. A
// name that is not one plain file name (it holds "/", or is ".." or empty)
// is made safe first, so the result always lies in the folder.
std::optional<std::filesystem::path> free_name(const std::filesystem::path& folder, std::string_view name,
                                               const ReservedPaths& reserved);

// Whether a file of this name is hidden: it begins with a full stop.
bool is_hidden_name(std::string_view name);

// The name with each leading full stop made "_" (".profile" gives
// "_profile"); any other name as it is. A name the engine settles itself
// (from the address, the server's Content-Disposition or a redirect) goes
// through this, so that no server can drop a hidden file such as ~/.profile.
std::string visible_name(std::string_view name);

// In use: an entry exists at the path, its part file's name or its state
// file's name (a link counts, whatever it leads to), or a running download
// has claimed it in `reserved`. A failed query counts as absent.
bool path_is_taken(const std::filesystem::path& path, const ReservedPaths& reserved);

// The target's part-file path: the target with ".tov.part" appended.
std::filesystem::path part_path(const std::filesystem::path& target);

// The name split at its last full stop, the extension keeping its dot; a
// name without one, or whose last full stop is its first character, is all
// stem.
struct StemAndExtension {
  std::string_view stem;
  std::string_view extension;
};
StemAndExtension split_extension(std::string_view name);

} // namespace tov::naming
