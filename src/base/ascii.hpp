#pragma once
// ASCII tests and conversions for protocol text (headers, replies, names):
// bytes outside ASCII are never letters, digits or space here.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tov::ascii {

// Space, tab, line feed, carriage return, form feed, vertical tab.
constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// The value of a hexadecimal digit of either case; -1 for any other byte.
constexpr int hex_value(char c) {
  if (is_digit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}
// Every byte visible ASCII or a tab, as header values must be.
constexpr bool is_visible_or_tab(std::string_view text) {
  for (char c : text)
    if (c != '\t' && (c < 0x20 || c > 0x7E))
      return false;
  return true;
}

inline constexpr char k_lower_hex[] = "0123456789abcdef";
inline constexpr char k_upper_hex[] = "0123456789ABCDEF";

// Two lower-case hexadecimal digits per byte, high half first.
inline std::string encode_hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text += k_lower_hex[byte >> 4];
    text += k_lower_hex[byte & 0x0f];
  }
  return text;
}

} // namespace tov::ascii
