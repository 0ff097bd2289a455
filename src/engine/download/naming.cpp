/*
 * Turns any text into a usable file name and finds a path for it that nothing else holds.
 * `safe_file_name` replaces or drops characters, trims, cuts and avoids device names; `fit_name`
 * cuts a name to the room its folder leaves and passes it to `free_name`, which numbers it until
 * `path_is_taken` says no. Lengths are measured both in UTF-16 units and in UTF-8 bytes, and cuts
 * fall between code points. The search only looks at the disk and the registry; it creates and
 * claims nothing.
 */
#include "engine/download/naming.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <sys/stat.h>

#include "base/code_point.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "engine/download/reserved_paths.hpp"
#include "engine/download/state.hpp"

namespace tov::naming {

// Both ends of a range belong to it. `safe_file_name` drops these characters entirely, while
// control characters become underscores.
bool is_format_char(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr std::array<Range, 21> k_ranges{{
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  }};
  return std::any_of(k_ranges.begin(), k_ranges.end(),
                     [c](const Range& r) { return c >= r.first && c <= r.last; });
}

namespace {

bool is_forbidden_ascii(char32_t c) {
  return c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' ||
         c == '*';
}

// Code points above 0xFFFF take a surrogate pair in UTF-16.
std::size_t units_of(char32_t c) {
  return c > 0xFFFF ? 2 : 1;
}

// Full stops and white space in any mix: "a.\u00a0." ends as "a", and a cut
// inside white space leaves none at the end.
std::string_view trim_trailing_dots_and_spaces(std::string_view text) {
  // One kind of ending can uncover the other, so the passes repeat until one removes nothing: "a.
  // ." becomes "a. ", then "a".
  while (true) {
    const std::size_t before = text.size();
    text = text::trim_end(text);
    while (!text.empty() && text.back() == '.')
      text.remove_suffix(1);
    if (text.size() == before)
      return text;
  }
}

// Windows refuses these names with any extension; the name before the first
// full stop is what counts.
bool is_device_name(std::string_view name) {
  // Without a full stop, `find` gives npos and the whole name is the base. "con.tar.gz" is tested
  // as "CON".
  const std::string_view base = name.substr(0, name.find('.'));
  std::string upper;
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < base.size();) {
    auto d = utf8::decode(base, pos);
    pos += d.length;
    char32_t c = d.code_point;
    if (c >= 'a' && c <= 'z')
      c = c - 'a' + 'A';
    chars.push_back(c);
    utf8::append(upper, c);
  }
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == device)
      return true;
  // Counted in code points, not bytes: the superscript digits accepted below take two bytes each
  // in UTF-8.
  if (chars.size() != 4)
    return false;
  const bool com = chars[0] == 'C' && chars[1] == 'O' && chars[2] == 'M';
  const bool lpt = chars[0] == 'L' && chars[1] == 'P' && chars[2] == 'T';
  const char32_t last = chars[3];
  const bool digit = (last >= '0' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
  return (com || lpt) && digit;
}

// One plain file name: no separator, not empty, not "." or "..".
bool is_plain_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::filesystem::path join(const std::filesystem::path& folder, std::string_view name) {
  return folder / std::filesystem::path(std::string(name));
}

// Any entry, a link (dangling or not) included: the link itself is looked at.
bool entry_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// The letter "a" followed by U+1F600 counts 1 + 2 = 3 units, though it takes 5 bytes.
std::size_t utf16_len(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = utf8::decode(text, pos);
    pos += d.length;
    units += units_of(d.code_point);
  }
  return units;
}

// The last full stop divides the name, and the extension keeps it: "a.tar.gz" gives "a.tar" and
// ".gz". A name whose only full stop is the first character, such as ".profile", has no extension.
// Both parts are views into `name`, which must outlive them.
StemAndExtension split_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string cut_name(std::string_view input, std::size_t limit) {
  const std::string name = utf8::sanitized(input);
  if (utf16_len(name) <= limit && name.size() <= limit)
    return name;

  auto [stem, extension] = split_extension(name);
  // An overlong extension is treated as part of the stem, so that it can be cut as well.
  if (utf16_len(extension) > k_extension_limit) {
    stem = name;
    extension = {};
  }
  const std::size_t extension_units = utf16_len(extension);
  // The extension is counted first and the stem gets what is left: "abcdefghij.txt" with a limit
  // of 10 keeps six characters and becomes "abcdef.txt".
  std::size_t units = extension_units;
  std::size_t bytes = extension.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < stem.size();) {
    auto d = utf8::decode(stem, pos);
    if (units + units_of(d.code_point) > limit || bytes + d.length > limit)
      break;
    units += units_of(d.code_point);
    bytes += d.length;
    pos += d.length;
    end = pos;
  }
  std::string out(trim_trailing_dots_and_spaces(stem.substr(0, end)));
  out += extension;
  return out;
}

std::string safe_file_name(std::string_view text) {
  std::string mapped;
  mapped.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = utf8::decode(text, pos);
    pos += d.length;
    const char32_t c = d.code_point;
    if (is_format_char(c))
      continue;
    if (text::is_control(c) || is_forbidden_ascii(c))
      mapped += '_';
    else
      utf8::append(mapped, c);
  }
  // Trimming can leave nothing, as with "...", and the name then becomes "download".
  const std::string_view trimmed = trim_trailing_dots_and_spaces(text::trim(mapped));
  std::string name = cut_name(trimmed, k_name_limit);
  if (name.empty())
    return "download";
  // Tested after the cut, because cutting can produce a device name: "con" followed by a long run
  // of spaces and a letter may end as "con".
  if (is_device_name(name))
    return "_" + name;
  return name;
}

std::optional<std::string> fit_name_to_folder(const std::filesystem::path& folder, std::string_view name) {
  const std::size_t used = folder.native().size();
  // This check also keeps the subtraction below from wrapping around: past it, at least
  // `k_least_room` bytes remain for the name.
  if (used > k_path_room - k_least_room)
    return std::nullopt;
  return cut_name(name, std::min(k_path_room - used, k_name_limit));
}

std::optional<std::filesystem::path> fit_name(const std::filesystem::path& folder, std::string_view name,
                                              const ReservedPaths& reserved) {
  const auto fitted = fit_name_to_folder(folder, name);
  // `fitted` stays in a local because the view passed on points into it.
  return free_name(folder, fitted ? std::string_view(*fitted) : name, reserved);
}

std::optional<std::filesystem::path> free_name(const std::filesystem::path& folder, std::string_view name,
                                               const ReservedPaths& reserved) {
  // NOTE: a name that could leave the folder is made safe rather than
  // refused, so that the search still gives a path inside the folder.
  std::string safe;
  // `safe` is declared outside this block since `name` views it for the rest of the search.
  if (!is_plain_component(name)) {
    safe = safe_file_name(name);
    name = safe;
  }
  auto path = join(folder, name);
  if (!path_is_taken(path, reserved))
    return path;
  const auto [stem, extension] = split_extension(name);
  // The number goes before the extension, so "a.txt" is followed by "a (1).txt". When all tries
  // are taken, there is no result.
  for (std::uint32_t n = 1; n < k_free_name_tries; ++n) {
    path = join(folder, fmt::format("{} ({}){}", stem, n, extension));
    if (!path_is_taken(path, reserved))
      return path;
  }
  return std::nullopt;
}

bool is_hidden_name(std::string_view name) {
  return name.starts_with('.');
}

std::string visible_name(std::string_view name) {
  std::string visible(name);
  // Only the leading full stops change, one for one: "..a.txt" becomes "__a.txt".
  for (char& c : visible) {
    if (c != '.')
      break;
    c = '_';
  }
  return visible;
}

// A leftover part or state file holds the name as well, so a new download does not take over an
// unfinished one's files.
bool path_is_taken(const std::filesystem::path& path, const ReservedPaths& reserved) {
  return entry_exists(path) || entry_exists(part_path(path)) || entry_exists(state::state_path(path)) ||
         reserved.is_reserved(path);
}

// The suffix follows the whole name, so "a.zip" and "a.txt" get different part files.
std::filesystem::path part_path(const std::filesystem::path& target) {
  std::string text = target.native();
  text += k_part_suffix;
  return text;
}

} // namespace tov::naming
