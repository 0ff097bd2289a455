#pragma once
// Small UTF-8 helpers shared by the text code of this library. Texts here are
// bytes that should be UTF-8; these helpers never trust that they are.

#include <cstddef>
#include <string>
#include <string_view>

namespace tov::utf8 {

// U+FFFD, put in place of bytes that are not well-formed UTF-8.
inline constexpr char32_t replacement = 0xFFFD;

struct Decoded {
  char32_t code_point; // `replacement` for an ill-formed sequence
  std::size_t length;  // bytes consumed, at least 1
  bool well_formed;
};

// Decodes the character starting at `pos` (pos < text.size()). An ill-formed
// sequence consumes its maximal subpart, as the Unicode standard recommends
// for U+FFFD substitution, so one bad byte never swallows the next character.
Decoded decode(std::string_view text, std::size_t pos);

bool is_valid(std::string_view text);
bool is_ascii(std::string_view text);

void append(std::string& out, char32_t code_point);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string sanitized(std::string_view text);

} // namespace tov::utf8
