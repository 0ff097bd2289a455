#pragma once
// UTF-8 helpers shared by the address parser and its encoders. Internal to src/base.

#include <string>
#include <string_view>

namespace tov::url::detail {

inline constexpr char32_t k_replacement = 0xFFFD;

// Decodes UTF-8 the way browsers do: every ill-formed sequence (maximal
// subpart) becomes one U+FFFD, so a stray byte never swallows its neighbours.
std::u32string decode_utf8(std::string_view bytes);

// The same decoding, re-encoded: valid UTF-8 out, whatever came in.
std::string to_valid_utf8(std::string_view bytes);

std::string encode_utf8(std::u32string_view code_points);

inline bool is_ascii_alpha(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}
inline bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_ascii_alphanumeric(char32_t c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
inline char32_t ascii_lower(char32_t c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}
inline bool is_c0_control_or_space(char32_t c) {
  return c <= 0x20;
}
inline bool is_tab_or_newline(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r';
}

} // namespace tov::url::detail
