/*
 * Turns the text of a folder field into a path: white space is trimmed from both ends, and a
 * relative path is placed under the home folder.
 */
#include "app/ui/dialogs.hpp"

#include "base/utf8.hpp"
#include "platform/folders.hpp"

namespace tov::dialogs {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Unicode white space at both ends; bytes that are not UTF-8 stay.
std::string_view trim(std::string_view text) {
  std::optional<std::size_t> first;
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    // Each byte or character that stays moves the end forward, so white space between words
    // survives and only the trailing run is cut.
    if (!d.well_formed || !is_white_space(d.code_point)) {
      if (!first)
        first = pos;
      end = pos + d.length;
    }
    pos += d.length;
  }
  return first ? text.substr(*first, end - *first) : std::string_view();
}

} // namespace

std::filesystem::path resolve_against(std::string_view folder,
                                      const std::optional<std::filesystem::path>& home) {
  std::filesystem::path path(trim(folder));
  // Without a home folder a relative path is returned as it is. Blank text trims to an empty path
  // and so gives the home folder itself.
  if (path.is_absolute() || !home)
    return path;
  return *home / path;
}

std::filesystem::path resolve_against_profile(std::string_view folder) {
  return resolve_against(folder, platform::home_dir());
}

} // namespace tov::dialogs
