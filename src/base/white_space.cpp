/*
 * Trims white space by narrowing views, so results point into the caller's text and live no longer
 * than it does.
 */
#include "base/white_space.hpp"

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace tov::text {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto d = utf8::decode(text, begin);
    if (!d.well_formed || !is_white_space(d.code_point))
      break;
    begin += d.length;
  }
  return trim_end(text.substr(begin));
}

// Scans forward because characters decode from their lead byte. `end` stays just past the last
// character to keep: "a b " moves it to 1, then 3, and text of white space alone leaves it at 0.
std::string_view trim_end(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = utf8::decode(text, pos);
    pos += d.length;
    if (!d.well_formed || !is_white_space(d.code_point))
      end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && ascii::is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && ascii::is_space(text.back()))
    text.remove_suffix(1);
  return text;
}

} // namespace tov::text
