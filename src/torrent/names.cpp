/*
 * Judges names from a torrent and works out where its files land. A file name is only accepted or
 * refused, with the reason handed back, while the torrent's own name is rewritten until it can
 * serve as a folder. Both go through the text by code point, so a character of several bytes is
 * judged whole. `existing_files` builds its paths on `content_folder`, so a change to the folder
 * rule moves both together. No state is kept, and only `existing_files` looks at the disk.
 */
#include "torrent/names.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "base/code_point.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "engine/download/naming.hpp"

namespace tov::torrent {
namespace {

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, pos);
    out += decoded.code_point;
    pos += decoded.length;
  }
  return out;
}

// Only the part before the first dot counts, without trailing blanks and in any ASCII case: "com1
// .txt" gives "COM1" and is refused.
bool is_device_stem(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  stem = text::ascii_upper(text::trim_end(stem));
  static constexpr std::array<std::string_view, 6> k_devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::ranges::find(k_devices, stem) != k_devices.end())
    return true;
  // Counted in code points because the superscript digits below take two bytes each in UTF-8:
  // "COM²" is five bytes but four points. "COM10" has five points and passes.
  const std::u32string points = code_points(stem);
  if (points.size() != 4)
    return false;
  const bool prefix = (points[0] == 'C' && points[1] == 'O' && points[2] == 'M') ||
                      (points[0] == 'L' && points[1] == 'P' && points[2] == 'T');
  const char32_t last = points[3];
  return prefix && ((last >= '0' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3);
}

// Each forbidden character becomes one "_", then outer blanks and final dots go: "a/b: c.." ends
// as "a_b_ c" before the last step. A name of dots alone is emptied.
std::string folder_name(std::string_view name) {
  std::string out;
  for (std::size_t pos = 0; pos < name.size();) {
    const utf8::Decoded decoded = utf8::decode(name, pos);
    const char32_t c = decoded.code_point;
    if (text::is_control(c) || std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos)
      out += '_';
    else
      out.append(name.substr(pos, decoded.length));
    pos += decoded.length;
  }
  std::string trimmed(text::trim(out));
  while (!trimmed.empty() && trimmed.back() == '.')
    trimmed.pop_back();
  // A leading dot would make the folder hidden (".config" under the home
  // folder is the desktop's own): it becomes "_", as a server's name does.
  return naming::visible_name(trimmed);
}

} // namespace

// The first rule broken gives the reason. The returned view points at a literal, so it outlives
// `name`.
std::optional<std::string_view> check_file_names(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return "an empty, `.` or `..` name";
  const std::u32string points = code_points(name);
  if (std::ranges::any_of(points, [](char32_t c) { return text::is_control(c) || c == '/' || c == '\\'; }))
    return "a separator or control character in a name";
  if (std::ranges::any_of(points, [](char32_t c) {
        return std::u32string_view(U":<>\"|?*").find(c) != std::u32string_view::npos;
      }))
    return "a character Windows doesn't allow in a name";
  // `back()` needs at least one point, which the empty-name check above guarantees.
  if (points.back() == '.' || points.back() == ' ')
    return "a name ending with a dot or a space";
  if (is_device_stem(name))
    return "a Windows device name (CON, NUL, COM1\u2026)";
  return std::nullopt;
}

std::filesystem::path content_folder(const FetchedMetainfo& meta, const std::filesystem::path& chosen) {
  // Padding entries are not counted: one real file plus padding still goes straight into the
  // chosen folder.
  const auto real_files =
      std::ranges::count_if(meta.files, [](const TorrentFileEntry& f) { return !f.padding; });
  if (real_files <= 1)
    return chosen;
  std::string name = folder_name(meta.name);
  if (name.empty())
    name = meta.info_hash;
  // NOTE: folder_name leaves no separator, no "." or ".." and no leading
  // dot, so the result is always one visible level inside the chosen folder.
  return chosen / name;
}

std::vector<std::filesystem::path> existing_files(const FetchedMetainfo& meta,
                                                  const std::filesystem::path& chosen) {
  const std::filesystem::path folder = content_folder(meta, chosen);
  std::vector<std::filesystem::path> found;
  for (const TorrentFileEntry& file : meta.files) {
    if (file.padding)
      continue;
    std::filesystem::path path = folder / file.path;
    std::error_code error;
    // `symlink_status` doesn't follow links, so a link whose target is gone still counts as
    // existing.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
      found.push_back(std::move(path));
  }
  return found;
}

std::optional<std::string> as_magnet(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  // Only the prefix is checked; the rest of the link may still be malformed.
  if (trimmed.size() >= 8 && text::ascii_iequals(trimmed.substr(0, 8), "magnet:?"))
    return std::string(trimmed);
  return std::nullopt;
}

} // namespace tov::torrent
